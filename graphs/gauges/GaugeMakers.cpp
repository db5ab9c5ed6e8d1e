/*
 * Maps a gauge kind to its builder and, in makeGauge, turns the finished chart into a picture. A
 * caller that wants to draw the picture itself, under its own conditions, takes the chart from
 * buildGauge.
 */
#include "graphs/gauges/GaugeMakers.h"

namespace GaugeMakers {

std::unique_ptr<chart::BaseChart> buildGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation,
                                             double scaleFactor)
{
    using K = GraphRenderers::GaugeKind;
    switch (kind) {
    case K::HorizontalMeter:
        return buildHorizontalMeterGauge(gauge, scaleFactor);
    case K::VerticalMeter:
        return buildVerticalMeterGauge(gauge, scaleFactor);
    case K::VerticalBars:
        return buildVerticalBarGraph(gauge, scaleFactor);
    case K::HorizontalBars:
        return buildHorizontalBarGauge(gauge, scaleFactor);
    case K::SemicircleMeter:
        return buildSemicircleMeter(gauge, scaleFactor);
    case K::FullCircleMeter:
        return buildFullCircleMeter(gauge, scaleFactor);
    case K::RoundMeter:
        return buildRoundMeter(gauge, scaleFactor);
    case K::SquareMeter:
        return buildSquareMeter(gauge, orientation, scaleFactor);
    case K::WideMeter:
        return buildWideMeter(gauge, scaleFactor);
    }
    // A kind with no case above ends here. makeGauge turns the null chart into a null QImage, and
    // other callers of buildGauge have to test for it.
    return nullptr;
}

QImage makeGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation, double scaleFactor)
{
    std::unique_ptr<chart::BaseChart> c = buildGauge(gauge, kind, orientation, scaleFactor);
    return c ? c->makeChartPicture() : QImage();
}

}  // namespace GaugeMakers
