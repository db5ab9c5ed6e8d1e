/*
 * Answers the store's per-graph calls and the scripts' two graph events by looking each graph up
 * in the registry anew, so no graph is held between calls. The store's calls go by 1-based
 * position, the picture event by name. A picture request asks for a drawing if the graph has none,
 * waits a bounded time for the redraw threads, and leaves scaling and encoding to a deferred
 * reply. A request that cannot be met puts its reason on the event and returns false.
 */
#include "graphs/GraphingModuleAE.h"

#include "core/Log.h"
#include "graphs/GraphingModule.h"
#include "platform/Baton.h"
#include "platform/Clocks.h"
#include "platform/ImageEncoding.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventDescList.h"
#include "store/OSAComponent.h"

#include <chrono>
#include <thread>

namespace {
const QString kDirectObject = QStringLiteral("----");
const QString kMaxWidth = QStringLiteral("MWdt");
const QString kMaxHeight = QStringLiteral("MHgt");
}  // namespace

int GraphingModule::GraphRegistryLink::GetGraphCount()
{
    return int(mGraphs.GetGraphCount());
}
bool GraphingModule::GraphRegistryLink::HasGraph(int index)
{
    // Position 0, a negative one or one past the count finds no graph and gives false.
    return mGraphs.GetGraphByIndex(index) != nullptr;
}

QString GraphingModule::GraphRegistryLink::GraphName(int index)
{
    const GraphRef graph = mGraphs.GetGraphByIndex(index);
    return graph ? graph->Name : QString();
}

void GraphingModule::GraphRegistryLink::DataHasUpdated(int index, cDatabase& unit)
{
    if (const GraphRef graph = mGraphs.GetGraphByIndex(index))
        graph->DataHasUpdated(&unit);
}

void GraphingModule::GraphRegistryLink::invalidateLocalCache(int index, cDatabase* unit)
{
    if (const GraphRef graph = mGraphs.GetGraphByIndex(index))
        graph->invalidateLocalCache(unit);
}

bool GraphingModule::GraphRegistryLink::GetGraphAE(AppleEvent& event)
{
    const QString name = OSAComponent::UTF8StringParam(event, kDirectObject);
    const GraphRef graph = mGraphs.GetGraphByName(name);
    if (!graph) {
        Globals::WriteLog(QStringLiteral("unable to find a graph named \"") + name, Globals::kOrdinary);
        event.SetNotHandledReason(QStringLiteral("no graph is named \"%1\"").arg(name));
        return false;
    }
    // An existing picture is answered as it stands, without a new drawing; only a graph that has
    // none is waited for.
    if (graph->LastImage.isNull()) {
        graph->BuildGraph();
        const qint64 start = Clocks::Milliseconds();
        // BatonRelease lives for one pass of the loop, so the baton is back before LastImage is
        // tested again.
        while (graph->LastImage.isNull() && Clocks::Milliseconds() - start < kPictureWaitMs) {
            // Let the redraw threads draw; the pause touches nothing shared.
            BatonRelease released;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // QImage shares its pixels until written to, so this copy is cheap and keeps its content when
    // a redraw replaces LastImage.
    const QImage picture = graph->LastImage;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        Globals::WriteLog(QStringLiteral("no picture of graph ") + graph->Name +
                              QStringLiteral(" could be drawn for a script within one second"),
                          Globals::kOrdinary);
        event.SetNotHandledReason(QStringLiteral("no picture of graph \"%1\" could be drawn within one second; "
                                                 "ask again shortly")
                                      .arg(graph->Name));
        return false;
    }
    const double w = picture.width();
    const double h = picture.height();
    double boundW = double(event.IntegerParam(kMaxWidth));
    double boundH = double(event.IntegerParam(kMaxHeight));
    // A bound of 0 leaves that side unbounded by taking the picture's own size, a ratio of 1.
    if (boundW == 0)
        boundW = w;
    if (boundH == 0)
        boundH = h;
    // The smaller ratio keeps the proportions within both bounds: 800 by 400 with bounds 400 and 0
    // gives min(0.5, 1), so 400 by 200. Two larger bounds enlarge: 1600 by 1200 gives min(2, 3),
    // so 1600 by 800.
    const double f = std::min(boundW / w, boundH / h);
    const int width = int(w * f);
    const int height = int(h * f);
    // Cutting off the fraction can leave a side of 0: 1000 by 2 fitted to a width of 100 has a
    // height of int(0.2). A negative bound ends here too.
    if (f != 1 && (width <= 0 || height <= 0)) {
        event.SetNotHandledReason(QStringLiteral("the picture of graph \"%1\", %2 by %3 pixels, fitted into %4 by %5 "
                                                 "would be %6 by %7: nothing")
                                      .arg(graph->Name)
                                      .arg(picture.width())
                                      .arg(picture.height())
                                      .arg(qint64(boundW))
                                      .arg(qint64(boundH))
                                      .arg(width)
                                      .arg(height));
        return false;
    }
    // Scaling and encoding a large picture takes long: the script's
    // server does it off the main thread, on this copy of the picture.
    event.ReplyLater(keyDirectObject, typeData, [picture, f, width, height] {
        // Everything used here was captured by value, so the graph may be redrawn or deleted
        // before the reply is made. At factor 1 the picture is encoded in its own format, without
        // conversion or resampling.
        if (f == 1)
            return ImageEncoding::EncodePNG(picture);
        return ImageEncoding::EncodePNG(picture.convertToFormat(QImage::Format_ARGB32)
                                            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
    return true;
}

bool GraphingModule::GraphRegistryLink::GetGraphListAE(AppleEvent& event)
{
    AppleEventDescList list;
    const qint64 count = mGraphs.GetGraphCount();
    for (qint64 i = 1; i <= count; ++i) {
        if (const GraphRef graph = mGraphs.GetGraphByIndex(i))
            list.AppendString(graph->Name);
        // Other threads get a turn after each name, so a long list does not hold them up.
        YieldToNextThread();
    }
    event.ReplyDescList(list);
    return true;
}
