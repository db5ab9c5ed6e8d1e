#include "store/AppendFailureReport.h"

QString AppendFailureReport::Failed(const QString& unitName, const QString& step, const QString& errorType,
                                    const QString& errorText, bool valueStored, qint64 nowMs)
{
    ++mFailures;
    // The kind is the step and the error's type; the text may name a
    // position or a size that differs every time.
    const QString kind = step + QLatin1Char('\n') + errorType;
    if (!mKindsTold.contains(kind)) {
        mKindsTold.insert(kind);
        QString line = errorType + QStringLiteral(" AddDatapoint (") + unitName + QStringLiteral(") ") + step +
                       QStringLiteral(": ") + errorText +
                       (valueStored ? QStringLiteral("; the value was stored") : QStringLiteral("; the value is lost"));
        if (mUncounted > 0)
            line += QStringLiteral(" (%1 more appends failed since the last line)").arg(mUncounted);
        else if (mFailures == 1)
            line += QStringLiteral(" (further failures of this unit are counted, one line a minute at most)");
        mUncounted = 0;
        mLastLineMs = nowMs;
        return line;
    }
    ++mUncounted;
    if (nowMs - mLastLineMs < kCountEveryMs)
        return {};
    QString line = QStringLiteral("AddDatapoint (") + unitName +
                   QStringLiteral("): %1 more appends failed since the last line (%2 since appends last went "
                                  "through)")
                       .arg(mUncounted)
                       .arg(mFailures);
    mUncounted = 0;
    mLastLineMs = nowMs;
    return line;
}

QString AppendFailureReport::Succeeded(const QString& unitName)
{
    if (mFailures == 0)
        return {};
    QString line = QStringLiteral("AddDatapoint (") + unitName +
                   QStringLiteral("): appends go through again after %1 failed").arg(mFailures);
    mKindsTold.clear();
    mFailures = 0;
    mUncounted = 0;
    mLastLineMs = 0;
    return line;
}

QString AppendFailureReport::Refused(const QString& unitName, const QString& line, qint64 nowMs)
{
    if (mRefusals++ == 0) {
        mRefusalLineMs = nowMs;
        return line + QStringLiteral(" (further refusals of this unit are counted, one line a minute at most)");
    }
    ++mRefusalsUncounted;
    if (nowMs - mRefusalLineMs < kCountEveryMs)
        return {};
    QString counted = QStringLiteral("AddDatapoint (") + unitName +
                      QStringLiteral("): %1 more values refused since the last line (%2 in all)")
                          .arg(mRefusalsUncounted)
                          .arg(mRefusals);
    mRefusalsUncounted = 0;
    mRefusalLineMs = nowMs;
    return counted;
}
