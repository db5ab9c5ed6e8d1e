#pragma once
// A unit file cannot be opened for writing or cannot be created.

#include "core/RuntimeException.h"

#include <QString>

class FilePermissionsExceptions : public RuntimeException {
public:
    FilePermissionsExceptions() = default;
    explicit FilePermissionsExceptions(const QString& message) : RuntimeException(message.toStdString()) {}
    // Message "<className>.<methodName>: <detail>." exactly, so a detail that
    // ends in "!" gives "!.".
    FilePermissionsExceptions(const QString& className, const QString& methodName, const QString& detail)
        : RuntimeException(
              (className + QLatin1Char('.') + methodName + QStringLiteral(": ") + detail + QLatin1Char('.'))
                  .toStdString())
    {}
};
