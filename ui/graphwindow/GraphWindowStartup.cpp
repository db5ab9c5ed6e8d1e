/*
 * Answers the graph model's requests for views with concrete windows, editors and menu entries,
 * handing the menu bar and prompts received at construction on to the window and entry it builds.
 * Editors come from the two makers, and an empty maker gives null instead of an editor.
 */
#include "ui/graphwindow/GraphWindowStartup.h"

#include "ui/common/WindowFront.h"
#include "ui/graphwindow/GraphWindow.h"
#include "ui/graphwindow/cGraphMenuitem.h"
#include "ui/menus/GlobalsWindows.h"

#include <QApplication>
#include <QWidget>

namespace GraphWindowStartup {

Views::Views(MenuBar1& bar, Prompts& prompts, EditorMaker makeGraphEditor, EditorMaker makeGaugeEditor)
    : mBar(bar), prompts(prompts), makeGraphEditor(std::move(makeGraphEditor)),
      makeGaugeEditor(std::move(makeGaugeEditor))
{}

GraphViews::GraphWindowLink* Views::NewGraphWindow()
{
    return new GraphWindow(mBar, prompts);
}

GraphViews::GraphEditorLink* Views::NewGraphEditor()
{
    return makeGraphEditor ? makeGraphEditor() : nullptr;
}

GraphViews::GraphEditorLink* Views::NewGaugeEditor()
{
    return makeGaugeEditor ? makeGaugeEditor() : nullptr;
}

std::unique_ptr<GraphViews::GraphMenuLink> Views::NewMenuItem(cGraph& graph, const QString& text)
{
    return std::make_unique<cGraphMenuitem>(graph, text, mBar);
}

void Views::SortGraphMenu()
{
    Globals::SortGraphMenu(mBar);
}

void Views::BringToFront()
{
    // With no active window, the first visible top-level widget stands in. Qt promises no order
    // for that list, so which window comes forward is then not fixed.
    QWidget* front = QApplication::activeWindow();
    if (!front) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) {
                front = window;
                break;
            }
    }
    if (front) {
        ui::BringToFront(front);
    }
}

}  // namespace GraphWindowStartup
