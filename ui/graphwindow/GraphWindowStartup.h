#pragma once
// Puts the graph windows into the program: the factory through which the
// graph model makes a graph's window and Graphs-menu entry
// (GraphViews::Factory). It is made with the prompts the graph windows ask
// through, and with the editors' makers when they exist.

#include "graphs/GraphViews.h"

#include <functional>

class Prompts;

namespace GraphWindowStartup {

class Views : public GraphViews::Factory {
public:
    using EditorMaker = std::function<GraphViews::GraphEditorLink*()>;

    // How the graph editor and the gauge editor are made; `prompts`
    // outlives the windows.
    explicit Views(Prompts& prompts, EditorMaker makeGraphEditor = {}, EditorMaker makeGaugeEditor = {});

    GraphViews::GraphWindowLink* NewGraphWindow() override;
    // Null while no editor is installed: the graph then opens none.
    GraphViews::GraphEditorLink* NewGraphEditor() override;
    GraphViews::GraphEditorLink* NewGaugeEditor() override;
    std::unique_ptr<GraphViews::GraphMenuLink> NewMenuItem(cGraph& graph, const QString& text) override;
    void SortGraphMenu() override;
    void BringToFront() override;

private:
    Prompts& prompts;
    EditorMaker makeGraphEditor;
    EditorMaker makeGaugeEditor;
};

}  // namespace GraphWindowStartup
