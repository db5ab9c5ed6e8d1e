#pragma once
// Puts the gauge editor into the program: the graph model's factory makes
// it for a gauge's edit command (with EditorMaker), and the File menu's
// "New Gauge" opens one for a new gauge.

#include "ui/graphwindow/GraphWindowStartup.h"

class GraphingModule;
struct Services;

namespace GaugeEditorStartup {

// The editors read the keys of `services`, which outlives them.
GraphWindowStartup::Views::EditorMaker EditorMaker(Services& services);
// New gauges belong to `graphs`.
void Install(Services& services, GraphingModule& graphs);

}  // namespace GaugeEditorStartup
