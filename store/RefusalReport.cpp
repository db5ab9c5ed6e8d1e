/*
 * Decides whether a refused value gets a full line, a count line or an empty text, from counts and
 * times kept between calls. Stored only raises a flag, which the next refusal reads.
 */
#include "store/RefusalReport.h"

QString RefusalReport::Refused(const QString& unitName, const QString& line, qint64 nowMs)
{
    const bool first = mRefusals++ == 0;
    const bool minutePassed = nowMs - mLineMs >= kCountEveryMs;
    const bool anew = first || (mStoredSince && minutePassed);
    // Cleared even when the minute has not passed: with a line at 0 s and a value stored, a
    // refusal at 30 s uses the flag up, and one at 70 s gives a count line.
    mStoredSince = false;
    if (anew) {
        QString told = line + QStringLiteral(" (");
        if (!first)
            told += QStringLiteral("%1 values of this unit refused in all; ").arg(mRefusals);
        told += QStringLiteral("further refusals of this unit are counted, one line a minute at most)");
        mUncounted = 0;
        mLineMs = nowMs;
        mWaitMs = kCountEveryMs;
        return told;
    }
    ++mUncounted;
    if (nowMs - mLineMs < mWaitMs)
        return {};
    // The counts are put in before the name, which may hold a "%1" itself.
    QString counted = QStringLiteral("AddDatapoint (") + unitName +
                      QStringLiteral("): %1 more values refused since the last line (%2 in all), ")
                          .arg(mUncounted)
                          .arg(mRefusals) +
                      mReason;
    mUncounted = 0;
    mLineMs = nowMs;
    mWaitMs = qMin(2 * mWaitMs, kCountAtLeastEveryMs);
    return counted;
}
