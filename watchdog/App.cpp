#include "watchdog/App.h"

#include "core/WatchdogPipe.h"
#include "watchdog/PowerAssertion.h"
#include "watchdog/StandardInputStream.h"

#include <cmath>

namespace wendrel {

App::App(double lapseThresholdMs) : m_lapseThresholdMs(lapseThresholdMs) {}

double App::LapseThresholdFrom(const QByteArray& setting)
{
    bool ok = false;
    const double ms = setting.trimmed().toDouble(&ok);
    return ok && std::isfinite(ms) && ms > 0 ? ms : WatchdogPipe::kLapseThresholdMs;
}

double App::milliseconds()
{
    return Microseconds() / 1000.0;
}

qint64 App::Event_Run(const QStringList& arguments)
{
    Q_UNUSED(arguments);  // the watchdog takes none

    // Kept from one declaration to the next, as the power manager may want
    // its own id back.
    qint64 assertionID = 0;

    Print(QString::fromLatin1(WatchdogPipe::kStartLine));
    double lastHeartbeat = milliseconds();

    for (;;) {
        StandardInputStream& input = StandardInput();
        const QByteArray bytes = input.ReadAll();

        // The bytes come before the lapse test, so a heartbeat read now
        // prevents a wake now, however long the silence before it was.
        for (const char byte : bytes) {
            if (byte == WatchdogPipe::kHeartbeatByte) {
                lastHeartbeat = milliseconds();
            } else if (byte == WatchdogPipe::kQuitByte) {
                Quit(WatchdogPipe::kQuitExitStatus);
            }
        }

        // Vemo gone without its quit byte: nothing will ever beat again, and
        // waking the display every few seconds for a program that is no
        // longer there would only keep the screen on.
        if (input.EndOfFile()) {
            PrintError(QString::fromLatin1(kInputEndedLine));
            Quit(WatchdogPipe::kInputEndedExitStatus);
        }

        const double now = milliseconds();
        if (now - lastHeartbeat > m_lapseThresholdMs) {
            // The status is not examined: a failed wake was said once by the
            // power manager, and the span restarts all the same.
            PowerManager().DeclareUserActivity(QString::fromLatin1(kAssertionName), PowerAssertion::kLocalUser,
                                               assertionID);
            Print(QString::fromLatin1(WatchdogPipe::kWakeLine));
            // A fresh reading, after the wake and its line: a slow wake does
            // not shorten the next span.
            lastHeartbeat = milliseconds();
        }

        DoEvents(WatchdogPipe::kPassPauseMs);
    }
}

}  // namespace wendrel
