#pragma once
// Fixture of the graph editor tests: the graph model's fixture with the
// program's real windows installed (graph windows, Graphs-menu entries, the
// editor for Edit Graph and New Graph), prompts answered by the test, and
// helpers to see when the preferences file is written and whether a graph
// waits to be drawn. No redraw thread runs: a rebuilt preview shows as the
// graph waiting in the redraw set.

#include "graphs/GraphWorkSets.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/grapheditor/GraphEditorStartup.h"
#include "ui/grapheditor/GraphSetupWindow.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/graphwindow/GraphWindowStartup.h"
#include "ui/graphwindow/cGraphDisplayCanvas.h"
#include "ui/menus/MenuBar1.h"

#include <QApplication>
#include <QFile>
#include <QPointer>

namespace grapheditortest {

using namespace graphtest;
using namespace testsupport;
using namespace GraphSettingsKeys;

class GraphEditorTest : public graphtest::GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        prepareRegistry();
        graphModel.views = &windowViews;
        GraphEditorStartup::Install(bar, services.services, graphModel);
    }

    void TearDown() override
    {
        // Deleting a window deletes its menus, which are top-level widgets
        // too: pick the windows first.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<GraphSetupWindow*>(w) || dynamic_cast<GraphWindow*>(w))
                windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        GraphTest::TearDown();
    }

    // The editor the graph model opens for `graph` (Edit Graph).
    GraphSetupWindow* openEditor(const GraphRef& graph)
    {
        graph->ShowEditWindow();
        return dynamic_cast<GraphSetupWindow*>(graph->MyEditWindow);
    }

    // The preferences file: forget it, then see whether a save wrote it.
    void forgetSave() { QFile::remove(graphModel.state.PrefFolder.NativePath()); }
    bool saved() const { return QFile::exists(graphModel.state.PrefFolder.NativePath()); }

    // The preview: forget a pending drawing, then see whether one was asked.
    void forgetRedraw(const GraphRef& graph) { graphModel.workSets.RemoveGraphEverywhere(*graph); }
    bool redrawAsked(const GraphRef& graph) const { return inRedrawSet(graph); }

    testsupport::FakeServices services;
    // The test's menu bar, which the windows and the graphs' menu entries
    // show; the graph model goes in TearDown, before it.
    MenuBar1 bar;
    // The graph windows' factory, opening graph editors.
    GraphWindowStartup::Views windowViews{bar, services.prompts,
                                          GraphEditorStartup::EditorMaker(services.services, graphModel.state, bar)};
    testsupport::ScriptedPrompts& prompts = services.prompts;
};

}  // namespace grapheditortest
