#pragma once
// The zones the editors' add buttons append to a graph's or gauge's
// settings document: a plain zone, a mark, and the two ready-made temperature sets
// of eleven adjoining zones from cold (white) to hot (red). Each zone is a
// new "zone" element appended after all existing children; nothing already
// there is changed, merged or tested for overlap. Nothing is saved: the
// zones reach the preferences file with its next save.

#include "core/CXML.h"

#include <vector>

namespace ui {

enum class TemperatureScale { Fahrenheit, Celsius };

// The plain zone's colour (red 68, green 85, blue 255), which is also what
// a zone without a colour of its own shows.
inline constexpr CXML::Color kPlainZoneColour = 0x4455FF;

struct ZoneTemplate {
    CXML::Color colour;
    double start;
    double end;
};

// The eleven zones of a temperature set, in the order they are appended.
const std::vector<ZoneTemplate>& TemperatureZones(TemperatureScale scale);

// Appends one zone: "zoneColor", "zoneStart", "zoneEnd" and "zoneOpacity"
// (100), written in that order. Returns the new element.
CXMLRef AppendZone(CXML& graph, const ZoneTemplate& zone);

// The plain zone of the "+" buttons: red 68, green 85, blue 255, 0 to 100.
CXMLRef AppendPlainZone(CXML& graph);

// The mark of the graph editor's special menu: a line drawn at its start
// (50); the end (0) is not used. "zoneMark", "zoneColor" (the plain zone's),
// "zoneStart", "zoneEnd" and "zoneOpacity" (100), written in that order.
CXMLRef AppendMark(CXML& graph);

// Appends the set's eleven zones, yielding to the other threads after each
// (a redraw may draw part of the set; the caller's redraw request follows).
void AppendTemperatureZones(CXML& graph, TemperatureScale scale);

}  // namespace ui
