// Temporary bodies so callers link while the layers are written.
#include "graphs/series/cSavedQuery.h"

#include <stdexcept>

chart::Layer* cSavedQuery::DrawChart(chart::XYChart*, std::optional<double>, std::optional<double>, chart::Axis*)
{
    throw std::logic_error("cSavedQuery.DrawChart: not available yet");
}
// Reached through symbolsUnlessNone for every point type but "none". In drawOnOff the zones are
// already on the chart when this throws, and the inferred end point is not dropped.
void cSavedQuery::DrawScatterChart(chart::XYChart*, chart::Axis*) { throw std::logic_error("not available yet"); }
void cSavedQuery::DrawDot(QPainter*, int, int) { throw std::logic_error("not available yet"); }
// The binary filled and logic branches call this before they touch the chart, so the exception
// leaves the chart as it was.
void cSavedQuery::ConformToBinaryData(bool, bool) { throw std::logic_error("not available yet"); }
void cSavedQuery::makeLogicFilledData() { throw std::logic_error("not available yet"); }
void cSavedQuery::makeLogicCenteredData() { throw std::logic_error("not available yet"); }
void cSavedQuery::makeMotionReportSteps(std::optional<double>, std::optional<double>) { throw std::logic_error("not available yet"); }
void cSavedQuery::makeHVACData() { throw std::logic_error("not available yet"); }
// drawHVAC asks for its colours only after makeHVACData has returned.
int cSavedQuery::laneFillColour(int, int) { throw std::logic_error("not available yet"); }
