#pragma once
// A size or range that came from outside (a host request, a script, a meta
// unit's definition) lies beyond what the statistics, queries and motion
// reports answer: negative, too large to allocate, or large enough to
// overflow the arithmetic on it. Raised before anything is allocated or
// read, so the caller sends no reply and nothing is half done.

#include "core/RuntimeException.h"

#include <QString>

class RequestLimitException : public RuntimeException {
public:
    explicit RequestLimitException(const QString& message) : RuntimeException(message.toStdString()) {}
};
