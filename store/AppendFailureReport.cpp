/*
 * Builds the log lines for a run of failures; the caller writes them. Failed gives a new kind its
 * line at once and counts repeats in mUncounted, while mFailures counts both. Succeeded closes the
 * run and clears its state, so the next failure is told in full again.
 */
#include "store/AppendFailureReport.h"

QString AppendFailureReport::Failed(const QString& unitName, const QString& step, const QString& errorType,
                                    const QString& errorText, bool valueStored, qint64 nowMs)
{
    ++mFailures;
    mUnits.Meet(unitName);
    // The kind is the step and the error's type; the text may name a
    // position or a size that differs every time.
    const QString kind = step + QLatin1Char('\n') + errorType;
    if (!mKindsTold.contains(kind)) {
        mKindsTold.insert(kind);
        QString line = errorType + QLatin1Char(' ') + mTexts.operation + QStringLiteral(" (") + unitName +
                       QStringLiteral(") ") + step + QStringLiteral(": ") + errorText + QStringLiteral("; ") +
                       (valueStored ? mTexts.valueStored : mTexts.valueLost);
        // Counts repeats of kinds already told, not this failure: after one told and 500 counted,
        // a new kind's line adds "500 more".
        if (mUncounted > 0)
            line += QStringLiteral(" (%1 more %2 since the last line)").arg(mUncounted).arg(mTexts.failed);
        else if (mFailures == 1)
            line += QStringLiteral(" (") + mTexts.countedFrom + QLatin1Char(')');
        mUncounted = 0;
        mLastLineMs = nowMs;
        return line;
    }
    ++mUncounted;
    // Measured from the last line of either sort: after one at 10'000 ms, a repeat at 69'999 is
    // only counted, and one at 70'000 brings the line and is in its count.
    if (nowMs - mLastLineMs < kCountEveryMs)
        return {};
    // The counts are put in before the names, which may hold a "%1" themselves.
    QString line = mTexts.operation + QStringLiteral(" (") + mUnits.Text() + QStringLiteral("): ") +
                   QStringLiteral("%1 more %2 since the last line (%3 since %4)")
                       .arg(mUncounted)
                       .arg(mTexts.failed)
                       .arg(mFailures)
                       .arg(mTexts.lastWentThrough);
    mUncounted = 0;
    mLastLineMs = nowMs;
    return line;
}

QString AppendFailureReport::Succeeded(const QString& unitName)
{
    if (mFailures == 0)
        return {};
    QString line = mTexts.operation + QStringLiteral(" (") + unitName + QStringLiteral("): ") + mTexts.wentThrough +
                   QStringLiteral(" after %1 failed").arg(mFailures);
    if (!mUnits.OnlyUnit(unitName))
        line += QStringLiteral(", of ") + mUnits.Text();
    mUnits.Clear();
    mKindsTold.clear();
    mFailures = 0;
    mUncounted = 0;
    // Not read before it is set again: with mKindsTold empty, the next failure takes the branch
    // that sets it.
    mLastLineMs = 0;
    return line;
}
