#pragma once
// Puts the gauge editor into the program: the graph model's factory makes
// it for a gauge's edit command, and the File menu's "New Gauge" opens one
// for a new gauge.

struct Services;

namespace GaugeEditorStartup {

// The editors read the keys of `services`, which outlives them.
void Install(Services& services);

}  // namespace GaugeEditorStartup
