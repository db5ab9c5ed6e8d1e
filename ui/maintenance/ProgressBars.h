#pragma once
// The framework's progress bar took any maximum and value: a maximum of 0
// or -1 drew a bar without a measured fraction, a value below the minimum an
// empty bar. A QProgressBar refuses such values, so the maintenance windows
// set them through these, which keep the value asked for.

#include <QProgressBar>
#include <QtGlobal>

namespace ProgressBars {

// The maximum and value last asked for.
qint64 Maximum(const QProgressBar* bar);
qint64 Value(const QProgressBar* bar);
// A maximum of 0 or less shows a bar without a fraction.
void SetMaximum(QProgressBar* bar, qint64 maximum);
// A value below 0 shows an empty bar; one past the maximum a full one.
void SetValue(QProgressBar* bar, qint64 value);

}  // namespace ProgressBars
