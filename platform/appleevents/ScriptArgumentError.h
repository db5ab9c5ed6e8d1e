#pragma once
// A script's request that lacks a parameter its event needs, or gives one
// that cannot be read as what the event takes. The mistake is the
// script's, not the program's: the socket server answers the request as
// failed with this text alone, and nothing is logged as an error the
// program trapped. The text names the event and the parameter.

#include <QString>
#include <stdexcept>

class ScriptArgumentError : public std::runtime_error {
public:
    explicit ScriptArgumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
