/*
 * Lets the gauge makers read a cGraph through the GaugeSource interface. Renderer::makeGauge wraps
 * the graph, builds the chart at the scale factor from the preferences, and then draws the picture
 * with the baton released. The adapters keep no readings of their own: each call asks the graph or
 * its saved query for the present value.
 */
#include "graphs/gauges/GaugeRendering.h"

#include "core/ProgramState.h"
#include "graphs/GraphingModule.h"
#include "graphs/cGraph.h"
#include "graphs/gauges/GaugeFrame.h"
#include "graphs/gauges/GaugeMakers.h"
#include "graphs/series/cSavedQuery.h"
#include "platform/Baton.h"
#include "store/cDatabase.h"

namespace GaugeRendering {

namespace {

class SeriesSource : public GaugeSeriesSource {
public:
    explicit SeriesSource(SavedQueryRef query) : m_query(std::move(query)) {}
    bool hasUnit() override { return m_query->MyUnit != nullptr; }
    // MyUnit is not tested here, so hasUnit must have returned true first.
    double unitCurrentValue() override { return m_query->MyUnit->CurrentValue(); }
    CXMLRef MyXML() override { return m_query->MyXML; }
    bool getDrawOutline() override { return m_query->getDrawOutline(); }
    int GetColorInteger() override { return int(m_query->GetColorInteger()); }
    int getPointer() override { return int(m_query->getPointer()); }
    QString GetDisplayName(bool parse) override { return m_query->GetDisplayName(parse); }

private:
    // Held while the maker uses it: the series may leave the graph at a yield.
    SavedQueryRef m_query;
};

class GraphSource : public GaugeSource {
public:
    explicit GraphSource(cGraph& graph) : m_graph(graph) {}
    CXMLRef MyXML() override { return m_graph.MyXML; }
    int seriesCount() override { return int(m_graph.MyQueries.size()); }
    GaugeSeriesSource* series(int index) override
    {
        // An index out of range or an empty slot gives null, which addSeries turns into an error.
        if (index < 0 || index >= int(m_graph.MyQueries.size()) || !m_graph.MyQueries[size_t(index)])
            return nullptr;
        // Replaces the source handed out before, so a pointer from an earlier call is dead once
        // series() succeeds again.
        m_current = std::make_unique<SeriesSource>(m_graph.MyQueries[size_t(index)]);
        return m_current.get();
    }
    QString Name() override { return m_graph.Name; }
    QString fontBold() override { return m_graph.fontBold(); }
    QString fontNormal() override { return m_graph.fontNormal(); }

private:
    cGraph& m_graph;
    std::unique_ptr<SeriesSource> m_current;
};

}  // namespace

QImage Renderer::makeGauge(cGraph& graph, GraphRenderers::GaugeKind kind, int orientation)
{
    GraphSource source(graph);
    std::unique_ptr<chart::BaseChart> chart =
        GaugeMakers::buildGauge(source, kind, orientation, GaugeFrame::retinaScaleFactor(graph.graphs().state));
    if (!chart)
        return QImage();
    // The builder has finished reading the graph by now. Only the chart is used from here on, so
    // other threads may run while the slow drawing goes on.
    BatonRelease release;
    return chart->makeChartPicture();
}

}  // namespace GaugeRendering
