/*
 * Sorts each repeat into a full line, a count line or silence, and words those lines. The
 * templates in the header call happen first and then the matching line maker, which reads the
 * counts happen has just set.
 */
#include "store/RepeatReport.h"

RepeatReport::Telling RepeatReport::happen(qint64 nowMs, int kind)
{
    // The quiet spell runs from the last occurrence, not the last line, so steady repeats never
    // end an episode by time.
    const bool anew = mTotal == 0 || nowMs - mLastMs >= kQuietSpellMs || kind != mKind;
    mKind = kind;
    ++mTotal;
    mLastMs = nowMs;
    if (anew) {
        mUncounted = 0;
        mLineMs = nowMs;
        mWaitMs = kCountEveryMs;
        return Telling::InFull;
    }
    ++mUncounted;
    if (nowMs - mLineMs < mWaitMs)
        return Telling::Nothing;
    // Kept aside because countLine runs after mUncounted is back at 0.
    mCountedNow = mUncounted;
    mUncounted = 0;
    mLineMs = nowMs;
    // Successive waits are at least 1, 2, 4, 8, 16, 32 and then 60 minutes.
    mWaitMs = qMin(2 * mWaitMs, kCountAtLeastEveryMs);
    return Telling::Counts;
}

QString RepeatReport::fullLine(const QString& line) const
{
    QString told = line + QStringLiteral("; ");
    // Above 1 when a quiet hour or another kind began the episode, since only Reset clears the
    // total.
    if (mTotal > 1)
        told += QStringLiteral("%1 %2 in all; ").arg(mTotal).arg(counted(mTotal));
    return told + mTexts->countedFrom;
}

QString RepeatReport::countLine(const QString& subject) const
{
    // The counts are put in before the subject, which may hold a "%1" itself.
    const QString counts = QStringLiteral(": %1 more %2 since the last line (%3 in all), ")
                               .arg(mCountedNow)
                               .arg(counted(mCountedNow))
                               .arg(mTotal);
    return subject + counts + mTexts->reason;
}

QString RepeatReport::endLine(const QString& subject) const
{
    const QString counts = QStringLiteral(": %1 more %2 since the last line (%3 in all)")
                               .arg(mUncounted)
                               .arg(counted(mUncounted))
                               .arg(mTotal);
    return subject + counts +
           (mTexts->ended.isEmpty() ? QStringLiteral(", ") + mTexts->reason : QLatin1Char(' ') + mTexts->ended);
}

void RepeatReport::Reset()
{
    mTotal = 0;
    mUncounted = 0;
    mWaitMs = kCountEveryMs;
}
