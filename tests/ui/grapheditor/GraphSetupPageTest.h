#pragma once
// Fixture of the graph editor's Layout and Zones page tests: the editor
// tests' fixture with one saved graph ("Temps") whose editor a test opens
// on one page, what the filling asked for forgotten; the graph's settings as
// the preferences file holds them; and its Graphs-menu entry's text.

#include "tests/ui/grapheditor/GraphEditorTestSupport.h"

#include "core/ProgramState.h"
#include "ui/common/MenuModel.h"
#include "ui/graphwindow/cGraphMenuitem.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace grapheditortest {

// The text a number is stored as (the settings' fixed pattern: 30 is
// "30.", 0 is ".").
inline QString storedNumber(double value)
{
    CXML scratch;
    scratch.SetDoubleValue(QStringLiteral("n"), value);
    return scratch.GetStringValue(QStringLiteral("n"));
}

class GraphSetupPageTest : public GraphEditorTest {
protected:
    void SetUp() override
    {
        GraphEditorTest::SetUp();
        graphModel.state.fontList = {QStringLiteral("Helvetica"), QStringLiteral("Courier"), QStringLiteral("Times")};
        graph = addGraph(QStringLiteral("Temps"), 1001);
    }

    void TearDown() override
    {
        graph.reset();
        GraphEditorTest::TearDown();
    }

    // Opens the graph's editor (Edit Graph) on `page`, then forgets what the
    // filling asked for.
    GraphSetupWindow& open(int page = 0)
    {
        editor = openEditor(graph);
        if (!editor)
            throw std::logic_error("the graph opened no editor");
        editor->TabPanel1()->setCurrentIndex(page);
        QApplication::processEvents();
        settle();
        return *editor;
    }

    // Forgets the preview requests and the saved file so far.
    void settle()
    {
        forgetRedraw(graph);
        forgetSave();
    }
    bool rebuilt() const { return redrawAsked(graph); }

    // The graph's settings as the preferences file holds them; null when
    // the file or the graph is not there.
    CXMLRef savedSettings() const
    {
        auto root = std::make_shared<CXML>();
        if (root->loadFromFile(graphModel.state.PrefFolder) != CXMLLoadResult::Read)
            return nullptr;
        const CXMLRef graphs = root->GetContainer(kSavedGraphs, 1);
        for (qint64 i = 1; graphs && i <= graphs->GetContainerCount(kGraphNode); ++i) {
            const CXMLRef doc = graphs->GetContainer(kGraphNode, i);
            if (doc->GetStringValue(kName) == graph->Name)
                return doc;
        }
        return nullptr;
    }

    QString menuEntryText() const
    {
        const auto* entry = dynamic_cast<const cGraphMenuitem*>(graph->MyMenuitem.get());
        return entry && entry->item() ? entry->item()->displayTitle() : QString();
    }

    CXML& settings() { return *graph->MyXML; }

    GraphRef graph;
    QPointer<GraphSetupWindow> editor;
};

}  // namespace grapheditortest
