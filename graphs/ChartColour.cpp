#include "graphs/ChartColour.h"

#include <algorithm>
#include <cmath>

namespace ChartColour {

int translateColorAndOpacity(CXML::Color colour, double opacityPercent)
{
    const double opacity = std::isnan(opacityPercent) ? 100 : std::clamp(opacityPercent, 0.0, 100.0);
    // The fraction of 255 - opacity x 2.55 is dropped, as a hexadecimal
    // conversion of the number does: 50 % gives 127 (0x7F).
    const quint32 alpha = quint32(std::trunc(255.0 - opacity * 2.55)) & 0xFFu;
    return int(alpha << 24 | (colour & 0xFFFFFFu));
}

}  // namespace ChartColour
