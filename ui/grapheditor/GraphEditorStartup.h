#pragma once
// Puts the graph editor into the program: the graph model opens it for a
// graph (the graph windows' factory, made with EditorMaker), and the New
// Graph command makes one for a new graph.

#include "ui/graphwindow/GraphWindowStartup.h"

class GraphingModule;
class MenuBar1;
class ProgramState;
struct Services;

namespace GraphEditorStartup {

// The editors read the keys of `services` and the fonts of `state`, and show
// `bar`; all outlive them.
GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state, MenuBar1& bar);
// The command of `bar`; new graphs belong to `graphs`.
void Install(MenuBar1& bar, Services& services, GraphingModule& graphs);

}  // namespace GraphEditorStartup
