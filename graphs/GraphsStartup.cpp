/*
 * Ties the graph model into the application's start-up and shut-down and owns the services it
 * offers to others. The application works through one part object, which passes the start-up steps
 * to the model, makes the minute timer, and at quit asks redraw threads to end and reports whether
 * they still run. Install gives the catalogue a plain pointer to the registry service and
 * remembers the catalogue weakly, so that the destructor can take the pointer back.
 */
#include "graphs/GraphsStartup.h"

#include "core/App.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/GraphingModuleAE.h"
#include "graphs/QSGraphRequests.h"
#include "graphs/cMinuteRedrawTimer.h"
#include "graphs/cRedrawThread.h"
#include "platform/Services.h"
#include "store/IndexSupport.h"

#include <memory>

// App's view of the graph model.
class GraphsPart : public AppGraphs {
public:
    GraphsPart(GraphingModule& graphs, Clock& clock, metadata* metaUnits)
        : mGraphs(graphs), mClock(clock), mMetaUnits(metaUnits)
    {}

    void createRedrawWorkSets() override { mGraphs.workSets.CreateRedrawWorkSets(); }
    void initGraphs() override { mGraphs.InitGraphs(); }
    void createMinuteRedrawTimer() override
    {
        auto timer = std::make_unique<cMinuteRedrawTimer>(mGraphs, mClock, mMetaUnits);
        timer->Constructor();
        // Stored only after Constructor has returned, so minuteRedrawTimer() gives either null or
        // a timer that has been through it.
        minuteRedrawTimer = std::move(timer);
    }
    int redrawThreadCount() override { return int(mGraphs.gRedrawThreads.size()); }
    void askRedrawThreadToQuit(int index) override
    {
        if (const auto thread = threadAt(index)) {
            // Set before Resume: a thread woken first could find the flag still false and go back
            // to sleep.
            thread->doQuit = true;
            // Ends its idle sleep so the quit is seen at once.
            thread->Resume();
        }
    }
    bool redrawThreadRunning(int index) override
    {
        const auto thread = threadAt(index);
        // A position without a thread counts as not running, so a caller waiting for the threads
        // to end is not held up by it.
        return thread && thread->State() != cThread::ThreadState::NotRunning;
    }

    std::unique_ptr<cMinuteRedrawTimer> minuteRedrawTimer;

private:
    // Returns a shared pointer, so the thread object outlasts the caller's use of it even if the
    // model's list is replaced meanwhile. Null outside the list, as before InitGraphs.
    std::shared_ptr<cRedrawThread> threadAt(int index) const
    {
        const auto& threads = mGraphs.gRedrawThreads;
        return index >= 0 && size_t(index) < threads.size() ? threads[size_t(index)] : nullptr;
    }

    GraphingModule& mGraphs;
    // What the minute timer reads, and the meta units it schedules.
    Clock& mClock;
    metadata* mMetaUnits;
};

class GraphsStartup::Parts {
public:
    Parts(GraphingModule& graphs, Clock& clock, metadata* metaUnits)
        : part(graphs, clock, metaUnits), registry(graphs), requests(graphs)
    {}

    GraphsPart part;
    GraphingModule::GraphRegistryLink registry;
    QSSupport::QSGraphRequests requests;
};

GraphsStartup::GraphsStartup(GraphingModule& graphs, Clock& clock, metadata* metaUnits)
    : mParts(std::make_unique<Parts>(graphs, clock, metaUnits))
{}

// The weak handle locks to nothing once the catalogue is gone, and the comparison leaves alone a
// registry that someone else has installed since.
GraphsStartup::~GraphsStartup()
{
    // The store must not keep a service that ends here.
    if (const auto catalogue = mCatalogue.lock(); catalogue && (*catalogue)->graphRegistry() == &mParts->registry)
        (*catalogue)->setGraphRegistry(nullptr);
}

cMinuteRedrawTimer* GraphsStartup::minuteRedrawTimer()
{
    return mParts->part.minuteRedrawTimer.get();
}

AppGraphs& GraphsStartup::part()
{
    return mParts->part;
}

HostLinkGraphs::GraphRequests& GraphsStartup::hostRequests()
{
    return mParts->requests;
}

void GraphsStartup::Install(IndexSupport& catalogue)
{
    catalogue.setGraphRegistry(&mParts->registry);
    mCatalogue = catalogue.handle();
}
