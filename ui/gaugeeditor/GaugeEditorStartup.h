#pragma once
// Puts the gauge editor into the program: the graph model's factory makes
// it for a gauge's edit command, and the File menu's "New Gauge" opens one
// for a new gauge.

class GraphingModule;

namespace GaugeEditorStartup {

// New gauges belong to `graphs`.
void Install(GraphingModule& graphs);

}  // namespace GaugeEditorStartup
