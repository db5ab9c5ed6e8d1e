#include "store/RepeatReport.h"

QString RepeatReport::Happened(const QString& subject, const QString& line, qint64 nowMs, const QString& kind)
{
    const bool anew = mTotal == 0 || nowMs - mLastMs >= kQuietSpellMs || kind != mKind;
    mKind = kind;
    ++mTotal;
    mLastMs = nowMs;
    if (anew) {
        QString told = line + QStringLiteral("; ");
        if (mTotal > 1)
            told += QStringLiteral("%1 %2 in all; ").arg(mTotal).arg(counted(mTotal));
        told += mTexts.countedFrom;
        mUncounted = 0;
        mLineMs = nowMs;
        mWaitMs = kCountEveryMs;
        return told;
    }
    ++mUncounted;
    if (nowMs - mLineMs < mWaitMs)
        return {};
    // The counts are put in before the subject, which may hold a "%1" itself.
    const QString counts = QStringLiteral(": %1 more %2 since the last line (%3 in all), ")
                               .arg(mUncounted)
                               .arg(counted(mUncounted))
                               .arg(mTotal);
    mUncounted = 0;
    mLineMs = nowMs;
    mWaitMs = qMin(2 * mWaitMs, kCountAtLeastEveryMs);
    return subject + counts + mTexts.reason;
}

void RepeatReport::Ended()
{
    mTotal = 0;
    mUncounted = 0;
    mWaitMs = kCountEveryMs;
}
