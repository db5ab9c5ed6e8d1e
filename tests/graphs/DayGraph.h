#pragma once
// A realistic day graph drawn the way the program draws it: eight units of
// the store with a day of records each, one graph of kind "graph" whose
// series are bound to them and drawn through their own layers (three room
// temperatures on the primary axis, outside and attic temperatures on the
// secondary axis, and the lanes: hall motion, the porch light and the
// furnace's heating state). The sample pictures and the line graph
// benchmarks share it.

#include "core/CXML.h"
#include "graphs/GraphSettingsKeys.h"
#include "graphs/cGraph.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/DateValue.h"
#include "store/cDatabase.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace daygraph {

constexpr int kSeries = 8;
constexpr int kDaySeconds = 86400;

struct SeriesSpec {
    const char* name;
    const char* plotType;
    int scale;
    int lane;
    CXML::Color colour;
};

inline const SeriesSpec kSpecs[kSeries] = {
    {"Living room", "smooth", 0, 0, 0xD03030},
    {"Bedroom", "smooth", 0, 0, 0x8040C0},
    {"Kitchen", "smooth", 0, 0, 0xE08020},
    {"Outside", "smooth", 1, 0, 0x3060D0},
    {"Attic", "smooth", 1, 0, 0x20A0A0},
    {"Hall motion", "MotionLogic", 2, 0, 0x30A030},
    {"Porch light", "binaryFilledWhenOn", 2, 1, 0xE0B000},
    {"Furnace", "hvacPlot", 2, 2, 0xC02020},
};

// A hash of the second, for sensor noise and motion that look random but
// are the same every run.
inline double noise(int series, int second)
{
    std::uint32_t h = std::uint32_t(second) * 2654435761u + std::uint32_t(series) * 40503u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return double(h % 10000) / 10000.0;
}

// The value of series `k` at `second` of the day.
inline double value(int k, int second)
{
    const double hour = second / 3600.0;
    const double day = 2 * M_PI * hour / 24;
    // The furnace heats in cycles through the cold hours; the rooms follow.
    const bool heating = (hour < 7 || hour > 21) && std::fmod(hour, 1.0) < 0.35;
    switch (k) {
    case 0:
        return 69 + 2.5 * std::sin(day - 2) + (heating ? 0.8 : 0) + 0.3 * noise(k, second);
    case 1:
        return 66 + 2 * std::sin(day - 2.4) + 0.3 * noise(k, second);
    case 2:
        return 70 + 3 * std::sin(day - 1.6) + (hour > 17.5 && hour < 19 ? 4 : 0) + 0.4 * noise(k, second);
    case 3:
        return 42 + 14 * std::sin(day - 2.2) + 0.5 * noise(k, second);
    case 4:
        return 55 + 30 * std::sin(day - 2.0) + 0.5 * noise(k, second);
    case 5: {
        // Someone passes now and then in the day, rarely at night.
        const int minute = second / 60;
        const double chance = hour > 6.5 && hour < 23 ? 0.12 : 0.01;
        return noise(k, minute) < chance ? 1 : 0;
    }
    case 6:
        return (hour >= 18 && hour < 23.5) || (hour >= 5.5 && hour < 7) ? 1 : 0;
    default:
        return heating ? 1 : 0;
    }
}

// Sets up the graph's document for the day starting at `dayStart` and its
// eight series bound to `units` (one per entry of the series table, in order). Every series
// keeps its mouse-over data when `pointData` is set.
inline void bindGraph(cGraph& graph, const std::vector<std::shared_ptr<cDatabase>>& units, const DateValue& dayStart,
                      bool pointData)
{
    using namespace GraphSettingsKeys;
    if (!graph.MyXML) {
        graph.MyXML = std::make_shared<CXML>();
        graph.MyXML->Name = kGraphNode;
    }
    CXML& xml = *graph.MyXML;
    graph.Name = QStringLiteral("House");
    xml.SetStringValue(kName, graph.Name);
    xml.SetStringValue(kTitle, QStringLiteral("House"));
    xml.SetStringValue(kReportType, kHistorical);
    xml.SetDate(kStartDate, dayStart);
    xml.SetDate(kEndDate, DateValue(dayStart.TotalSeconds() + kDaySeconds - 1));
    xml.SetStringValue(kSuffix, QStringLiteral("°F"));
    xml.SetStringValue(kSuffix2, QStringLiteral("°F outside"));
    for (size_t k = 0; k < units.size() && k < size_t(kSeries); ++k) {
        auto series = std::make_shared<cSavedQuery>();
        series->SetupForNew(units[k]);
        xml.InsertContainer(series->MyXML);
        const SeriesSpec& spec = kSpecs[k];
        series->SetPlotType(QString::fromLatin1(spec.plotType));
        series->SetScaleIndex(spec.scale);
        series->SetDiscreteIndex(spec.lane);
        series->SetColor(spec.colour);
        series->SetDisplayName(QString::fromUtf8(spec.name));
        series->setMouseData(pointData);
        graph.MyQueries.push_back(series);
    }
}

// A day of series `k`'s records, one every `step` seconds, in the unit data
// file's form (big-endian date and value), for units written directly.
inline QByteArray recordBytes(int k, const DateValue& dayStart, int step)
{
    const int count = (kDaySeconds + step - 1) / step;
    QByteArray bytes(qsizetype(count) * 16, '\0');
    for (int i = 0; i < count; ++i) {
        qToBigEndian(dayStart.TotalSeconds() + double(i) * step, bytes.data() + qsizetype(i) * 16);
        qToBigEndian(value(k, i * step), bytes.data() + qsizetype(i) * 16 + 8);
    }
    return bytes;
}

// Appends a day of records, one every `step` seconds, to `unit` as series
// `k`.
inline void fillUnit(cDatabase& unit, int k, const DateValue& dayStart, int step)
{
    const double start = dayStart.TotalSeconds();
    for (int s = 0; s < kDaySeconds; s += step)
        unit.AppendDatapoint(start + s, value(k, s), true);
    unit.Flush();
}

}  // namespace daygraph
