/*
 * Draws a graph's series as one chart picture, from reading the settings to giving back the last
 * data lock. A LineGraphBuild lives for one drawing, and its steps run in a fixed order and hand
 * their results on through its members: ranges and label widths are known before the plot area is
 * placed, and the series are drawn before the legend is laid out. Series are locked when they are
 * queried and stay locked until their point data is taken. An exception in a step ends the drawing
 * with a null picture, after the held locks have been given back.
 */
#include "graphs/linegraph/LineGraphRenderer.h"

#include "chart/Axis.h"
#include "chart/ChartTypes.h"
#include "chart/LegendBox.h"
#include "chart/Mark.h"
#include "chart/PlotArea.h"
#include "chart/TextBox.h"
#include "chart/XYChart.h"
#include "core/CXML.h"
#include "core/CXMLErrors.h"
#include "core/Log.h"
#include "core/MemoryDebugLog.h"
#include "core/ProgramState.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/linegraph/LineGraphLayout.h"
#include "graphs/linegraph/LineGraphPointData.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Allocator.h"
#include "platform/Baton.h"
#include "platform/DateValue.h"
#include "platform/MainThread.h"
#include "platform/NumberFormat.h"

#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace LineGraphRendering {

namespace {

using namespace GraphSettingsKeys;
namespace Color = chart::Color;

// Lanes are numbered 0 to 7. This is both the size of the label array and the bound that
// scaleAndRange() checks before it writes a label, so the two have to stay tied to the one
// constant.
constexpr int kLaneCount = 8;
const QString kLineEnd = QStringLiteral("\n");

// Colours of the drawing.
constexpr int kGridColour = 0x121212;
constexpr int kAltBandColour = 0xFAFAFF;
constexpr int kPlainBandColour = 0xEEEEEE;
constexpr int kWhite = 0xFFFFFF;
constexpr int kBlack = 0x000000;
// Computed unsigned, because the result 0xDD000000 is too large for a positive int; the cast then
// carries the same bits into the chart's int colours.
constexpr int kLegendShade = int(0xFF000000u - 0x22000000u);

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The C locale fixes the separators, so the log lines read the same whatever the user's regional
// settings are.
QString grouped(double bytes, const char* mask)
{
    return Format(bytes, QLatin1String(mask), QLocale::c());
}

// The data locks one drawing holds. Whatever ends the drawing, the
// destructor gives back every lock still held, so a failure inside the
// failure report itself cannot leave a series locked.
class HeldLocks {
public:
    HeldLocks() = default;
    HeldLocks(const HeldLocks&) = delete;
    HeldLocks& operator=(const HeldLocks&) = delete;
    ~HeldLocks() { releaseAll(); }

    // The permit is moved in, so from here on the lock lives as long as its entry in m_held, and
    // dropping the entry is what gives it back.
    void add(const SavedQueryRef& series, SemaphorePermit permit) { m_held.push_back(Held{series, std::move(permit)}); }
    // A series without an entry is passed over without an error. finish() relies on this in a
    // direct display, where no lock was taken but every drawn series is still released.
    void release(const cSavedQuery* series)
    {
        const auto it = find(series);
        if (it != m_held.end())
            m_held.erase(it);  // the permit goes back with its entry
    }
    // Returns a copy so that a caller can release entries while it walks the list; erasing from
    // m_held would invalidate the iterators of a loop over m_held itself. The copied references
    // also keep the series alive while the caller yields.
    std::vector<SavedQueryRef> snapshot() const
    {
        std::vector<SavedQueryRef> series;
        for (const Held& held : m_held)
            series.push_back(held.series);
        return series;
    }
    size_t count() const { return m_held.size(); }
    void releaseAll()
    {
        // Last taken, first given back.
        while (!m_held.empty())
            m_held.pop_back();
    }

private:
    // Members are destroyed in reverse order, so when an entry is popped its permit goes back
    // before the reference that keeps the series alive is let go.
    struct Held {
        SavedQueryRef series;
        SemaphorePermit permit;
    };
    std::vector<Held>::const_iterator find(const cSavedQuery* series) const
    {
        return std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.series.get() == series; });
    }
    std::vector<Held> m_held;
};

// The state of a single drawing. Use it once, run() first and takeChart() after it: lists such as
// m_drawn are never cleared, and takeChart() leaves m_chart empty. The graph is held by reference
// and has to outlive the object, while the options are copied.
class LineGraphBuild {
public:
    LineGraphBuild(cGraph& graph, const Options& options) : m_graph(graph), m_options(options) {}

    QImage run();
    std::unique_ptr<chart::XYChart> takeChart() { return std::move(m_chart); }

private:
    // Steps, in drawing order.
    void entry();
    void reportRange();
    void canvas();
    void querySeries();
    void scaleAndRange(cSavedQuery& series);
    void axisRanges();
    void laneLabelWidth();
    void offsetsAndGrid();
    void zonesAndMarks();
    void plotAreaAndAxes();
    void drawSeries();
    void axisScales();
    void titles();
    void legendLayout();
    QImage finish();
    void recover(const std::exception_ptr& failure);

    // Fonts: the graph's own, or the fixed ones of the fixed-font drawing.
    QString measureFont() const { return m_options.fixedFonts ? kFixedMeasureFont : m_fontName; }
    QString markFont() const { return m_options.fixedFonts ? kFixedMeasureFont : m_fontName; }
    QString laneFont() const { return m_options.fixedFonts ? kFixedLaneFont : m_fontName; }
    // The fixed-font drawing measures its lane labels in the measuring font,
    // though it draws them in kFixedLaneFont.
    QString laneMeasureFont() const { return m_options.fixedFonts ? kFixedMeasureFont : m_fontName; }
    QString legendFont() const { return m_options.fixedFonts ? kFixedLegendFont : m_graph.fontNormal(); }

    // All widths come from the one box made in canvas(), so the answer depends on the font and
    // size that were set on it last. A step that needs another font or size sets it before
    // measuring, and nothing sets it back afterwards.
    int measure(const QString& text)
    {
        m_measureBox->setText(text);
        return m_measureBox->getWidth();
    }
    void debugLine(const QString& text) { MemoryDebugLog::Add(text); }
    CXML& settings() const
    {
        if (!m_graph.MyXML)
            throw NilObjectException("makeGraph: the graph has no settings document");
        return *m_graph.MyXML;
    }

    cGraph& m_graph;
    const Options m_options;

    // Names the step in progress. recover() writes it behind "makeGraph:", so it has to be set
    // before the work it names, or a failure is reported under the step before.
    QString m_stepLabel;
    double m_memAtStart = 0;
    double m_memAfterChart = 0;
    // Filled in entry(), but left empty by the fixed-font drawing, which takes constants instead.
    // Go through measureFont(), markFont() and laneFont() rather than reading it directly.
    QString m_fontName;
    // The series as they were when the drawing began: the main thread may
    // change the graph's list while the drawing yields.
    std::vector<SavedQueryRef> m_series;
    // Empty until entry() has made the list. recover() uses that to tell a failure before any lock
    // could be taken from a later one.
    std::optional<HeldLocks> m_locks;
    // Series whose data lock was not had in time: they are not drawn.
    std::vector<const cSavedQuery*> m_leftOut;
    // Series whose layers are on the chart; their locks stay held until the
    // point data is taken from the arrays they were drawn from.
    std::vector<const cSavedQuery*> m_drawn;
    std::array<QString, kLaneCount> m_binaryLabels;

    std::optional<double> m_reportStart;
    std::optional<double> m_reportEnd;
    int m_plotWidth = 0;
    int m_plotHeight = 0;
    // Index 0 is the primary axis and 1 the secondary, as in a series' scale index. The zeros
    // stand for "nothing yet"; m_axisUsed tells whether a finite value has replaced them.
    std::array<double, 2> m_axisMin{0, 0};
    std::array<double, 2> m_axisMax{0, 0};
    std::array<bool, 2> m_axisUsed{false, false};
    std::unique_ptr<chart::XYChart> m_chart;
    chart::TextBox* m_measureBox = nullptr;
    // Set as soon as a series of the kind takes part, even if it has no finite value, whereas
    // m_axisUsed needs one. These flags decide which axes are shown, m_axisUsed which of them get
    // room for their labels.
    bool m_hasPrimary = false;
    bool m_hasSecondary = false;
    bool m_hasBinary = false;
    std::array<int, 2> m_axisLabelWidth{0, 0};
    int m_binaryLabelWidth = 0;
    LineGraphLayout::Margins m_margins;
    int m_hGridColour = kGridColour;
    int m_altBgColour = kAltBandColour;
    int m_vGridColour = kGridColour;
    int m_widestMarkLabel = 0;
    chart::PlotArea* m_plotArea = nullptr;
    LineGraphLayout::PlotBox m_plotBox;
    chart::Axis* m_laneAxis = nullptr;
    chart::LegendBox* m_legendBox = nullptr;
};

// The catch takes any exception, not only those derived from std::exception. m_chart keeps
// whatever was built up to the failure, so takeChart() may then return a partly drawn chart, or
// null when canvas() had not made one yet.
QImage LineGraphBuild::run()
{
    try {
        entry();
        reportRange();
        canvas();
        querySeries();
        axisRanges();
        laneLabelWidth();
        offsetsAndGrid();
        zonesAndMarks();
        plotAreaAndAxes();
        drawSeries();
        axisScales();
        titles();
        legendLayout();
        return finish();
    } catch (...) {
        recover(std::current_exception());
        return QImage();
    }
}

void LineGraphBuild::entry()
{
    m_memAtStart = MemoryDebugLog::IsOpen() ? Allocator::BytesInUse() : 0;
    if (m_options.fixedFonts) {
        // The fixed-font drawing reads no font here and makes its lock list
        // first: any failure after it, such as a graph without settings,
        // reports how many locks it gave back.
        m_locks.emplace();
        m_stepLabel = QStringLiteral("0");
    } else {
        // The label stays empty until the font is read, so a graph without
        // settings fails as "makeGraph:" alone, before there is a lock list.
        m_fontName = m_graph.fontNormal();
        m_stepLabel = QStringLiteral("0");
        m_locks.emplace();
    }
    m_series = m_graph.MyQueries;
}

// Sets the plot width and the time range, in total seconds. The range stays empty for an unknown
// report type, and a historical report leaves an end empty when its date is missing. DrawChart()
// throws without an end date once a series has matching dates and values to draw.
void LineGraphBuild::reportRange()
{
    CXML& xml = settings();
    const QString reportType = xml.GetStringValue(kReportType, kDefaultReportType);
    if (!LineGraphLayout::isKnownReportType(reportType)) {
        // A width of 0 is not treated as an error: the chart is then just the extra 50 wide, and
        // plotBox() still returns a width of at least 1.
        m_plotWidth = 0;
        return;
    }
    m_plotWidth = LineGraphLayout::plotWidthFor(reportType, xml.GetStringValue(kWidth, kDefaultWidth));
    if (sameText(reportType, kDefaultReportType)) {
        if (xml.ObjectExists(kReportDate)) {
            // A stored date that gives no value counts as today. Either way the range is the whole
            // calendar day, 00:00:00 to 23:59:59, even when part of that day is still to come.
            DateValue start = xml.getDate(kReportDate).value_or(DateValue::Now());
            start.setHour(0);
            start.setMinute(0);
            start.setSecond(0);
            DateValue end = start;
            end.setHour(23);
            end.setMinute(59);
            end.setSecond(59);
            m_reportStart = start.TotalSeconds();
            m_reportEnd = end.TotalSeconds();
        } else {
            m_reportStart = DateValue::Now().TotalSeconds() - 86400;
            m_reportEnd = DateValue::Now().TotalSeconds();
        }
    } else if (sameText(reportType, kLastHour)) {
        const double now = DateValue::Now().TotalSeconds();
        m_reportEnd = now;
        m_reportStart = now - 3600;
    } else {
        if (const auto start = xml.getDate(kStartDate))
            m_reportStart = start->TotalSeconds();
        if (const auto end = xml.getDate(kEndDate))
            m_reportEnd = end->TotalSeconds();
    }
}

// Makes the chart and the measuring box that the later steps work on. A plot width of 624 and a
// plot height of 200 give a chart of 674 by 235, to which legendLayout() later adds the height of
// the legend.
void LineGraphBuild::canvas()
{
    m_plotHeight = LineGraphLayout::plotHeightFor(settings().GetStringValue(kHeight, kDefaultHeight));
    m_axisMin = {0, 0};
    m_axisMax = {0, 0};
    m_axisUsed = {false, false};
    m_stepLabel = QStringLiteral("1");
    const CXMLRef& preferences = m_graph.graphs().state.PrefRoot;
    if (!preferences)
        throw NilObjectException("makeGraph: no preferences document");
    const double scaleFactor = preferences->getBooleanValue(kPrefRetina, true) ? 2 : 1;
    m_chart = std::make_unique<chart::XYChart>(m_plotWidth + LineGraphLayout::kChartExtraWidth,
                                               m_plotHeight + LineGraphLayout::kChartExtraHeight, Color::Background,
                                               Color::Transparent, 0, scaleFactor);
    // The frame's radius is in device pixels: read the factor this chart took.
    const int radius = int(m_chart->scaleFactorOfChart() * 5);
    m_chart->setRoundedFrame(Color::Background, radius, -1, -1, -1);
    m_memAfterChart = MemoryDebugLog::IsOpen() ? Allocator::BytesInUse() : 0;
    if (MemoryDebugLog::IsOpen())
        debugLine(kLineEnd + QStringLiteral("  graph object created : ") +
                  grouped(m_memAfterChart - m_memAtStart, "#,###,###,###") + kLineEnd);
    // Placed far outside the canvas, so the texts it is given for measuring do not show in the
    // picture.
    m_measureBox =
        m_chart->addText(-1000, -1000, QString(), QString(), 8, Color::TextColor, chart::Align::TopLeft, 0, false);
    m_measureBox->setFontStyle(measureFont(), 0);
    m_measureBox->setFontSize(9, 0);
    // A real word that measures 0 wide means the font yields nothing to draw. This only warns; the
    // drawing goes on with the same font.
    if (measure(QStringLiteral("test")) == 0)
        Globals::WriteLog(m_graph.Name + QStringLiteral(":Your selected font may be corrupt, please select a different "
                                                        "font or labels may not display properly"),
                          Globals::kOrdinary);
    m_chart->setBackground(kWhite, Color::Transparent, 0);
}

// Locks, loads and measures the series in one pass. The locks are kept when the loop ends, because
// the drawing yields many times before finish() has read the arrays for the last time. A null
// entry in the list ends the whole drawing.
void LineGraphBuild::querySeries()
{
    for (const SavedQueryRef& series : m_series) {
        if (!series)
            throw NilObjectException("makeGraph: a series of the graph is missing");
        m_stepLabel = QStringLiteral("2.Query:") + series->getUnitName();
        // A direct display draws the series without their locks.
        if (!m_options.directDisplay) {
            SemaphorePermit permit = series->TakeDataLockBounded();
            if (!permit) {
                // Another thread has held the data for over a second;
                // drawing it now could read arrays being changed. It waits
                // for the next drawing.
                Globals::WriteLog(QStringLiteral("data lock of unit ") + series->getUnitName() +
                                      QStringLiteral(" in graph ") + m_graph.Name +
                                      QStringLiteral(" stayed taken; the series is left out of this drawing"),
                                  Globals::kDataLockError);
                // Leaving the loop body here also skips scaleAndRange(), so a series left out has
                // no influence on the axes, the lane labels or the margins. drawSeries() finds it
                // in this list and passes over it.
                m_leftOut.push_back(series.get());
                YieldToNextThread();
                continue;
            }
            m_locks->add(series, std::move(permit));
        }
        // A failed query is logged and the series goes on with whatever its arrays hold at that
        // point. scaleAndRange() stands outside the try, so an error there ends the drawing.
        try {
            if (m_graph.DEBUGAddDatapoint())
                Globals::WriteLog(m_graph.Name + QStringLiteral(": running query for unit ") + series->getUnitName(),
                                  Globals::kOrdinary);
            const QString reportType = settings().GetStringValue(kReportType, kDefaultReportType);
            series->RunQuery(reportType, m_reportStart, m_reportEnd);
        } catch (const std::exception& error) {
            Globals::describeException(error, QStringLiteral("from query for unit \"") + series->getUnitName() +
                                                  QStringLiteral("\""));
        }
        scaleAndRange(*series);
        YieldToNextThread();
    }
    if (MemoryDebugLog::IsOpen())
        debugLine(QStringLiteral(" queries run: ") +
                  grouped(Allocator::BytesInUse() - m_memAfterChart, "#,###,###,###,###") + kLineEnd);
}

// Decides what a series asks of the layout. Scale index 0 or 1 widens the primary or secondary
// axis, 2 claims a lane label, and other values do nothing. An OnOff series returns at once and
// gets neither. It has to run after the query and before DrawChart(), because the lane plot types
// overwrite ValueCache with the levels of their bands.
void LineGraphBuild::scaleAndRange(cSavedQuery& series)
{
    m_stepLabel = QStringLiteral("2.ScaleIndexing:") + series.getUnitName();
    if (sameText(series.GetPlotType(), QStringLiteral("OnOff")))
        return;
    const qint64 scale = series.GetScaleIndex();
    if (scale == 0) {
        m_hasPrimary = true;
    } else if (scale == 1) {
        m_hasSecondary = true;
    } else if (scale == 2) {
        const double index = series.getDiscreteIndex();
        // Truncation makes 3.7 count as lane 3. The bounds are checked on the double, before the
        // cast, since casting NaN or -1 to size_t is undefined. When two series share a lane, the
        // name of the later one replaces the earlier.
        const double lane = std::trunc(index);
        if (std::isfinite(lane) && lane >= 0 && lane < kLaneCount)
            m_binaryLabels[size_t(lane)] = series.GetDisplayName(true);
        else
            Globals::WriteLog(QStringLiteral("line for unit ") + series.getUnitName() +
                                  QStringLiteral(" is using an out of bounds binary index of ") +
                                  LineGraphLayout::rangeEndText(index),
                              Globals::kDataLockError);
        // Set for an index out of bounds too, so the lane axis is still made and the series is
        // still drawn against it, only without a label.
        m_hasBinary = true;
    }

    m_stepLabel = QStringLiteral("2.Autoranging:") + series.getUnitName();
    if (scale != 0 && scale != 1)
        return;
    const size_t axis = size_t(scale);
    // The series keeps its own range for its layers; the axis takes only
    // finite values, so one bad reading cannot make the whole axis unusable.
    double seriesMax = m_axisMax[axis], seriesMin = m_axisMin[axis];
    series.CalculateRanges(seriesMax, seriesMin);
    for (size_t i = 0; i < series.ValueCache.size(); ++i) {
        const double v = series.ValueCache[i];
        if (!std::isfinite(v))
            continue;
        // The first finite value replaces the zeros instead of being compared with them: readings
        // from 21 to 24 give just that range, not 0 to 24. After that one test per value is
        // enough, as no value can be above the maximum and below the minimum at once.
        if (!m_axisUsed[axis]) {
            m_axisMin[axis] = m_axisMax[axis] = v;
            m_axisUsed[axis] = true;
        } else if (v > m_axisMax[axis]) {
            m_axisMax[axis] = v;
        } else if (v < m_axisMin[axis]) {
            m_axisMin[axis] = v;
        }
    }
}

void LineGraphBuild::axisRanges()
{
    m_stepLabel = QStringLiteral("2.autoRanging.minmax");
    for (size_t n = 0; n < 2; ++n) {
        const QString index = QString::number(n);
        if (settings().getBooleanValue(kAutoscale + index, true)) {
            // Readings from 21 to 24 become 20 to 25. An axis that met no finite value still has 0
            // at both ends and becomes 0 to 5.
            const LineGraphLayout::Range range = LineGraphLayout::roundAutoRange(m_axisMin[n], m_axisMax[n]);
            m_axisMin[n] = range.min;
            m_axisMax[n] = range.max;
        } else {
            // The ends as stored, only for the label width: the fixed scale
            // is set from the keys again, with a top of 100 by default, so a
            // fixed axis without "YAxisEnd" is measured as "10" and drawn up
            // to 100.
            m_axisMax[n] = settings().GetDoubleValue(kYAxisEnd + index, 10);
            m_axisMin[n] = settings().GetDoubleValue(kYAxisStart + index, 0);
        }
        m_stepLabel = QStringLiteral("2.LabelWidthCalculating:") + index;
        // In the measuring box as the canvas left it: the drawing's measuring
        // font at 9 points.
        m_axisLabelWidth[n] = std::max(measure(LineGraphLayout::rangeEndText(m_axisMin[n])),
                                       measure(LineGraphLayout::rangeEndText(m_axisMax[n])));
        YieldToNextThread();
    }
}

void LineGraphBuild::laneLabelWidth()
{
    m_stepLabel = QStringLiteral("3.binaryLabels");
    m_binaryLabelWidth = 0;
    if (!m_hasBinary)
        return;
    // With automatic sizing off, the stored width is taken as it is, 75 by default, however long
    // the names of the lanes are.
    if (!settings().getBooleanValue(QStringLiteral("autoBinaryLabelSize"), true)) {
        m_binaryLabelWidth = int(settings().GetIntegerValue(QStringLiteral("binaryLabelSize"), 75));
        return;
    }
    m_measureBox->setFontStyle(laneMeasureFont(), 0);
    m_measureBox->setFontSize(8, 0);
    for (const QString& label : m_binaryLabels) {
        m_binaryLabelWidth = std::max(m_binaryLabelWidth, measure(label));
        YieldToNextThread();
    }
}

void LineGraphBuild::offsetsAndGrid()
{
    m_stepLabel = QStringLiteral("4.plotAreaOffsets");
    m_margins = LineGraphLayout::plotMargins(m_axisUsed[0], m_axisLabelWidth[0], m_axisUsed[1], m_axisLabelWidth[1],
                                             m_hasBinary, false, false);
    m_stepLabel = QStringLiteral("4.AxisLabelOffsets");
    const bool primaryTitle = !settings().GetStringValue(kSuffix).isEmpty();
    const bool secondaryTitle = !settings().GetStringValue(kSuffix2).isEmpty();
    // Room for an axis follows m_axisUsed, so a primary series without a finite value gets only
    // the 22 for the axis line. A title adds its room whether or not the axis has values.
    m_margins = LineGraphLayout::plotMargins(m_axisUsed[0], m_axisLabelWidth[0], m_axisUsed[1], m_axisLabelWidth[1],
                                             m_hasBinary, primaryTitle, secondaryTitle);
    m_stepLabel = QStringLiteral("5.lineDrawing");
    if (settings().getBooleanValue(QStringLiteral("DrawHorizLines"), true)) {
        m_hGridColour = kGridColour;
        m_altBgColour = kAltBandColour;
    } else {
        // The lines are still there when switched off, but in the same colour as the alternate
        // bands. Vertical lines are made transparent instead.
        m_hGridColour = m_altBgColour = kPlainBandColour;
    }
    m_vGridColour =
        settings().getBooleanValue(QStringLiteral("DrawVertLines"), true) ? kGridColour : Color::Transparent;
}

// Has to run before plotAreaAndAxes(), because the widest mark label found here helps to decide
// the plot's left edge. Zones and marks both go on the primary axis, even when no series uses it.
// The containers are counted from 1, and a missing one ends the drawing.
void LineGraphBuild::zonesAndMarks()
{
    m_stepLabel = QStringLiteral("6.Zones");
    const qint64 count = settings().GetContainerCount(kZoneNode);
    m_measureBox->setFontStyle(markFont(), 0);
    m_measureBox->setFontSize(8, 0);
    m_widestMarkLabel = 0;
    for (qint64 i = 1; i <= count; ++i) {
        const QString at = QStringLiteral("6.Zones.index(") + QString::number(i) + QStringLiteral(")");
        m_stepLabel = at;
        CXMLRef zone = settings().GetContainer(kZoneNode, i);
        if (!zone)
            throw NilObjectException(("makeGraph: zone " + QString::number(i) + " is missing").toStdString());
        const CXML::Color colour = zone->GetColorValue(QStringLiteral("zoneColor"), 0x2233FF);
        const qint64 opacity = zone->GetIntegerValue(QStringLiteral("zoneOpacity"), 100);
        const int chartColour = int(m_graph.translateColorAndOpacity(colour, opacity));
        // A mark is a single line at zoneStart and its zoneEnd is not read; a zone is a band
        // between the two. Only a mark's label needs room beside the plot, and it is measured in
        // the font and size it is drawn with.
        if (zone->getBooleanValue(QStringLiteral("zoneMark"), false)) {
            m_stepLabel = at + QStringLiteral(".mark");
            const double value = zone->GetDoubleValue(QStringLiteral("zoneStart"), 0);
            const QString text = zone->GetStringValue(QStringLiteral("zoneLabel"));
            chart::Mark* mark = m_chart->yAxis()->addMark(value, chartColour, text, QString(), 8);
            mark->setLineWidth(2);
            mark->setFontColor(int(zone->GetColorValue(QStringLiteral("zoneLabelColor"), kBlack)));
            mark->setDrawOnTop(true);
            mark->setFontStyle(markFont(), 0);
            m_widestMarkLabel = std::max(m_widestMarkLabel, measure(text));
        } else {
            m_stepLabel = at + QStringLiteral(".zone");
            m_chart->yAxis()->addZone(zone->GetDoubleValue(QStringLiteral("zoneStart"), 0),
                                      zone->GetDoubleValue(QStringLiteral("zoneEnd"), 100), chartColour);
        }
        YieldToNextThread();
    }
}

void LineGraphBuild::plotAreaAndAxes()
{
    m_stepLabel = QStringLiteral("7.PlotArea");
    const int silver = chart::BaseChart::silverColor(90);
    m_plotBox = LineGraphLayout::plotBox(m_plotWidth, m_margins, m_binaryLabelWidth, m_widestMarkLabel);
    // A plot height of 200 leaves 170 for the area itself; with 35 above it and 30 below, that
    // adds up to the chart's height of 235.
    m_plotArea = m_chart->setPlotArea(m_plotBox.left, LineGraphLayout::kPlotTop, m_plotBox.width,
                                      std::max(1, m_plotHeight - LineGraphLayout::kPlotBottomRoom), silver,
                                      m_altBgColour, kGridColour, m_hGridColour, m_vGridColour);
    if (!m_plotArea)
        throw NilObjectException("makeGraph: the chart has no plot area");
    m_chart->setClipping(0);

    m_stepLabel = QStringLiteral("8.YAxis");
    // With secondary series a further axis stands 50 points right of the
    // plot area, in the horizontal grid's colour: a line that closes off
    // the secondary labels' side. No layer and no scale use it; those
    // series are scaled and drawn on the chart's own yAxis2.
    if (m_hasSecondary) {
        chart::Axis* outerRightAxis = m_chart->addAxis(chart::Align::Right, 50);
        outerRightAxis->setColors(m_hGridColour, Color::TextColor, -1, -1);
    }
    if (m_hasBinary) {
        m_stepLabel = QStringLiteral("8.YAxis.binaryData");
        m_laneAxis = m_chart->addAxis(chart::Align::Left, 0);
        m_laneAxis->setColors(Color::Transparent, Color::TextColor, -1, -1);
        // Labels are matched by position, so m_binaryLabels[3] names lane 3, and a lane without a
        // series keeps its place with an empty text.
        chart::TextBox* labels =
            m_laneAxis->setLabels(std::vector<QString>(m_binaryLabels.begin(), m_binaryLabels.end()));
        labels->setFontStyle(laneFont(), 0);
        // The lane axis stands at the plot's left edge, where the primary axis has its labels.
        // Moving the lane labels left by the width of those labels, and of a title if there is
        // one, puts the two columns side by side.
        if (m_margins.laneShift > 0)
            labels->setPos(labels->getLeftX() - m_margins.laneShift, labels->getTopY());
    }
    // Without primary series the axis is hidden, not removed: zonesAndMarks() has already put its
    // zones and marks on it, and axisScales() still scales it.
    if (!m_hasPrimary) {
        m_chart->yAxis()->setColors(Color::Transparent, Color::TextColor, -1, -1);
        m_chart->yAxis()->setLabelFormat(QString());
    }
    m_chart->setAMPM(QStringLiteral("am"), QStringLiteral("pm"));
}

// Adds the layers and the legend keys in the same pass, so the keys are added in reverse list
// order as well. An error from DrawChart() is not caught per series; it ends the whole drawing.
void LineGraphBuild::drawSeries()
{
    m_stepLabel = QStringLiteral("9.BinaryData");
    if (settings().getBooleanValue(QStringLiteral("drawLegend"), true)) {
        m_legendBox = m_chart->addLegend(0, 0, false, legendFont(), 11);
        m_legendBox->setFontColor(kBlack);
        m_legendBox->setKeySpacing(9, -1);
    }
    // Last series first: the first series of the list lies on top.
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        cSavedQuery& series = **it;
        if (std::find(m_leftOut.begin(), m_leftOut.end(), &series) != m_leftOut.end())
            continue;  // left out: its data could not be locked
        // Series outside the lanes are given no axis and choose one by their scale index.
        // m_laneAxis can itself be null here, when the only series with scale index 2 are OnOff
        // ones, which claim no lane.
        const bool lane = series.GetScaleIndex() == 2;
        m_stepLabel = (lane ? QStringLiteral("9.BinaryData.") : QStringLiteral("9.AnalogData.")) + series.getUnitName();
        series.DrawChart(m_chart.get(), m_reportStart, m_reportEnd, lane ? m_laneAxis : nullptr);
        // Entered even when DrawChart() drew nothing, as with an empty cache, so that finish()
        // gives the lock back in the normal way.
        m_drawn.push_back(&series);
        // The flag counts only after DrawChart(), which clears it first and sets it again for the
        // plot types that have a key. A series with an empty display name gets no key either.
        if (m_legendBox && series.includeInLegend) {
            const QString name = series.GetDisplayName(true);
            if (!name.isEmpty())
                m_legendBox->addKey(name, int(series.GetColorInteger()), -1, nullptr);
        }
        YieldToNextThread();
    }
    m_chart->xAxis()->setLabelFormat(QStringLiteral("{value|h:nna}"));
}

// Automatic axes take the ends rounded in axisRanges(). Fixed ones read the settings again and
// fall back to 0 and 100 for a missing or non-finite end. An automatic secondary axis is scaled
// only when a series uses it, a fixed one in any case.
void LineGraphBuild::axisScales()
{
    m_stepLabel = QStringLiteral("10.setLinearScale.0");
    if (m_graph.GetAutoscale(0)) {
        m_chart->yAxis()->setLinearScale(m_axisMin[0], m_axisMax[0], 0, 0);
    } else {
        const auto r =
            LineGraphLayout::fixedRange(settings().GetDoubleValue(kYAxisStart + QStringLiteral("0"), 0),
                                        settings().GetDoubleValue(kYAxisEnd + QStringLiteral("0"), 100), 0, 100);
        m_chart->yAxis()->setLinearScale(r.min, r.max, 0, 0);
    }
    m_stepLabel = QStringLiteral("10.setLinearScale.1");
    if (m_graph.GetAutoscale(1)) {
        if (m_hasSecondary)
            m_chart->yAxis2()->setLinearScale(m_axisMin[1], m_axisMax[1], 0, 0);
    } else {
        const auto r =
            LineGraphLayout::fixedRange(settings().GetDoubleValue(kYAxisStart + QStringLiteral("1"), 0),
                                        settings().GetDoubleValue(kYAxisEnd + QStringLiteral("1"), 100), 0, 100);
        m_chart->yAxis2()->setLinearScale(r.min, r.max, 0, 0);
    }
}

void LineGraphBuild::titles()
{
    m_stepLabel = QStringLiteral("11.setAccessLabels");
    const QString suffix = m_graph.GetSuffix();
    if (!suffix.isEmpty())
        m_chart->yAxis()->setTitle(suffix, m_graph.fontBold(), 12, Color::TextColor);
    const QString suffix2 = m_graph.GetSecondaySuffix();
    if (!suffix2.isEmpty())
        m_chart->yAxis2()->setTitle(suffix2, m_graph.fontBold(), 12, Color::TextColor);

    m_stepLabel = QStringLiteral("12.setTitle");
    CXML& xml = settings();
    // This writes to the graph's settings: the first drawing without a title stores the name as
    // the title. Later drawings find that entry, so changing the name afterwards no longer changes
    // the title.
    if (!xml.ObjectExists(kTitle))
        xml.SetStringValue(kTitle, xml.GetStringValue(kName));
    chart::TextBox* title = m_chart->addTitle(xml.GetStringValue(kTitle), m_graph.fontBoldItalic(), 18,
                                              Color::TextColor, Color::Transparent, Color::Transparent);
    if (!title)
        throw NilObjectException("makeGraph: no title box");
    title->setAlignment(chart::Align::TopLeft);
    title->setPos(title->getLeftX(), title->getTopY() + 5);

    m_stepLabel = QStringLiteral("13.ReportDate");
    QString dateText;
    // A graph with a report date shows that date alone. Otherwise the text is the time and date of
    // this moment, read anew and so slightly later than the range's end.
    if (const auto reportDate = m_graph.GetReportDate()) {
        dateText = reportDate->AbbreviatedDate();
    } else {
        const DateValue now = DateValue::Now();
        dateText = now.ShortTime() + QStringLiteral(" ") + now.AbbreviatedDate();
    }
    m_chart->addText(m_chart->getWidth() - 9, 12, dateText, m_graph.fontNormal(), 9, kBlack, chart::Align::TopRight, 0,
                     false);
}

void LineGraphBuild::legendLayout()
{
    m_stepLabel = QStringLiteral("14.Legend");
    if (!m_legendBox)
        return;
    m_legendBox->setAlignment(chart::Align::Top);
    if (!m_plotArea)
        throw NilObjectException("makeGraph: no plot area for the legend");
    const int w = m_plotArea->getWidth();
    const int h = m_plotArea->getHeight();
    // The legend is centred under the plot area. The area ends at h + 35, so h + 55 leaves a gap
    // of 20: with a height of 170 it ends at 205 and the legend starts at 225.
    m_legendBox->setPos(m_plotBox.left + w / 2, h + 55);
    m_legendBox->setMaxWidth(m_plotBox.width);
    m_legendBox->setBackground(kLegendShade, -1, 0);
    m_legendBox->setKeySize(19, 16, -1);
    m_legendBox->setRoundedCorners(5, 5, -1, -1);
    // The legend's height depends on its keys, the maximum width and the key size set above, so
    // the layout has to come after them and before getHeight(). The chart then grows by that
    // height, which keeps the legend from being cut off.
    m_chart->layoutLegend();
    m_chart->setSize(m_chart->getWidth(), m_chart->getHeight() + m_legendBox->getHeight());
}

QImage LineGraphBuild::finish()
{
    m_stepLabel = QStringLiteral("15.makeChart");
    // The point data reads the series' arrays, so it is taken while the locks
    // under which they were drawn are still held, and only from the series
    // drawn here, in the graph's order: a series left out still points at
    // the layer of an earlier chart, which is gone, and its arrays are not
    // locked by this drawing.
    std::vector<SavedQueryRef> drawn;
    for (const SavedQueryRef& series : m_series)
        if (std::find(m_drawn.begin(), m_drawn.end(), series.get()) != m_drawn.end())
            drawn.push_back(series);
    LineGraphPointData::TESTdrawblocks(m_graph, drawn, *m_chart);
    for (const cSavedQuery* series : m_drawn) {
        m_locks->release(series);
        YieldToNextThread();
    }
    // A series locked in querySeries() is normally drawn and was released just above, so this list
    // should be empty. An entry here was locked but not drawn; it is logged and released all the
    // same.
    for (const SavedQueryRef& series : m_locks->snapshot()) {
        Globals::WriteLog(QStringLiteral("stuck data lock in graph: ") + m_graph.Name + QStringLiteral(" for query: ") +
                              series->getUnitName(),
                          Globals::kDataLockError);
        m_locks->release(series.get());
        YieldToNextThread();
    }
    QImage picture;
    QString map;
    {
        // The chart holds copies of every array it draws and nothing shared:
        // its image map and its picture are made while the other threads run.
        BatonRelease released;
        map = m_chart->getHTMLImageMap(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("x={x} value={value}"),
                                       0, 0);
        picture = m_chart->makeChartPicture(chart::BaseChart::PaintWork::Spread);
    }
    // Written only after the block above has ended, when this thread has the baton again, because
    // the graph is shared with other threads while the two local results are not.
    m_graph.currentHTMLMap = map;
    if (MemoryDebugLog::IsOpen())
        debugLine(kLineEnd + QStringLiteral("GRAPH: ") + m_graph.Name + QStringLiteral(" makeGraphTypeGraph gained ") +
                  grouped(Allocator::BytesInUse() - m_memAtStart, "#,###,###,###,###") + kLineEnd);
    return picture;
}

// Reports the failure first and gives the locks back after that, yielding between them. The
// graph's currentHTMLMap is left as the last successful drawing set it, since finish() writes it
// only after the picture is made.
void LineGraphBuild::recover(const std::exception_ptr& failure)
{
    Globals::describeException(failure, QStringLiteral("makeGraph:") + m_stepLabel);
    if (!m_locks) {
        Globals::WriteLog(QStringLiteral("Error was prior to creating locked semaphore list"), Globals::kDataLockError);
        return;
    }
    Globals::WriteLog(QString::number(m_locks->count()) +
                          QStringLiteral(" locked semaphores released by error handler"),
                      Globals::kDataLockError);
    for (const SavedQueryRef& series : m_locks->snapshot()) {
        m_locks->release(series.get());
        YieldToNextThread();
    }
}

}  // namespace

// Runs one drawing and hands over both the picture and the chart. After a failure the picture is
// null, and the chart may be null or incomplete, so check the picture first. A failed direct
// display also leaves LastImage and the window as they were.
Drawing drawLineGraph(cGraph& graph, const Options& options)
{
    LineGraphBuild build(graph, options);
    Drawing drawing;
    drawing.picture = build.run();
    drawing.chart = build.takeChart();
    const QImage& picture = drawing.picture;
    if (options.directDisplay && !picture.isNull()) {
        graph.LastImage = picture;
        // The call may run after the graph has been dropped, hence the weak reference. Window and
        // LastImage are looked up when it runs, so if a newer picture has been stored by then,
        // that one is shown.
        std::weak_ptr<cGraph> weak = graph.weak_from_this();
        CallOnMainThread([weak] {
            if (const auto shown = weak.lock(); shown && shown->MyWindow)
                shown->MyWindow->SetImage(shown->LastImage);
        });
    }
    return drawing;
}

// Keeps only the picture; the chart is destroyed on return. A caller that needs the chart as well
// has to use drawLineGraph().
QImage Renderer::makeGraphTypeGraph(cGraph& graph)
{
    return drawLineGraph(graph, Options{}).picture;
}

QImage Renderer::makeGraphTypeGraph1(cGraph& graph, bool directDisplay)
{
    return drawLineGraph(graph, Options{true, directDisplay}).picture;
}

}  // namespace LineGraphRendering
