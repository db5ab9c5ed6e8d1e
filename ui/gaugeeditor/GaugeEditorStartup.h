#pragma once
// Puts the gauge editor into the program: the graph model's factory makes
// it for a gauge's edit command, and the File menu's "New Gauge" opens one
// for a new gauge.

class GraphingModule;
class IndexSupport;
struct Services;

namespace GaugeEditorStartup {

// The editors read the keys of `services`, which outlives them.
// Their "+" menus offer the units of `catalogue`. New gauges belong to
// `graphs`.
void Install(Services& services, IndexSupport& catalogue, GraphingModule& graphs);

}  // namespace GaugeEditorStartup
