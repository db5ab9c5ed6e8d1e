#pragma once
// The steps every gauge maker shares: reading the scale, the zones (plain
// bands, smooth colour scales, labelled linear zones), the pointers and
// legend keys of the series, the legend's placement and the value-label
// format.
//
// The scale factor S a maker multiplies by is the one its chart was made
// with (BaseChart::scaleFactorOfChart), so a chart drawn with one factor
// gets its scaled sizes for that factor.

#include "chart/AngularMeter.h"
#include "chart/LegendBox.h"
#include "chart/LinearMeter.h"
#include "core/CXML.h"
#include "graphs/ChartColour.h"
#include "graphs/gauges/GaugeSource.h"

#include <QString>

class ProgramState;

namespace GaugeFrame {

// Fixed colours of the gauges (the chart layer's 0xAARRGGBB form).
inline constexpr int kBlack = 0x000000;
inline constexpr int kWhite = 0xFFFFFF;
inline constexpr int kTransparent = int(0xFF000000u);
inline constexpr int kChartText = int(0xFFFF0002u);
inline constexpr int kDefaultZoneColour = 0x2233FF;
// The pointer type an angular pointer is made with before the series' own
// shape replaces it.
inline constexpr int kCreationPointerType = 6;
// The ticks a scale gets when its interval gives none.
inline constexpr int kReplacedScaleTicks = 100;

// trunc(value x S).
int scaled(double value, double scaleFactor);
// "<*size=" + trunc(9 x S) + "*>{value}<*/size*>".
QString valueLabelFormat(double scaleFactor);

// The gauge's settings document; raises NilObjectException without one.
CXML& settingsOf(GaugeSource& gauge);
// The scale factor the gauges are drawn at, from the preference "retina" of
// `state` (2 on or absent, 1 off); raises NilObjectException without
// preferences.
double retinaScaleFactor(const ProgramState& state);

struct Scale {
    double start;
    double end;
    double tick;
};
// "scaleStart", "scaleEnd", "tickInterval" in that order. A tick interval
// that is zero, negative, infinite or not a number is replaced by
// span / kReplacedScaleTicks (1 on an empty span), with one log line per
// gauge and value; any other interval is kept as it is.
Scale readScale(GaugeSource& gauge, CXML& settings);
// The minor tick of the angular makers: half the tick when "glass" is on.
double angularMinorTick(CXML& settings, const Scale& scale);

// Zones of the angular makers: plain bands (or filled sectors when
// "zoneOnTop"), or one smooth colour scale when "SmoothZone" is on.
// `outer` and `inner` are the unscaled band radii (85 and 75; 210 and 200
// on the wide meter). Yields after each zone.
void addAngularZones(chart::AngularMeter& meter, CXML& settings, int outer, int inner);
// The smooth colour stops of the zones (position, colour, ...) by the
// carried-position rule, and whether any zone is on top.
std::vector<double> smoothZoneStops(CXML& settings, bool* anyOnTop);

struct LinearZoneStyle {
    bool setFontSize;    // label font size 9 (not on the horizontal bar gauge)
    int glareDirection;  // of the glass background: 8 horizontal, 4 vertical
};
// Labelled zones of the linear makers. Yields after each zone.
void addLinearZones(chart::LinearMeter& meter, CXML& settings, const LinearZoneStyle& style);

// The legend box with the frame's settings: black text, the maximum width,
// key spacing 7 and line spacing -1, transparent background and edge.
chart::LegendBox* addLegend(chart::BaseChart& chart, int x, int y, bool vertical, const QString& font, double size,
                            int maxWidth);

struct SeriesStyle {
    bool angular;             // addPointer with type 6, then setShapeAndOffset
    bool linearOffsets;       // linear: setShapeAndOffset after setShape
    bool skipWithoutUnit;     // square meter and horizontal bar gauge
    bool pointerWithoutUnit;  // false on the vertical meter: key only
};
// One pointer (and legend key) per series. Returns the value of the last
// series drawn with a unit, NaN when there was none. Yields after each.
double addSeries(GaugeSource& gauge, chart::BaseMeter& meter, chart::LegendBox* legend, const SeriesStyle& style,
                 chart::TextBox* valueBox = nullptr);

// Angular makers: the legend under the dial, and the chart grown to the
// next multiple of 5 strictly above its height plus the legend's.
void placeLegendUnderDial(chart::BaseChart& chart, chart::LegendBox* legend);
// The next multiple of 5 strictly above t.
int nextMultipleOf5Above(int t);

// Clamps a whole-number setting into [lowest, highest], logging once per
// gauge, key and value when it had to.
qint64 clampSetting(GaugeSource& gauge, const QString& key, qint64 value, qint64 lowest, qint64 highest);

// Forgets which bad settings were logged (tests).
void resetLoggedSettings();

}  // namespace GaugeFrame
