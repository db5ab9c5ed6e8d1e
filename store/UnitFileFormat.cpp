#include "store/UnitFileFormat.h"

#include "platform/DateValue.h"

#include <ctime>

namespace UnitFileFormat {

double LatestPlausibleDate()
{
    // Asked at every value stored: the local date of a second is worked out
    // once (the time zone's rules cost more than the append's write), and a
    // limit 360 days ahead needs no finer clock than whole seconds.
    thread_local std::time_t second = -1;
    thread_local double limit = 0;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        limit = DateValue::Now().TotalSeconds() + kFutureLimitSeconds;
        second = now;
    }
    return limit;
}

SafeReplace::TempNamePattern RewriteTempPattern(const QString& dataFileName)
{
    return {kRewritePrefix, kRewriteClockPattern, QLatin1Char('_') + dataFileName};
}

bool IsRewriteTempName(const QString& fileName)
{
    if (!fileName.startsWith(kRewritePrefix) || !fileName.endsWith(kDataSuffix))
        return false;
    // The data file's name is "unit <digits>.Vemod"; the clock holds no blank.
    const QString marker = QLatin1Char('_') + kFilePrefix;
    const qsizetype at = fileName.indexOf(marker, kRewritePrefix.size());
    if (at < 0)
        return false;
    const QString dataName = fileName.mid(at + 1);
    const QStringView id =
        QStringView(dataName).mid(kFilePrefix.size(), dataName.size() - kFilePrefix.size() - kDataSuffix.size());
    if (id.isEmpty())
        return false;
    for (const QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return SafeReplace::IsTempName(fileName, RewriteTempPattern(dataName));
}

}  // namespace UnitFileFormat
