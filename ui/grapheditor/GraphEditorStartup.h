#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (GraphWindowStartup::views().makeGraphEditor), and the New Graph
// command makes one for a new graph.

struct Services;

namespace GraphEditorStartup {

// The editors read the keys of `services`, which outlives them.
void Install(Services& services);

}  // namespace GraphEditorStartup
