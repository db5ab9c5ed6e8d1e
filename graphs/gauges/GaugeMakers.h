#pragma once
// The gauge makers: one picture per call from a gauge's settings, zones and
// series, drawn through the chart layer's meters (chart/AngularMeter.h,
// chart/LinearMeter.h) or, for the vertical bars, an XY chart. A maker keeps
// nothing between calls, yields after every zone and every series, catches
// nothing: an error of a read, a series or the chart passes to the caller
// and no picture is returned.
//
// Each maker is given the scale factor of its drawing (1, or 2 for double
// resolution) and makes its chart at it; the picture has that factor as its
// device pixel ratio. Nothing of the factor is kept between calls, so
// makers at different factors may run on several threads at once.

#include "graphs/GraphRenderers.h"
#include "graphs/gauges/GaugeSource.h"

#include "chart/AngularMeter.h"
#include "chart/LinearMeter.h"
#include "chart/XYChart.h"

#include <QImage>
#include <QString>
#include <memory>

namespace GaugeMakers {

// Each maker is its builder, which returns the finished chart (laid out
// where the maker lays it out), and the chart's picture. The builders let a
// caller rasterise elsewhere and tests read what was added and where.
std::unique_ptr<chart::LinearMeter> buildHorizontalMeterGauge(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::LinearMeter> buildVerticalMeterGauge(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::LinearMeter> buildHorizontalBarGauge(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::AngularMeter> buildSemicircleMeter(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::XYChart> buildVerticalBarGraph(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::AngularMeter> buildFullCircleMeter(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::AngularMeter> buildRoundMeter(GaugeSource& gauge, double scaleFactor);
std::unique_ptr<chart::AngularMeter> buildSquareMeter(GaugeSource& gauge, int orientation, double scaleFactor);
std::unique_ptr<chart::AngularMeter> buildWideMeter(GaugeSource& gauge, double scaleFactor);

QImage makeHorizontalMeterGauge(GaugeSource& gauge, double scaleFactor);
QImage makeVerticalMeterGauge(GaugeSource& gauge, double scaleFactor);
QImage makeHorizontalBarGauge(GaugeSource& gauge, double scaleFactor);
QImage makeSemicircleMeter(GaugeSource& gauge, double scaleFactor);
QImage makeVerticalBarGraph(GaugeSource& gauge, double scaleFactor);
QImage makeFullCircleMeter(GaugeSource& gauge, double scaleFactor);
QImage makeRoundMeter(GaugeSource& gauge, double scaleFactor);
// Orientation 0..3 puts the dial's centre in the lower left, upper left,
// upper right or lower right corner. Another orientation is logged and
// drawn as orientation 0.
QImage makeSquareMeter(GaugeSource& gauge, int orientation, double scaleFactor);
QImage makeWideMeter(GaugeSource& gauge, double scaleFactor);

// The chart of a gauge kind (orientation 0..3 for the square meter, else
// unused), and its picture.
std::unique_ptr<chart::BaseChart> buildGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation,
                                             double scaleFactor);
QImage makeGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation, double scaleFactor);

}  // namespace GaugeMakers
