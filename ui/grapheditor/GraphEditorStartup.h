#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (GraphWindowStartup::views().makeGraphEditor), and the New Graph
// command makes one for a new graph.

namespace GraphEditorStartup {

void Install();

}  // namespace GraphEditorStartup
