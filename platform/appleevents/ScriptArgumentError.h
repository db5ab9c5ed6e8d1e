#pragma once
// A script's request that lacks a parameter its event needs, gives one
// that cannot be read as what the event takes or lies outside what it
// answers, or asks what cannot be answered as asked (a reply beyond its
// bounds, a unit whose records cannot be read now, a file that cannot be
// written). The socket server answers the request as failed with this
// text alone, and nothing is logged as an error the program trapped. The
// text names the event and what is wrong.

#include <QString>
#include <stdexcept>

class ScriptArgumentError : public std::runtime_error {
public:
    explicit ScriptArgumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
