#include "store/RepeatReport.h"

RepeatReport::Telling RepeatReport::happen(qint64 nowMs, int kind)
{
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
    mCountedNow = mUncounted;
    mUncounted = 0;
    mLineMs = nowMs;
    mWaitMs = qMin(2 * mWaitMs, kCountAtLeastEveryMs);
    return Telling::Counts;
}

QString RepeatReport::fullLine(const QString& line) const
{
    QString told = line + QStringLiteral("; ");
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

void RepeatReport::Ended()
{
    mTotal = 0;
    mUncounted = 0;
    mWaitMs = kCountEveryMs;
}

void UnitsRepeatReport::meet(const QString& unit)
{
    if (mUnits.contains(unit))
        return;
    mUnits.insert(unit);
    if (mFirstUnits.size() < kUnitsNamed)
        mFirstUnits.append(unit);
}

void UnitsRepeatReport::restart(const QString& unit)
{
    mUnits = {unit};
    mFirstUnits = {unit};
}

QString UnitsRepeatReport::unitsText() const
{
    QString named = mFirstUnits.join(QStringLiteral(", "));
    if (mUnits.size() <= mFirstUnits.size())
        return named;
    return QStringLiteral("%1 units: ").arg(mUnits.size()) + named +
           QStringLiteral(" and %1 more").arg(mUnits.size() - mFirstUnits.size());
}
