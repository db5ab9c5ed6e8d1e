#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (GraphWindowStartup::views().makeGraphEditor), and the New Graph
// command makes one for a new graph.

class GraphingModule;
struct Services;

namespace GraphEditorStartup {

// The editors read the keys of `services`, which outlives them.
// New graphs belong to `graphs`.
void Install(Services& services, GraphingModule& graphs);

}  // namespace GraphEditorStartup
