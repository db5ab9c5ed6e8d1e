#pragma once
// The script side of the event socket: sends one event to the running
// program and waits for its answer. It blocks the calling thread, so it is
// for the command-line client, never for the program itself.

#include "platform/appleevents/AEWireFormat.h"

#include <QString>

class AppleEvent;

namespace AppleEventClient {

struct Result {
    // False when the program could not be reached or its answer was not
    // read; `error` says why.
    bool delivered = false;
    QString error;
    AEWireFormat::Answer answer;
};

Result Send(const QString& socketPath, const AppleEvent& event, int timeoutMs);

}  // namespace AppleEventClient
