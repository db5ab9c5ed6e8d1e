#include "ui/gaugeeditor/cDoubleSlider.h"

#include "platform/Saturate.h"

#include <cmath>

namespace {

// How close a quotient must come to a whole number to count as it: far
// below one step, far above the error of a few double operations on values
// of the size a slider holds.
constexpr double kWholeTolerance = 1e-9;

// The slider holds int positions; a position beyond them is held at the end.
int clampedPosition(qint64 position)
{
    return Saturate::truncate<int>(double(position));
}

}  // namespace

cDoubleSlider::cDoubleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTracking(true);
    setTickPosition(QSlider::NoTicks);
    setSingleStep(1);
    setPageStep(20);
}

qint64 cDoubleSlider::positionFor(double value, double minimum)
{
    const double quotient = (value - minimum) / kStep;
    const double whole = std::round(quotient);
    if (std::abs(quotient - whole) <= kWholeTolerance)
        return Saturate::truncate<qint64>(whole);
    return Saturate::truncate<qint64>(quotient);
}

qint64 cDoubleSlider::positionsIn(double minimum, double maximum)
{
    // Two separate products, as the range's ends are given: -2 to 2 and 0 to
    // 4 are both 200 positions.
    const double span = kPositionsPerUnit * maximum - kPositionsPerUnit * minimum;
    const double whole = std::round(span);
    if (std::abs(span - whole) <= kWholeTolerance)
        return Saturate::truncate<qint64>(whole);
    return Saturate::truncate<qint64>(span);
}

void cDoubleSlider::setup()
{
    setMinimum(0);
    setMaximum(clampedPosition(positionsIn(mdoubleMinimum, mdoubleMaximum)));
}

void cDoubleSlider::setDoubleMaximum(double value)
{
    mdoubleMaximum = value;
    setup();
}

void cDoubleSlider::setDoubleMinimum(double value)
{
    mdoubleMinimum = value;
    setup();
}

double cDoubleSlider::doubleValue() const
{
    return double(value()) * kStep + mdoubleMinimum;
}

void cDoubleSlider::setDoubleValue(double value)
{
    setValue(clampedPosition(positionFor(value, mdoubleMinimum)));
}
