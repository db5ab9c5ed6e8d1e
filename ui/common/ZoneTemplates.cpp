/*
 * Builds "zone" elements and appends them to a settings document. A temperature set is made by
 * pairing one colour column with twelve bounds, where each inner bound ends one zone and starts
 * the next. The public append functions all come down to the local appendZone, which writes the
 * mark flag only when asked. Both sets are built once, on first use, and then shared for reading.
 */
#include "ui/common/ZoneTemplates.h"

#include "graphs/GraphSettingsKeys.h"
#include "platform/Baton.h"

#include <memory>

namespace ui {

namespace {

// One colour column for both sets. The last colour's top byte (0xF0) is
// not stored by a colour value, so that zone reads back as 209, 73, 73.
constexpr CXML::Color kColours[11] = {0xFFFFFF, 0xCCFFFF, 0x99FFFF, 0x66CCFF, 0x54A9FF,  0xCCFF99,
                                      0xFFFF99, 0xFFCC66, 0xFF9966, 0xCC6666, 0xF0D14949};
constexpr double kFahrenheitBounds[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
// These are round steps of their own, not conversions of the row above: 20 there stands beside -5
// here, though 20 degrees Fahrenheit is nearer -7 Celsius.
constexpr double kCelsiusBounds[12] = {-20, -12, -5, 0, 5, 10, 15, 21, 26, 32, 38, 44};

std::vector<ZoneTemplate> makeSet(const double (&bounds)[12])
{
    std::vector<ZoneTemplate> set;
    set.reserve(11);
    // Zone i runs from bound i to bound i + 1, so i = 3 in Celsius gives 0 to 5.
    for (int i = 0; i < 11; ++i)
        set.push_back(ZoneTemplate{kColours[i], bounds[i], bounds[i + 1]});
    return set;
}

// A mark's flag comes first among its keys.
CXMLRef appendZone(CXML& graph, const ZoneTemplate& zone, bool mark)
{
    auto element = std::make_shared<CXML>();
    element->Name = GraphSettingsKeys::kZoneNode;
    if (mark)
        element->SetBooleanValue(GraphSettingsKeys::kZoneMark, true);
    element->SetColorValue(GraphSettingsKeys::kZoneColor, zone.colour);
    element->SetDoubleValue(GraphSettingsKeys::kZoneStart, zone.start);
    element->SetDoubleValue(GraphSettingsKeys::kZoneEnd, zone.end);
    element->SetIntegervalue(GraphSettingsKeys::kZoneOpacity, 100);
    graph.InsertContainer(element);
    return element;
}

}  // namespace

const std::vector<ZoneTemplate>& TemperatureZones(TemperatureScale scale)
{
    // Local statics, so the returned reference stays valid until the program ends.
    static const std::vector<ZoneTemplate> fahrenheit = makeSet(kFahrenheitBounds);
    static const std::vector<ZoneTemplate> celsius = makeSet(kCelsiusBounds);
    return scale == TemperatureScale::Fahrenheit ? fahrenheit : celsius;
}

CXMLRef AppendZone(CXML& graph, const ZoneTemplate& zone)
{
    return appendZone(graph, zone, false);
}

CXMLRef AppendPlainZone(CXML& graph)
{
    return AppendZone(graph, ZoneTemplate{kPlainZoneColour, 0, 100});
}

CXMLRef AppendMark(CXML& graph)
{
    return appendZone(graph, ZoneTemplate{kPlainZoneColour, 50, 0}, true);
}

void AppendTemperatureZones(CXML& graph, TemperatureScale scale)
{
    for (const ZoneTemplate& zone : TemperatureZones(scale)) {
        AppendZone(graph, zone);
        YieldToNextThread();
    }
}

}  // namespace ui
