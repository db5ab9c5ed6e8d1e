#pragma once
// The graph registry and the pool of redraw threads: every graph and gauge
// by id, by name and by 1-based position, the container "SavedGraphs" of
// the preferences that holds their settings documents, the two semaphores
// the redraw threads share, and waking an idle redraw thread.
//
// The registry is used on the main thread; the redraw threads also look
// graphs up by id. Positions follow the id index's key order, which is the
// order the graphs were registered in and stays the same while the registry
// does not change.

#include "core/CXML.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/cGraph.h"
#include "hostlink/GraphRequests.h"
#include "platform/FileLayer.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class IndexSupport;
class cSemaphore;
class cRedrawThread;
class ProgramState;

namespace GraphRenderers {
class LineGraphRenderer;
class GaugeRenderer;
}  // namespace GraphRenderers
namespace GraphViews {
class Factory;
}  // namespace GraphViews

// One graph model: made by the composition root (and by each test), handed
// to the graphs, threads, timer and windows that use it. The redraw threads
// must have ended before it is destroyed.
class GraphingModule {
public:
    // What draws the graphs and what shows them, handed in by whoever makes
    // the model. Without a renderer of its kind a graph gets no picture
    // ("failed to build image for ..."); without views the graphs run
    // headless: nothing opens, pictures still go to subscribers and files.
    // The picture files are written through `files` (the services' file
    // layer), without one through the system's own calls.
    struct Providers {
        GraphRenderers::LineGraphRenderer* lineGraphRenderer = nullptr;
        GraphRenderers::GaugeRenderer* gaugeRenderer = nullptr;
        GraphViews::Factory* views = nullptr;
        FileLayer* files = nullptr;
        // Where the graphs' series find their units; without it no series
        // finds one.
        IndexSupport* catalogue = nullptr;
    };

    // A model without renderers or views. Without the program's state, the
    // model keeps a fresh one of its own (a test's model).
    GraphingModule();
    // `sendToHost` is the host link's sender (QuenstarLink::QSSendCommand).
    explicit GraphingModule(Providers providers, HostLinkGraphs::PacketSender sendToHost = {});
    GraphingModule(ProgramState& programState, Providers providers, HostLinkGraphs::PacketSender sendToHost = {});
    ~GraphingModule();
    GraphingModule(const GraphingModule&) = delete;
    GraphingModule& operator=(const GraphingModule&) = delete;

private:
    std::unique_ptr<ProgramState> mOwnState;

public:
    // The program's state, which the graphs and their editors read;
    // outlives the model.
    ProgramState& state;

    // Seconds from 0001-01-01 00:00 to 1904-01-01 00:00: a date plus this is
    // the chart library's time. 0 until InitGraphs.
    double chartTimeOffset = 0;
    static constexpr double kChartTimeOffset = 60052752000.0;

    // Null until InitGraphs.
    std::unique_ptr<cSemaphore> addNewDatapointsSemaphore;
    std::unique_ptr<cSemaphore> getNextGraphWaitingSemaphore;
    CXMLRef gGraphXML;

    // The three redraw threads at positions 0..2; empty until InitGraphs.
    std::vector<std::shared_ptr<cRedrawThread>> gRedrawThreads;

    // The redraw and save sets the threads take their work from.
    GraphWorkSets workSets;

    // Set at construction; tests may hand in others between drawings.
    GraphRenderers::LineGraphRenderer* lineGraphRenderer;
    GraphRenderers::GaugeRenderer* gaugeRenderer;
    GraphViews::Factory* views;
    IndexSupport* catalogue;
    // Where the pictures and graph lists for the host's clients go. Set at
    // construction; tests may hand in another before any drawing. Empty:
    // nothing is sent, as when no host is connected.
    HostLinkGraphs::PacketSender sendToHost;
    // Sends through sendToHost, if there is one. Any thread.
    void SendToHost(cTargetCommand& packet) const;
    // What the picture files are written through.
    FileLayer& files() { return mFiles ? *mFiles : mSystemFiles; }

    // The registry as the store and the scripts reach it (GraphingModuleAE.h).
    class GraphRegistryLink;

    // Builds the registry from the preferences' "SavedGraphs", creates the
    // semaphores, starts the three redraw threads and shows the graphs that
    // were visible at the last quit.
    void InitGraphs();

    GraphRef GetGraphByID(double id) const;
    // Letter case ignored.
    GraphRef GetGraphByName(const QString& name) const;
    // 1-based; null outside 1..GetGraphCount().
    GraphRef GetGraphByIndex(qint64 position) const;
    qint64 GetGraphCount() const;

    // Enters a graph made by an editor's new-graph command (its document
    // already in gGraphXML) under its id.
    void RegisterByID(const GraphRef& graph);
    // The name index, kept by cGraph::LoadFromXML, SetName and Delete.
    void RegisterName(const QString& name, const GraphRef& graph);
    void UnregisterName(const QString& name);
    // Removes the entry of `name` only when it leads to `graph`: two graphs
    // may share a name, and the index then leads to the newer one, whose
    // entry a rename of the older must not take away.
    void UnregisterName(const QString& name, const cGraph& graph);
    void UnregisterID(double id);
    // Whether a name is taken (letter case ignored).
    bool NameTaken(const QString& name) const;

    // Asks the three threads to quit (not waiting) and starts three new ones.
    void ResetRedrawThreads();
    // Resumes an idle redraw thread. Never waits: when all three are busy,
    // the next one to finish its cycle skips its sleep instead.
    void wakeupARedrawThread();
    // Drops the replaced threads whose run has ended (minute timer).
    void DropEndedThreads();
    // Whether a wake-up is waiting for a busy thread (taken by the threads).
    bool TakePendingWake();

private:
    void startThreads();

    FileLayer* mFiles;
    SystemFileLayer mSystemFiles;

    // The id index in registration order (its positions are
    // GetGraphByIndex's) and the name index by folded name.
    std::vector<GraphRef> gByID;
    QHash<QString, GraphRef> gByName;
    // A wake-up that found every thread busy: the next thread to end its
    // cycle starts another at once instead of sleeping.
    bool gPendingWake = false;
    // Threads replaced by ResetRedrawThreads that may still be finishing.
    std::vector<std::shared_ptr<cRedrawThread>> gRetiredThreads;
};
