#include "store/UnitFileFormat.h"

#include "platform/DateValue.h"

namespace UnitFileFormat {

double LatestPlausibleDate()
{
    return DateValue::Now().TotalSeconds() + kFutureLimitSeconds;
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
