// Closing the editor with the host connected: the preferences are saved and
// the host gets the list of graphs (so a new or renamed graph reaches it);
// at quit the editor leaves both to the shut-down.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "app/CompositionRoot.h"
#include "hostlink/QuenstarLink.h"
#include "tests/support/QuitPath.h"
#include "ui/menus/AppMenuCommands.h"
#include "ui/menus/MenuBar1.h"

#include "hostlink/cTargetCommand.h"
#include "tests/support/FakeHost.h"
#include <QPointer>

namespace grapheditortest {
namespace {

// Joins a real link to a fake host over a local socket, so the tests count what truly arrives
// there and not what was meant to be sent.
class GraphEditorCloseTest : public GraphEditorTest {
protected:
    void SetUp() override
    {
        GraphEditorTest::SetUp();
        link.ConnectToProgram();
        log.listen();
        catalogue.setGraphRegistry(&*registryLink);
        // The graph model sends through this function, which holds a pointer to the fixture; the
        // link must therefore last as long as the model may send.
        graphModel.sendToHost = [this](cTargetCommand& packet) { link.QSSendCommand(packet); };
        link.timings = {200, 150};
        graphModel.state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        // The port is the one the fake host listens on. Address and port go into the preferences
        // before the start, because the link is given them in no other way here.
        graphModel.state.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        link.QuenStartTarget();
        // The tests wait for a ready link because some expect that nothing is sent. Over a link
        // that is not up, that would hold for the wrong reason.
        ASSERT_TRUE(waitUntil([this] {
            return link.QuenstarSocket && link.QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady;
        }));
    }

    void TearDown() override
    {
        // The link stops first, while the base's objects that it works with still exist.
        link.QuenStopTarget();
        GraphEditorTest::TearDown();
        spinEventLoop(20);
    }

    int graphLists() { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGls")); }

    FakeHost host;
    // Declared after the host, so it is destroyed before it.
    QuenstarLink link{catalogue};
};

TEST_F(GraphEditorCloseTest, ClosingSavesAndSendsTheGraphListWithTheNewName)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 31);
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    prompts.answerName(QStringLiteral("Scullery"));
    editor->_RenameMenuitem_Action();
    spinEventLoop(100);
    EXPECT_EQ(graphLists(), 0) << "a rename alone sends nothing";
    // Drops any save made by the rename, so that saved() below speaks of the close.
    forgetSave();

    EXPECT_TRUE(editor->_CloseMenuitem_Action());
    EXPECT_TRUE(saved());
    // The packet travels over a socket, so its arrival is waited for.
    ASSERT_TRUE(waitUntil([&] { return graphLists() == 1; }));
    const auto list = host.Last(QStringLiteral("Grph"), QStringLiteral("SGls"));
    const TargetCommandData data = list->GetData();
    const auto* doc = std::get_if<CXMLRef>(&data);
    // Checks two things: that the packet carries a document at all, and that the document is not
    // null.
    ASSERT_TRUE(doc && *doc);
    ASSERT_EQ((*doc)->GetContainerCount(QStringLiteral("graph")), 1);
    EXPECT_EQ((*doc)->GetContainer(QStringLiteral("graph"), 1)->GetStringValue(QStringLiteral("Name")),
              QStringLiteral("Scullery"));
    EXPECT_EQ(graph->MyEditWindow, nullptr);
}

TEST_F(GraphEditorCloseTest, AtQuitTheEditorLeavesSavingAndSendingToTheShutDown)
{
    const GraphRef graph = addGraph(QStringLiteral("Loft"), 32);
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    // An edit whose timer is still armed.
    editor->TitleUpdateTimer()->arm();
    forgetSave();
    // True tells the editor that the program is quitting. The result answers whether to cancel the
    // close, so false lets it go on.
    EXPECT_FALSE(editor->Event_CancelClose(true)) << "never refuses to close";
    EXPECT_EQ(graph->MyEditWindow, nullptr);
    EXPECT_FALSE(editor->TitleUpdateTimer()->armed());
    // Longer than the timer's 250 ms, so a timer left running would have fired and saved by now.
    spinEventLoop(300);
    EXPECT_FALSE(saved());
    EXPECT_EQ(graphLists(), 0);
}

// The same through the program's own quit: the editor's close is told it
// is a quit (the program's quitting state, set before any window closes).
TEST_F(GraphEditorCloseTest, TheQuitCommandClosesTheEditorAsAQuit)
{
    const GraphRef graph = addGraph(QStringLiteral("Cellar"), 33);
    GraphSetupWindow* editor = openEditor(graph);
    ASSERT_NE(editor, nullptr);
    // The quit may delete the editor, and a QPointer then becomes null, where the plain pointer
    // would dangle. Both outcomes, gone or merely hidden, are accepted.
    QPointer<GraphSetupWindow> watch(editor);
    editor->TitleUpdateTimer()->arm();
    forgetSave();
    bar.links.quit = [] { CompositionRoot::RequestQuit(); };
    AppMenuCommands::Install(bar, catalogue, prompts);
    EXPECT_TRUE(testsupport::runProgramLoop([this] { bar.dispatch(QStringLiteral("FileQuit")); }));
    EXPECT_TRUE(!watch || !watch->isVisible());
    EXPECT_EQ(graph->MyEditWindow, nullptr);
    testsupport::endQuit();
    spinEventLoop(300);
    EXPECT_FALSE(saved());
    EXPECT_EQ(graphLists(), 0);
}

}  // namespace
}  // namespace grapheditortest
