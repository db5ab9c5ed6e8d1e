#pragma once
// Steps the angular makers share beyond the frame: the scale with its
// value labels inside, the title on the face and the legend box.

#include "graphs/gauges/GaugeFrame.h"

namespace GaugeFrame {

// Value-label format, labels inside at trunc(7 x S), then the scale with
// minor ticks at half the tick interval when "glass" is on.
void setAngularScale(GaugeSource& gauge, chart::AngularMeter& meter, CXML& settings);
// The title text box centred on (x, y): "title", size 12, the chart's text
// colour; added also when the title is empty.
chart::TextBox* addFaceTitle(chart::AngularMeter& meter, CXML& settings, int x, int y, const QString& font);
// The legend box at (chart width div 2, y) when "drawLegend" is on.
chart::LegendBox* addDialLegend(chart::AngularMeter& meter, CXML& settings, int y, const QString& font, double size);
// What the full-circle, round, semicircle and wide meters add after their
// scale: zones, the face title, the legend, the series' pointers and keys,
// the legend's place under the dial, and the layout.
struct DialFinish {
    int zoneOuter, zoneInner;  // unscaled band radii
    int titleX, titleY;
    QString titleFont;
    int legendY;
    QString legendFont;
    double legendSize;
    bool whiteLegend;  // the wide meter's white legend, edge -1
};
void finishDial(GaugeSource& gauge, chart::AngularMeter& meter, CXML& settings, const DialFinish& finish);

}  // namespace GaugeFrame
