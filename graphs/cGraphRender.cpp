// cGraph's render dispatch and change scheduling: drawing by kind on a
// redraw thread, and deciding what a stored value queues.

#include "graphs/cGraph.h"

#include "core/Log.h"
#include "core/TimeHelpers.h"
#include "graphs/GraphRenderers.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "platform/NumberFormat.h"
#include "store/IndexSupport.h"
#include "store/cDatabase.h"
#include "store/diskCache.h"

#include <QFont>
#include <QPainter>

using namespace GraphSettingsKeys;
using GraphRenderers::GaugeKind;

namespace {

// Turns a graph's settings into a picture and decides which work sets an update puts the graph in.
// DataHasUpdated hands a new value to the matching series and enters the graph in the redraw and
// save sets; a redraw thread later calls BuildGraph, which picks a renderer by graph type and
// gauge name and leaves the result in LastImage. The renderers come from the graph's registry, and
// a missing one yields a null picture, which BuildGraph treats as a failure. On the main thread
// BuildGraph only queues the graph and wakes a redraw thread.
struct GaugeMaker {
    const char* name;
    GaugeKind kind;
    // Handed to the renderer as it stands. Only the SquareMeter names differ in it: SquareMeter1
    // to SquareMeter4 give 0 to 3.
    int orientation;
};

// Tested in this order, letter case ignored; the first equal name wins.
constexpr GaugeMaker kGaugeMakers[] = {
    {"horizMeter", GaugeKind::HorizontalMeter, 0},      {"vertMeter", GaugeKind::VerticalMeter, 0},
    {"vertBars", GaugeKind::VerticalBars, 0},           {"horizBars", GaugeKind::HorizontalBars, 0},
    {"SemiCircleMeter", GaugeKind::SemicircleMeter, 0}, {"FullCircleMeter", GaugeKind::FullCircleMeter, 0},
    {"roundMeterGauge", GaugeKind::RoundMeter, 0},      {"SquareMeter1", GaugeKind::SquareMeter, 0},
    {"SquareMeter2", GaugeKind::SquareMeter, 1},        {"SquareMeter3", GaugeKind::SquareMeter, 2},
    {"SquareMeter4", GaugeKind::SquareMeter, 3},        {"wideMeter", GaugeKind::WideMeter, 0},
};

QImage gauge(cGraph& graph, GaugeKind kind, int orientation)
{
    // A registry may have no gauge renderer. The null image returned then makes BuildGraph log a
    // failure and keep the previous LastImage.
    GraphRenderers::GaugeRenderer* renderer = graph.graphs().gaugeRenderer;
    return renderer ? renderer->makeGauge(graph, kind, orientation) : QImage();
}

// Writes the render-time stamp into the picture's own pixels: 9 points
// times the picture's scale, 7 pixels from the left, baseline 4 pixels
// above the bottom.
void drawStamp(QImage& picture, const QString& stamp)
{
    const qreal scale = picture.devicePixelRatio();
    // At ratio 1 the painter's coordinates are the picture's real pixels, so the font must carry
    // the scale itself: a ratio of 2 gives 18 pixels, a ratio of 1 gives 9.
    picture.setDevicePixelRatio(1);
    {
        // The inner block ends the painter before the ratio is put back, so the picture is not
        // changed while it is being painted on.
        QPainter painter(&picture);
        QFont font(QStringLiteral("Verdana"));
        // The cast cuts off the fraction, so a very small ratio would give 0, which Qt does not
        // accept as a pixel size.
        font.setPixelSize(qMax(1, int(9 * scale)));
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(7, picture.height() - 4), stamp);
    }
    picture.setDevicePixelRatio(scale);
}

}  // namespace

QImage cGraph::makeGraphTypeGraph()
{
    GraphRenderers::LineGraphRenderer* renderer = mGraphs->lineGraphRenderer;
    return renderer ? renderer->makeGraphTypeGraph(*this) : QImage();
}
QImage cGraph::makeFullCircleMeter()
{
    return gauge(*this, GaugeKind::FullCircleMeter, 0);
}
QImage cGraph::makeHorizontalBarGauge()
{
    return gauge(*this, GaugeKind::HorizontalBars, 0);
}
QImage cGraph::makeHorizontalMeterGauge()
{
    return gauge(*this, GaugeKind::HorizontalMeter, 0);
}
QImage cGraph::makeRoundMeter()
{
    return gauge(*this, GaugeKind::RoundMeter, 0);
}
QImage cGraph::makeSemicircleMeter()
{
    return gauge(*this, GaugeKind::SemicircleMeter, 0);
}
QImage cGraph::makeSquareMeter(qint64 orientation)
{
    return gauge(*this, GaugeKind::SquareMeter, int(orientation));
}
QImage cGraph::makeVerticalBarGraph()
{
    return gauge(*this, GaugeKind::VerticalBars, 0);
}
QImage cGraph::makeVerticalMeterGauge()
{
    return gauge(*this, GaugeKind::VerticalMeter, 0);
}
QImage cGraph::makeWideMeter()
{
    return gauge(*this, GaugeKind::WideMeter, 0);
}

// True means LastImage holds a picture drawn by this call. False means either that drawing failed
// or that the main thread called and the work was only queued; LastImage is untouched in both
// cases, so a caller must not deliver or save it as new.
bool cGraph::BuildGraph()
{
    if (Globals::isMainThread()) {
        // The main thread never draws.
        mGraphs->workSets.EnterRedraw(shared_from_this());
        mGraphs->wakeupARedrawThread();
        return false;
    }
    const double t0 = Globals::cocoaMicroseconds();
    QImage picture;
    if (graphType.isEmpty() || graphType.compare(kDefaultGraphType, Qt::CaseInsensitive) == 0) {
        picture = makeGraphTypeGraph();
    } else if (graphType.compare(kGaugeKind, Qt::CaseInsensitive) == 0) {
        const QString gaugeType = MyXML->GetStringValue(kGaugeType, kDefaultGaugeType);
        // A gauge name that is not in the table leaves the picture null and ends in the failure
        // branch below, as does a graph type that matches neither kind.
        for (const GaugeMaker& maker : kGaugeMakers) {
            if (gaugeType.compare(QLatin1String(maker.name), Qt::CaseInsensitive) == 0) {
                picture = gauge(*this, maker.kind, maker.orientation);
                break;
            }
        }
    }
    const double t1 = Globals::cocoaMicroseconds();

    // A registry without a catalogue has no cache settings: times are not drawn.
    const diskCache* cache = graphs().catalogue ? &graphs().catalogue->cache() : nullptr;
    if (cache && cache->drawRenderTimes) {
        // The clock counts microseconds: 250000 becomes 0.25, stamped as 0.25s with the disk cache
        // on and as (0.25s) with it off.
        const QString seconds = Format((t1 - t0) / 1000000.0, QStringLiteral("#0.0###"), QLocale::c());
        QString stamp = cache->diskCacheEnabled ? seconds + QStringLiteral("s ")
                                                : QStringLiteral("(") + seconds + QStringLiteral("s) ");
        qint64 records = 0;
        // A copy, because the loop yields: MyQueries may change meanwhile, and the copy keeps its
        // series alive until the loop ends.
        const std::vector<SavedQueryRef> series = MyQueries;
        for (const SavedQueryRef& query : series) {
            if (query) {
                stamp += query->timingString;
                records += query->recordCount;
            }
            YieldToNextThread();
        }
        // Two series of 700 and 500 records end the stamp with 1200; a total of zero adds nothing.
        if (records > 0)
            stamp += QLatin1Char(' ') + QString::number(records);
        if (!picture.isNull())
            drawStamp(picture, stamp);
    }

    if (picture.isNull()) {
        Globals::WriteLog(QStringLiteral("failed to build image for ") + Name, Globals::kOrdinary);
        return false;
    }
    LastImage = picture;
    return true;
}

bool cGraph::isBeingDisplayed() const
{
    return MyWindow || MyEditWindow || myEditGaugeWindow || !SubscribedIDs.empty();
}

// A null unit means a timed update without a new value: the graph is queued and no series is
// touched. Being displayed and being kept on disk are tested separately, so a graph can enter both
// sets, one or neither.
void cGraph::DataHasUpdated(cDatabase* unit)
{
    if (mDeleted)
        return;
    // Keeps the graph alive across the yields below; the graph must already be owned by a
    // shared_ptr.
    const GraphRef self = shared_from_this();
    if (!unit) {
        if (isBeingDisplayed()) {
            if (Globals::gLog.LogTargetCommands)
                Globals::WriteLog(
                    QStringLiteral("this is a timed update with a window open or a subscription, add to queue"),
                    Globals::kOrdinary);
            mGraphs->workSets.EnterRedraw(self);
        }
        if (GetKeepUpdated()) {
            if (Globals::gLog.LogTargetCommands)
                Globals::WriteLog(QStringLiteral("this is a save to disk timed update, add to queue"),
                                  Globals::kOrdinary);
            mGraphs->workSets.EnterSaveToDisk(self);
        }
        return;
    }

    // Matches are gathered first, so the yielding loop below does not walk MyQueries itself.
    // Several can match, since loadSeries does not refuse a repeated unit.
    std::vector<SavedQueryRef> hit;
    for (const SavedQueryRef& series : MyQueries)
        if (series && series->MyUnit.get() == unit)
            hit.push_back(series);
    if (hit.empty())
        return;

    // A graph fixed to one day takes only values from that day, both ends included: for 5 March, a
    // record at 00:00:00 on 6 March lies past 23:59:59 and is dropped before a series sees it.
    if (const std::optional<DateValue> day = GetReportDate()) {
        const DateValue start(day->Year(), day->Month(), day->Day(), 0, 0, 0);
        const DateValue end(day->Year(), day->Month(), day->Day(), 23, 59, 59);
        const double last = unit->LastRecordDate ? unit->LastRecordDate->TotalSeconds() : 0;
        if (last < start.TotalSeconds() || last > end.TotalSeconds()) {
            if (mDEBUGAddDatapoint)
                Globals::WriteLog(
                    Name + QStringLiteral(": unit named \"") + unit->name +
                        QStringLiteral("\" last record date is not within time range, ignoring the update."),
                    Globals::kOrdinary);
            return;
        }
    }

    const double date = unit->LastRecordDate ? unit->LastRecordDate->TotalSeconds() : 0;
    const double value = unit->CurrentValue();
    for (const SavedQueryRef& series : hit) {
        // The value is handed over before the graph is queued, so a thread that takes the graph at
        // once does not come ahead of it.
        series->hasNewLiveDatapoint(date, value);
        if (isBeingDisplayed()) {
            if (mDEBUGAddDatapoint)
                Globals::WriteLog(Name + QStringLiteral(": is in use, adding to the update queue"), Globals::kOrdinary);
            mGraphs->workSets.EnterRedraw(self);
        }
        if (GetKeepUpdated()) {
            if (mDEBUGAddDatapoint)
                Globals::WriteLog(Name +
                                      QStringLiteral(": is being kept updated on disk, adding to the saveToDisk queue"),
                                  Globals::kOrdinary);
            mGraphs->workSets.EnterSaveToDisk(self);
        }
        YieldToNextThread();
    }
}
