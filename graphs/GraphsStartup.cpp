#include "graphs/GraphsStartup.h"

#include "core/App.h"
#include "graphs/GraphWorkSets.h"
#include "graphs/GraphingModule.h"
#include "graphs/GraphingModuleAE.h"
#include "graphs/QSGraphRequests.h"
#include "graphs/cMinuteRedrawTimer.h"
#include "graphs/cRedrawThread.h"
#include "platform/Services.h"

#include <memory>

namespace GraphsStartup {

namespace {

std::unique_ptr<cMinuteRedrawTimer> gMinuteRedrawTimer;

std::shared_ptr<cRedrawThread> threadAt(int index)
{
    const auto& threads = GraphingModule::gRedrawThreads;
    return index >= 0 && size_t(index) < threads.size() ? threads[size_t(index)] : nullptr;
}

class GraphsPart : public AppGraphs {
public:
    explicit GraphsPart(Clock& clock) : clock(&clock) { HostLinkGraphs::setGraphRequests(&mRequests); }
    ~GraphsPart() override
    {
        if (HostLinkGraphs::graphRequests() == &mRequests)
            HostLinkGraphs::setGraphRequests(nullptr);
    }
    void createRedrawWorkSets() override { GraphWorkSets::CreateRedrawWorkSets(); }
    void initGraphs() override { GraphingModule::InitGraphs(); }
    void createMinuteRedrawTimer() override
    {
        auto timer = std::make_unique<cMinuteRedrawTimer>(*clock);
        timer->Constructor();
        gMinuteRedrawTimer = std::move(timer);
    }
    int redrawThreadCount() override { return int(GraphingModule::gRedrawThreads.size()); }
    void askRedrawThreadToQuit(int index) override
    {
        if (const auto thread = threadAt(index)) {
            thread->doQuit = true;
            // Ends its idle sleep so the quit is seen at once.
            thread->Resume();
        }
    }
    bool redrawThreadRunning(int index) override
    {
        const auto thread = threadAt(index);
        return thread && thread->State() != cThread::ThreadState::NotRunning;
    }

private:
    // What the minute timer reads.
    Clock* clock;
    // The host clients' graph requests and their subscribers live as long
    // as the program's graphs part.
    QSSupport::QSGraphRequests mRequests;
};

}  // namespace

cMinuteRedrawTimer* minuteRedrawTimer()
{
    return gMinuteRedrawTimer.get();
}
void DropMinuteRedrawTimerForTests()
{
    gMinuteRedrawTimer.reset();
}

std::unique_ptr<AppGraphs> Install(Services& services)
{
    static GraphingModule::GraphRegistryLink registry;
    StoreLinks::setGraphRegistry(&registry);
    return std::make_unique<GraphsPart>(services.clock);
}

}  // namespace GraphsStartup
