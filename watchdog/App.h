#pragma once
// The watchdog program Wendrel: one application object whose run event
// watches Vemo's heartbeat on standard input and wakes the display when it
// has been silent for more than its lapse threshold, which is
// WatchdogPipe::kLapseThresholdMs unless a test shortens it.

#include "core/WatchdogPipe.h"
#include "watchdog/ConsoleApplication.h"

#include <QByteArray>

// In a namespace of its own: the test program of the watchdog also links
// Vemo's libraries, whose application object is another App.
namespace wendrel {

class App : public ConsoleApplication {
public:
    // The name under which the display wake is declared.
    static constexpr const char* kAssertionName = "waking screen for thread contention";
    // Said on standard error when standard input ends without the quit byte.
    static constexpr const char* kInputEndedLine = "Standard input ended without the quit byte: Wendrel stops";

    // The environment variable through which tests shorten the lapse
    // threshold, in milliseconds. Vemo never sets it.
    static constexpr const char* kThresholdVariable = "WENDREL_LAPSE_THRESHOLD_MS";

    // Does nothing else: all the watchdog's work happens in its run event.
    explicit App(double lapseThresholdMs = WatchdogPipe::kLapseThresholdMs);

    // The threshold a setting of kThresholdVariable asks for: a positive
    // number of milliseconds; anything else (unset included) leaves the
    // program's own.
    static double LapseThresholdFrom(const QByteArray& setting);

    // The loop's clock: the microsecond clock in milliseconds, the fraction
    // kept. Only differences of two readings mean anything.
    virtual double milliseconds();

protected:
    qint64 Event_Run(const QStringList& arguments) override;

private:
    const double m_lapseThresholdMs;
};

}  // namespace wendrel
