/*
 * Turns a data file's name into a rewrite's temporary name, pattern first.
 */
#include "store/maintenance/MaintenanceFormat.h"

namespace MaintenanceFormat {

QString RewriteTempName(const QString& dataFileName)
{
    return SafeReplace::TempName(RewriteTempPattern(dataFileName));
}

}  // namespace MaintenanceFormat
