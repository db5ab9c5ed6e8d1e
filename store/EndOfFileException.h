#pragma once
// A record was to be read past the end of a unit's data file. Scans catch it
// by its class to end.

#include "core/RuntimeException.h"

#include <QString>

class EndOfFileException : public RuntimeException {
public:
    EndOfFileException() = default;
    explicit EndOfFileException(const QString& message) : RuntimeException(message.toStdString()) {}
    // Message "<className>.<methodName>: <detail>." exactly.
    EndOfFileException(const QString& className, const QString& methodName, const QString& detail)
        : RuntimeException(
              (className + QLatin1Char('.') + methodName + QStringLiteral(": ") + detail + QLatin1Char('.'))
                  .toStdString())
    {}
};
