#pragma once
// Fixture of the graph editor's Layout and Zones page tests: one saved graph
// ("Temps") in the preferences, its editor open on it, the prompts scripted,
// and three ways to see what a change did: the graph's settings in memory,
// whether the preview was asked for (the graph in the redraw set; no redraw
// thread runs, so the request stays there) and whether the preferences file
// was written (it is removed before each change).

#include "ui/grapheditor/GraphSetupWindow.h"

#include "core/ProgramState.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/EditorSaveTimer.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace grapheditortest {

using namespace graphtest;

// The text a number is stored as (the settings' fixed pattern: 30 is
// "30.", 0 is ".").
inline QString storedNumber(double value)
{
    CXML scratch;
    scratch.SetDoubleValue(QStringLiteral("n"), value);
    return scratch.GetStringValue(QStringLiteral("n"));
}

class GraphSetupPageTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        Globals::fontList = {QStringLiteral("Helvetica"), QStringLiteral("Courier"), QStringLiteral("Times")};
        prepareRegistry();
        graph = addGraph(QStringLiteral("Temps"), 1001);
    }

    void TearDown() override
    {
        // Deleted, not closed: closing saves and sends the graph list,
        // which these tests do not look at.
        delete editor.data();
        graph.reset();
        GraphTest::TearDown();
    }

    // Opens the editor on the graph (as the graph's ShowEditWindow does) on
    // `page`, then forgets what the filling asked for.
    GraphSetupWindow& open(int page = 0)
    {
        editor = new GraphSetupWindow;
        graph->MyEditWindow = editor;
        editor->SetupForGraph(*graph);
        editor->TabPanel1()->setCurrentIndex(page);
        QApplication::processEvents();
        settle();
        return *editor;
    }

    // Forgets the preview requests and the saved file so far.
    void settle()
    {
        GraphWorkSets::RedrawNeededDictionary->remove(RedrawItem(graph));
        QFile::remove(prefsPath());
    }
    bool rebuilt() const { return inRedrawSet(graph); }
    bool saved() const { return QFile::exists(prefsPath()); }
    QString prefsPath() const { return dir.filePath(QStringLiteral("Preferences")); }

    // The graph's settings as the preferences file holds them; null when
    // the file or the graph is not there.
    CXMLRef savedSettings() const
    {
        auto root = std::make_shared<CXML>();
        if (root->loadFromFile(FolderItem(prefsPath())) != CXMLLoadResult::Read)
            return nullptr;
        const CXMLRef graphs = root->GetContainer(kSavedGraphs, 1);
        for (qint64 i = 1; graphs && i <= graphs->GetContainerCount(kGraphNode); ++i) {
            const CXMLRef doc = graphs->GetContainer(kGraphNode, i);
            if (doc->GetStringValue(kName) == graph->Name)
                return doc;
        }
        return nullptr;
    }

    CXML& settings() { return *graph->MyXML; }

    testsupport::ScriptedPrompts prompts;
    GraphRef graph;
    QPointer<GraphSetupWindow> editor;
};

}  // namespace grapheditortest
