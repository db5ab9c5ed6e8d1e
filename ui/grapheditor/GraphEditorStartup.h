#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (GraphWindowStartup::views().makeGraphEditor), and the New Graph
// command makes one for a new graph.

class GraphingModule;

namespace GraphEditorStartup {

// New graphs belong to `graphs`.
void Install(GraphingModule& graphs);

}  // namespace GraphEditorStartup
