/*
 * Builds one-day line graphs from a cGraph, its settings element and scripted series. makeGraph
 * sets the name and date range, addSeries then appends series to MyQueries, and addZone inserts
 * zones into the settings. A series copies its fixed points into DateCache and ValueCache in
 * RunQuery, and DrawChart plots whatever those caches hold, so a query has to come before the
 * drawing. Counters and fail switches on the series let a test see how often a step ran or make it
 * throw.
 */
#pragma once
// Line graphs built in memory: a graph with its settings and series whose
// loading and drawing are stand-ins, so the renderer's own steps (sizes,
// axes, lanes, zones, legend, locks, point data) can be checked alone.

#include "chart/ChartTypes.h"
#include "chart/LineLayer.h"
#include "chart/XYChart.h"
#include "core/CXML.h"
#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/series/SavedQueryKeys.h"
#include "graphs/series/cSavedQuery.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace linegraphtest {

// A series whose load gives fixed points and whose drawing is one plain
// line layer on the axis its scale index names.
class FakeSeries : public cSavedQuery {
public:
    FakeSeries(const QString& unit, std::vector<std::pair<double, double>> points)
        : unit(unit), points(std::move(points))
    {
        MyXML = std::make_shared<CXML>();
        MyXML->Name = SavedQueryKeys::kElementName;
        MyXML->SetStringValue(SavedQueryKeys::kColor, QStringLiteral("255, 0, 0"));
    }

    QString unit;
    std::vector<std::pair<double, double>> points;
    // Set a switch before the call to make that step throw. The matching counter goes up first, so
    // failed attempts are counted too.
    bool failQuery = false;
    bool failDraw = false;
    int queries = 0;
    int draws = 0;
    // Whether the drawing held the series' data lock.
    bool drawnLocked = false;

    QString getUnitName() override { return unit; }
    void RunQuery(const QString&, std::optional<double>, std::optional<double>) override
    {
        ++queries;
        if (failQuery)
            throw std::runtime_error("store unreadable");
        // Clearing first makes a repeated query replace the points instead of doubling them. A
        // query that throws above leaves the caches as they were.
        DateCache.clear();
        ValueCache.clear();
        for (const auto& [date, value] : points) {
            DateCache.push_back(date);
            ValueCache.push_back(value);
        }
    }
    chart::Layer* DrawChart(chart::XYChart* chart, std::optional<double>, std::optional<double>,
                            chart::Axis* yAxis) override
    {
        ++draws;
        // Zero permits means the semaphore is taken at this moment. This is noted before failDraw
        // can throw, so it can be read after a failed draw as well.
        drawnLocked = DataAccessSemaphore->Permits() == 0;
        if (failDraw)
            throw std::runtime_error("layer refused");
        std::vector<double> x, y;
        for (size_t i = 0; i < DateCache.size(); ++i) {
            x.push_back(DateCache[i] + chart::kChartTimeOffset1904);
            y.push_back(ValueCache[i]);
        }
        chart::LineLayer* layer = chart->addLineLayer(y, int(GetColorInteger()));
        layer->setXData(x);
        // An axis handed in wins over the scale index. Without one, index 1 selects the secondary
        // y axis and other values leave the layer on its default axis.
        if (yAxis)
            layer->setUseYAxis(yAxis);
        else if (GetScaleIndex() == 1)
            layer->setUseYAxis2(true);
        myLayer = layer;
        includeInLegend = true;
        return layer;
    }
};

inline void usePreferences(ProgramState& state, bool retina)
{
    state.PrefRoot = std::make_shared<CXML>();
    state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), retina);
}

inline DateValue dayStart()
{
    return DateValue(2026, 3, 10, 0, 0, 0);
}
// A point `hours` into the day.
inline double at(double hours)
{
    return dayStart().TotalSeconds() + hours * 3600;
}

// A graph of kind "graph" of `graphs` for one fixed day.
inline std::shared_ptr<cGraph> makeGraph(GraphingModule& graphs, const QString& name = QStringLiteral("Climate"))
{
    auto graph = std::make_shared<cGraph>(graphs);
    graph->MyXML = std::make_shared<CXML>();
    graph->MyXML->Name = QStringLiteral("GRAPH");
    graph->Name = name;
    graph->MyXML->SetStringValue(QStringLiteral("name"), name);
    graph->MyXML->SetStringValue(QStringLiteral("ReportType"), QStringLiteral("historical"));
    graph->MyXML->SetDate(QStringLiteral("startdate"), dayStart());
    // 86399 seconds after midnight is 23:59:59, still the same day; 86400 would already be the
    // next one.
    graph->MyXML->SetDate(QStringLiteral("EndDate"), DateValue(dayStart().TotalSeconds() + 86399));
    return graph;
}

inline std::shared_ptr<FakeSeries> addSeries(cGraph& graph, const QString& unit, int scale,
                                             std::vector<std::pair<double, double>> points, double lane = 0)
{
    auto series = std::make_shared<FakeSeries>(unit, std::move(points));
    series->MyXML->SetIntegervalue(SavedQueryKeys::kScaleIndex, scale);
    series->MyXML->SetDoubleValue(SavedQueryKeys::kDiscreteIndex, lane);
    series->MyXML->SetStringValue(SavedQueryKeys::kDisplayName, unit);
    graph.MyQueries.push_back(series);
    return series;
}

inline CXMLRef addZone(cGraph& graph, double start, double end, quint32 rgb, bool mark = false,
                       const QString& label = QString())
{
    auto z = std::make_shared<CXML>();
    z->Name = QStringLiteral("zone");
    z->SetDoubleValue(QStringLiteral("zoneStart"), start);
    z->SetDoubleValue(QStringLiteral("zoneEnd"), end);
    z->SetColorValue(QStringLiteral("zoneColor"), rgb);
    z->SetBooleanValue(QStringLiteral("zoneMark"), mark);
    // An empty label leaves the zoneLabel setting out altogether instead of storing an empty text.
    if (!label.isEmpty())
        z->SetStringValue(QStringLiteral("zoneLabel"), label);
    graph.MyXML->InsertContainer(z);
    return z;
}

inline QColor probe(const QImage& img, double x, double y)
{
    // Positions are logical units, scaled here to device pixels: with a ratio of 2, (50, 35) reads
    // pixel (100, 70). Fractions are cut off, not rounded.
    const double s = img.devicePixelRatio();
    return img.pixelColor(int(x * s), int(y * s));
}

}  // namespace linegraphtest
