#pragma once
// The gauge makers: one picture per call from a gauge's settings, zones and
// series, drawn through the chart layer's meters (chart/AngularMeter.h,
// chart/LinearMeter.h) or, for the vertical bars, an XY chart. A maker keeps
// nothing between calls, yields after every zone and every series, catches
// nothing: an error of a read, a series or the chart passes to the caller
// and no picture is returned.
//
// The picture has the chart's scale factor as its device pixel ratio.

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
std::unique_ptr<chart::LinearMeter> buildHorizontalMeterGauge(GaugeSource& gauge);
std::unique_ptr<chart::LinearMeter> buildVerticalMeterGauge(GaugeSource& gauge);
std::unique_ptr<chart::LinearMeter> buildHorizontalBarGauge(GaugeSource& gauge);
std::unique_ptr<chart::AngularMeter> buildSemicircleMeter(GaugeSource& gauge);
std::unique_ptr<chart::XYChart> buildVerticalBarGraph(GaugeSource& gauge);
std::unique_ptr<chart::AngularMeter> buildFullCircleMeter(GaugeSource& gauge);
std::unique_ptr<chart::AngularMeter> buildRoundMeter(GaugeSource& gauge);
std::unique_ptr<chart::AngularMeter> buildSquareMeter(GaugeSource& gauge, int orientation);
std::unique_ptr<chart::AngularMeter> buildWideMeter(GaugeSource& gauge);

QImage makeHorizontalMeterGauge(GaugeSource& gauge);
QImage makeVerticalMeterGauge(GaugeSource& gauge);
QImage makeHorizontalBarGauge(GaugeSource& gauge);
QImage makeSemicircleMeter(GaugeSource& gauge);
QImage makeVerticalBarGraph(GaugeSource& gauge);
QImage makeFullCircleMeter(GaugeSource& gauge);
QImage makeRoundMeter(GaugeSource& gauge);
// Orientation 0..3 puts the dial's centre in the lower left, upper left,
// upper right or lower right corner. Another orientation is logged and
// drawn as orientation 0.
QImage makeSquareMeter(GaugeSource& gauge, int orientation);
QImage makeWideMeter(GaugeSource& gauge);

// The chart of a gauge kind (orientation 0..3 for the square meter, else
// unused), and its picture.
std::unique_ptr<chart::BaseChart> buildGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation);
QImage makeGauge(GaugeSource& gauge, GraphRenderers::GaugeKind kind, int orientation);

}  // namespace GaugeMakers
