// Walks over a document that another thread changes at the walk's yields.

#include "tests/core/test_cxml_support.h"

#include "platform/Baton.h"
#include "platform/cThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>

namespace {

// Takes children and values away and adds new ones, a step per turn.
class Churn : public cThread {
public:
    // Holds its own reference, so the document lives as long as the worker may touch it.
    explicit Churn(CXMLRef doc) : m_doc(std::move(doc)) {}
    std::atomic<bool> stop{false};
    int steps = 0;

protected:
    void Run() override
    {
        while (!stop.load()) {
            for (int i = 0; i < 50; ++i) {
                // While a zone is present, a step removes one child and adds one, so the list
                // keeps its length while its content moves. The key added is 100 numbers ahead of
                // the key removed: step 100 removes k100 and brings back k0.
                m_doc->removeContainer("zone", 1);
                m_doc->removeObject(QStringLiteral("k%1").arg(steps % 200));
                m_doc->InsertContainer(MakeDoc("zone", {{"new", "1"}}));
                m_doc->SetStringValue(QStringLiteral("k%1").arg((steps + 100) % 200), "x");
                ++steps;
            }
            Sleep(0);
        }
    }

private:
    CXMLRef m_doc;
};

TEST(CXMLThreads, WalksSurviveChangesMadeAtTheirYields)
{
    auto doc = MakeDoc("root");
    for (int i = 0; i < 200; ++i)
        doc->SetStringValue(QStringLiteral("k%1").arg(i), QString(50, 'v'));
    for (int i = 0; i < 5000; ++i)
        doc->InsertContainer(MakeDoc("zone", {{"a", "1"}, {"b", "2"}}));

    Churn churn(doc);
    churn.Start();
    QElapsedTimer timer;
    timer.start();
    int walks = 0;
    while (timer.elapsed() < 200) {
        CXML back;
        back.loadFromString(doc->SaveToString());
        // The exact count depends on where the worker cut in, so just a lower bound is checked.
        EXPECT_GT(back.GetContainerCount("zone"), 0);
        EXPECT_NE(doc->Clone(), nullptr);
        doc->GetContainerCount("zone");
        doc->GetContainer("zone", 2500);
        ++walks;
    }
    // The flag must be set before waiting, and the loop must hand on so that the worker can see
    // it. churn is a local object and has to outlive its own run.
    churn.stop = true;
    while (churn.State() != cThread::ThreadState::NotRunning)
        Baton::HandOn();
    EXPECT_GT(walks, 0);
    EXPECT_GT(churn.steps, 0);  // the worker did run inside the walks
}

}  // namespace
