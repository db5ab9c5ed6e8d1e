#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

std::unique_ptr<chart::BaseChart> buildGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation)
{
    using K = GraphRenderers::GaugeKind;
    switch (kind) {
    case K::HorizontalMeter:
        return buildHorizontalMeterGauge(gauge);
    case K::VerticalMeter:
        return buildVerticalMeterGauge(gauge);
    case K::VerticalBars:
        return buildVerticalBarGraph(gauge);
    case K::HorizontalBars:
        return buildHorizontalBarGauge(gauge);
    case K::SemicircleMeter:
        return buildSemicircleMeter(gauge);
    case K::FullCircleMeter:
        return buildFullCircleMeter(gauge);
    case K::RoundMeter:
        return buildRoundMeter(gauge);
    case K::SquareMeter:
        return buildSquareMeter(gauge, orientation);
    case K::WideMeter:
        return buildWideMeter(gauge);
    }
    return nullptr;
}

QImage makeGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation)
{
    std::unique_ptr<chart::BaseChart> c = buildGauge(gauge, kind, orientation);
    return c ? c->makeChartPicture() : QImage();
}

}  // namespace GaugeMakers
