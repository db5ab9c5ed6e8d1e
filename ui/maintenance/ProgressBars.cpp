/*
 * Keeps the 64-bit maximum and value as dynamic properties on the bar itself and derives Qt's int
 * range from them. Each setter stores both numbers, then apply() redraws from the pair.
 */
#include "ui/maintenance/ProgressBars.h"

#include <QVariant>

namespace ProgressBars {

namespace {
const char* const kMaximum = "vemoMaximum";
const char* const kValue = "vemoValue";

void apply(QProgressBar* bar)
{
    const qint64 maximum = Maximum(bar);
    // With a maximum of 4294967294 the scale is 0.5, so a value of 1000000000 is set as 500000000.
    const qint64 value = Value(bar);
    // Qt's bar counts in int: a larger maximum is scaled down.
    const double scale = maximum > INT_MAX ? double(INT_MAX) / double(maximum) : 1.0;
    if (maximum <= 0)
        bar->setRange(0, 0);
    else
        bar->setRange(0, int(double(maximum) * scale));
    if (maximum <= 0 || value < 0)
        bar->reset();
    else
        bar->setValue(int(double(qMin(value, maximum)) * scale));
}
}  // namespace

qint64 Maximum(const QProgressBar* bar)
{
    const QVariant v = bar->property(kMaximum);
    return v.isValid() ? v.toLongLong() : bar->maximum();
}

qint64 Value(const QProgressBar* bar)
{
    const QVariant v = bar->property(kValue);
    return v.isValid() ? v.toLongLong() : bar->value();
}

void SetMaximum(QProgressBar* bar, qint64 maximum)
{
    bar->setProperty(kMaximum, maximum);
    // Stored before apply(), which may reset or clamp Qt's own value; Value() would otherwise fall
    // back on that changed number.
    bar->setProperty(kValue, Value(bar));
    apply(bar);
}

void SetValue(QProgressBar* bar, qint64 value)
{
    bar->setProperty(kMaximum, Maximum(bar));
    bar->setProperty(kValue, value);
    apply(bar);
}

}  // namespace ProgressBars
