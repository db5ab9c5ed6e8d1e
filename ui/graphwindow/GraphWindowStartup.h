#pragma once
// Puts the graph windows into the program: the factory through which the
// graph model makes a graph's window and Graphs-menu entry
// (GraphViews::Factory). It is made with the prompts the graph windows ask
// through, and with the editors' makers when they exist.

#include "graphs/GraphViews.h"

#include <functional>

class MenuBar1;
class Prompts;

namespace GraphWindowStartup {

class Views : public GraphViews::Factory {
public:
    using EditorMaker = std::function<GraphViews::GraphEditorLink*()>;

    // The windows and the Graphs menu's entries show `bar`, and the windows
    // ask through `prompts`; both outlive them. The graph editor and the
    // gauge editor are made by the makers.
    Views(MenuBar1& bar, Prompts& prompts, EditorMaker makeGraphEditor = {}, EditorMaker makeGaugeEditor = {});

    GraphViews::GraphWindowLink* NewGraphWindow() override;
    // Null while no editor is installed: the graph then opens none.
    GraphViews::GraphEditorLink* NewGraphEditor() override;
    GraphViews::GraphEditorLink* NewGaugeEditor() override;
    std::unique_ptr<GraphViews::GraphMenuLink> NewMenuItem(cGraph& graph, const QString& text) override;
    void SortGraphMenu() override;
    void BringToFront() override;

private:
    MenuBar1& mBar;
    Prompts& prompts;
    EditorMaker makeGraphEditor;
    EditorMaker makeGaugeEditor;
};

}  // namespace GraphWindowStartup
