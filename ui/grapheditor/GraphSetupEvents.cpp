// The editor's window events and menu commands.
#include "ui/grapheditor/GraphSetupWindow.h"

#include "graphs/GraphViews.h"
#include "graphs/QSGraphRequests.h"
#include "graphs/cGraph.h"
#include "platform/Services.h"
#include "ui/common/EditorSaveTimer.h"
#include "ui/common/MenuModel.h"
#include "ui/graphwindow/GraphCommands.h"

#include <QTabWidget>

// Handles the editor window's menu commands, its closing and its title timer. Commands that act on
// the graph do nothing once it is missing or deleted, while the view commands only switch pages.
// Closing unbinds the graph from the window, settles both delayed timers, then saves.
void GraphSetupWindow::Event_Activate()
{
    ViewTab1MenuItem().setTitle(QStringLiteral("Show Layout Tab"));
    ViewTab2Menuitem().setTitle(QStringLiteral("Show Units Tab"));
    ViewTab3Menuitem().setTitle(QStringLiteral("Show Zones Tab"));
}

bool GraphSetupWindow::Event_CancelClose(bool quitting)
{
    // Cleared only while it still points here, so a graph bound to another editor keeps that link.
    if (m_graph && m_graph->MyEditWindow == this)
        m_graph->MyEditWindow = nullptr;
    if (quitting) {
        // The shut-down saves the preferences, with every edit already in
        // the graph's settings document.
        SaveReorderTimer()->stop();
        TitleUpdateTimer()->stop();
        return false;
    }
    // Edits whose timers are still armed are applied now: the last letters
    // typed reach the Graphs menu and the file, and a dropped row its place.
    if (m_graph && !m_graph->isDeleted()) {
        SaveReorderTimer()->flush();
        TitleUpdateTimer()->flush();
    } else {
        // Stopped, not flushed: with no graph bound, SaveReorder would throw.
        SaveReorderTimer()->stop();
        TitleUpdateTimer()->stop();
    }
    // Needed even with no timer armed: the time frame, height, width and add-unit handlers refresh
    // the preview without saving.
    ui::SaveEditorChange(mState);
    // Set before a new graph's name is asked, so a cancelled name prompt still sends the list.
    if (m_graphs)
        QSSupport::SendGraphListToTarget(*m_graphs, 0);
    return false;
}

void GraphSetupWindow::Event_Close() {}

void GraphSetupWindow::Event_EnableMenuItems()
{
    RenameMenuitem().setEnabled(true);
    ViewTab1MenuItem().setEnabled(true);
    ViewTab2Menuitem().setEnabled(true);
    ViewTab3Menuitem().setEnabled(true);
}

bool GraphSetupWindow::_CloseMenuitem_Action()
{
    close();
    return true;
}

bool GraphSetupWindow::_duplicateMenuitem_Action()
{
    // The window shares ownership, so a deleted graph stays non-null here and needs the second
    // test.
    if (m_graph && !m_graph->isDeleted())
        m_graph->Duplicate();
    return true;
}

bool GraphSetupWindow::_FileSave_Action()
{
    if (m_graph && !m_graph->isDeleted())
        GraphCommands::SaveLastPictureAs(mServices.prompts, this, *m_graph);
    return true;
}

bool GraphSetupWindow::_RenameMenuitem_Action()
{
    if (m_graph && !m_graph->isDeleted())
        GraphCommands::RenameGraph(mServices.prompts, this, *m_graph, mBar);
    return true;
}

bool GraphSetupWindow::_ViewTab1MenuItem_Action()
{
    TabPanel1()->setCurrentIndex(0);
    return true;
}

bool GraphSetupWindow::_ViewTab2Menuitem_Action()
{
    TabPanel1()->setCurrentIndex(1);
    return true;
}

bool GraphSetupWindow::_ViewTab3Menuitem_Action()
{
    TabPanel1()->setCurrentIndex(2);
    return true;
}

// Armed by the title, axis unit and legend name edits, so one pause in typing brings one rebuild
// and one save.
void GraphSetupWindow::TitleUpdateTimer_Action()
{
    cGraph& graph = EditedGraph();
    if (graph.MyMenuitem)
        graph.MyMenuitem->SetText(graph.menuText(graph.Name));
    UpdateDisplay();
    ui::SaveEditorChange(mState);
}
