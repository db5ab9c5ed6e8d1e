#pragma once
// The watchdog program Wendrel: one application object whose run event
// watches Vemo's heartbeat on standard input and wakes the display when it
// has been silent for more than WatchdogPipe::kLapseThresholdMs.

#include "watchdog/ConsoleApplication.h"

class App : public ConsoleApplication {
public:
    // The name under which the display wake is declared.
    static constexpr const char* kAssertionName = "waking screen for thread contention";
    // Said on standard error when standard input ends without the quit byte.
    static constexpr const char* kInputEndedLine = "Standard input ended without the quit byte: Wendrel stops";

    // Does nothing: all the watchdog's work happens in its run event.
    App();

    // The loop's clock: the microsecond clock in milliseconds, the fraction
    // kept. Only differences of two readings mean anything.
    virtual double milliseconds();

protected:
    qint64 Event_Run(const QStringList& arguments) override;
};
