#include "graphs/GraphingModule.h"

#include "core/Preferences.h"
#include "core/ProgramState.h"
#include "graphs/GraphImageTempFiles.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/GraphViews.h"
#include "graphs/cRedrawThread.h"
#include "platform/Baton.h"
#include "platform/cSemaphore.h"

#include <algorithm>

namespace {

QString fold(const QString& name)
{
    return name.toCaseFolded();
}

}  // namespace

GraphingModule::GraphingModule() : GraphingModule(Providers{}) {}

GraphingModule::GraphingModule(Providers providers, HostLinkGraphs::PacketSender sendToHost)
    : mOwnState(std::make_unique<ProgramState>()), state(*mOwnState), lineGraphRenderer(providers.lineGraphRenderer),
      gaugeRenderer(providers.gaugeRenderer), views(providers.views), catalogue(providers.catalogue),
      sendToHost(std::move(sendToHost)), mFiles(providers.files)
{}

GraphingModule::GraphingModule(ProgramState& programState, Providers providers, HostLinkGraphs::PacketSender sendToHost)
    : state(programState), lineGraphRenderer(providers.lineGraphRenderer), gaugeRenderer(providers.gaugeRenderer),
      views(providers.views), catalogue(providers.catalogue), sendToHost(std::move(sendToHost)), mFiles(providers.files)
{}

void GraphingModule::SendToHost(cTargetCommand& packet) const
{
    if (sendToHost)
        sendToHost(packet);
}

GraphingModule::~GraphingModule()
{
    // Threads replaced by a reset may still be running, and so may the
    // current ones when the owner did not stop them: each reads this
    // model's sets and locks, so every one ends before they go.
    std::vector<std::shared_ptr<cRedrawThread>> threads = std::move(gRetiredThreads);
    for (const auto& thread : gRedrawThreads)
        if (thread)
            threads.push_back(thread);
    for (const auto& thread : threads) {
        thread->doQuit = true;
        thread->Resume();
    }
    for (const auto& thread : threads)
        thread->WaitUntilEnded();
}

void GraphingModule::startThreads()
{
    gRedrawThreads.resize(3);
    for (int position = 0; position < 3; ++position) {
        auto thread = std::make_shared<cRedrawThread>(*this);
        gRedrawThreads[size_t(position)] = thread;
        thread->isMainThread = position == 0;
        thread->id = position;
        thread->Start();
        YieldToNextThread();
    }
}

void GraphingModule::InitGraphs()
{
    gByID.clear();
    gByName.clear();
    addNewDatapointsSemaphore = std::make_unique<cSemaphore>(1);
    getNextGraphWaitingSemaphore = std::make_unique<cSemaphore>(1);
    chartTimeOffset = kChartTimeOffset;

    gGraphXML = state.PrefRoot->GetContainer(GraphSettingsKeys::kSavedGraphs, 1);
    if (!gGraphXML) {
        // Reaches the file with the next SavePreferences.
        gGraphXML = std::make_shared<CXML>();
        gGraphXML->Name = GraphSettingsKeys::kSavedGraphs;
        state.PrefRoot->InsertContainer(gGraphXML);
    }

    std::vector<GraphRef> toShow;
    const qint64 count = gGraphXML->GetContainerCount(GraphSettingsKeys::kGraphNode);
    for (qint64 position = 1; position <= count; ++position) {
        auto graph = std::make_shared<cGraph>(*this);
        const CXMLRef element = gGraphXML->GetContainer(GraphSettingsKeys::kGraphNode, position);
        graph->LoadFromXML(element);
        if (element->GetBooleanValue(GraphSettingsKeys::kVisible))
            toShow.push_back(graph);
        YieldToNextThread();
    }
    if (views)
        views->SortGraphMenu();

    // Before the threads save pictures: a kill during a save leaves its
    // temporary file beside the picture. A folder chosen as the file is
    // never written to.
    QList<FolderItem> pictureFolders;
    for (const GraphRef& graph : gByID) {
        const FolderItem chosen = graph->GetRawImageFile();
        if (!chosen.IsNull() && !chosen.IsFolder())
            pictureFolders.append(chosen.Parent());
    }
    GraphImageTempFiles::RemoveLeftovers(pictureFolders);
    startThreads();

    for (const GraphRef& graph : toShow) {
        graph->ShowWindow();
        YieldToNextThread();
    }
}

GraphRef GraphingModule::GetGraphByID(double id) const
{
    for (const GraphRef& graph : gByID)
        if (graph->UniqueID == id)
            return graph;
    return nullptr;
}

GraphRef GraphingModule::GetGraphByName(const QString& name) const
{
    return gByName.value(fold(name));
}

GraphRef GraphingModule::GetGraphByIndex(qint64 position) const
{
    if (position < 1 || position > qint64(gByID.size()))
        return nullptr;
    return gByID[size_t(position - 1)];
}

qint64 GraphingModule::GetGraphCount() const
{
    return qint64(gByID.size());
}

void GraphingModule::RegisterByID(const GraphRef& graph)
{
    for (GraphRef& entry : gByID) {
        if (entry->UniqueID == graph->UniqueID) {
            entry = graph;
            return;
        }
    }
    gByID.push_back(graph);
}

void GraphingModule::UnregisterID(double id)
{
    gByID.erase(std::remove_if(gByID.begin(), gByID.end(), [id](const GraphRef& g) { return g->UniqueID == id; }),
                gByID.end());
}

void GraphingModule::RegisterName(const QString& name, const GraphRef& graph)
{
    gByName.insert(fold(name), graph);
}
void GraphingModule::UnregisterName(const QString& name)
{
    gByName.remove(fold(name));
}

void GraphingModule::UnregisterName(const QString& name, const cGraph& graph)
{
    const auto entry = gByName.constFind(fold(name));
    if (entry != gByName.constEnd() && entry.value().get() == &graph)
        gByName.remove(fold(name));
}
bool GraphingModule::NameTaken(const QString& name) const
{
    return gByName.contains(fold(name));
}

void GraphingModule::ResetRedrawThreads()
{
    for (auto& thread : gRedrawThreads) {
        if (thread) {
            thread->doQuit = true;
            // Woken from its idle sleep so it ends now, not half a second
            // later. Not waited for: it ends by itself after its current
            // item and is dropped once it has (destroying a running thread
            // would wait).
            thread->Resume();
            gRetiredThreads.push_back(thread);
        }
        thread.reset();
    }
    DropEndedThreads();
    startThreads();
}

void GraphingModule::wakeupARedrawThread()
{
    // The original waited here, in 100 ms sleeps on the main thread, for a
    // thread to go idle. A busy thread takes the set's next item without
    // help, and one finishing its cycle sees the pending wake-up, so the
    // main thread never waits.
    gPendingWake = true;
    for (const auto& thread : gRedrawThreads) {
        if (thread && thread->State() == cThread::ThreadState::Sleeping) {
            thread->Resume();
            return;
        }
    }
}

void GraphingModule::DropEndedThreads()
{
    std::erase_if(gRetiredThreads, [](const std::shared_ptr<cRedrawThread>& thread) {
        return thread->State() == cThread::ThreadState::NotRunning;
    });
}

bool GraphingModule::TakePendingWake()
{
    const bool pending = gPendingWake;
    gPendingWake = false;
    return pending;
}
