#pragma once
// Puts the gauge editor into the program: the graph model's factory makes
// it for a gauge's edit command (with EditorMaker), and the File menu's
// "New Gauge" opens one for a new gauge.

#include "ui/graphwindow/GraphWindowStartup.h"

class GraphingModule;
class IndexSupport;
class MenuBar1;
class ProgramState;
struct Services;

namespace GaugeEditorStartup {

// The editors read the keys of `services` and the fonts of `state`, which
// outlive them. Their "+" menus offer the units of `catalogue`; they show
// `bar`, which outlives them too.
GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services, const ProgramState& state,
                                                   IndexSupport& catalogue, MenuBar1& bar);
// The command of `bar`; the new gauge's "+" menu offers the units of
// `catalogue`. New gauges belong to `graphs`.
void Install(MenuBar1& bar, Services& services, IndexSupport& catalogue, GraphingModule& graphs);

}  // namespace GaugeEditorStartup
