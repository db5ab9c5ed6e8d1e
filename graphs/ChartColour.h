#pragma once
// The chart layer's colour of a settings colour shown at an opacity: the
// line graphs and the gauges both hand their colours to the chart this way.

#include "core/CXML.h"

namespace ChartColour {

// 0xAARRGGBB with the alpha inverted: alpha 255 - opacity x 2.55 (0x00 is
// opaque), then the colour's red, green and blue; the colour's own alpha is
// not used. An opacity outside 0..100 is taken as its nearer end (and a
// missing one as opaque), so 101 is opaque rather than a wrapped, nearly
// invisible alpha.
int translateColorAndOpacity(CXML::Color colour, double opacityPercent);

}  // namespace ChartColour
