#pragma once
// Doubles made whole without undefined behaviour.
//
// A plain cast of a double that lies outside the target's range (a damaged
// date, a sum that grew past 2^63, a position far off the page) is undefined
// in C++ and on x86 gives the lowest value, turning a huge positive into a
// huge negative. Values read from files, scripts and the host pass here.

#include <cmath>
#include <concepts>
#include <limits>

namespace Saturate {

// `value` cut toward zero and held at the nearest end of Int's range when it
// lies beyond it (infinities included); NaN gives 0.
template <std::signed_integral Int>
Int truncate(double value) noexcept
{
    // Both ends of a two's complement range are powers of two, which a
    // double holds exactly: -2^k is the lowest value, 2^k is one past the top.
    constexpr double lowest = double(std::numeric_limits<Int>::min());
    constexpr double pastTop = -lowest;
    if (std::isnan(value))
        return 0;
    if (value >= pastTop)
        return std::numeric_limits<Int>::max();
    if (value <= lowest)
        return std::numeric_limits<Int>::min();
    return Int(value);  // a conversion to an integer cuts toward zero
}

}  // namespace Saturate
