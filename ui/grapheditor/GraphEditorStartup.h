#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (the graph windows' factory, made with EditorMaker), and the New
// Graph command makes one for a new graph.

#include "ui/graphwindow/GraphWindowStartup.h"

class GraphingModule;
struct Services;

namespace GraphEditorStartup {

// The editors read the keys of `services`, which outlives them.
GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services);
// New graphs belong to `graphs`.
void Install(Services& services, GraphingModule& graphs);

}  // namespace GraphEditorStartup
