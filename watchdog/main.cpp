// Wendrel, the display-wake watchdog: started by Vemo with no arguments, it
// reads Vemo's heartbeat on standard input and wakes the display when the
// heartbeat falls silent. It also runs when started by hand.

#include "watchdog/App.h"
#include "watchdog/ScreenSaverWake.h"
#include "watchdog/StandardInputStream.h"

#include <QCoreApplication>

#include <unistd.h>

using wendrel::App;

int main(int argc, char** argv)
{
    // Before anything opens a file: a closed descriptor 0 would otherwise be
    // handed to the next file or socket, which the loop would read as input.
    const bool hasInput = StandardInputStream::ClaimDescriptor(STDIN_FILENO);

    QCoreApplication application(argc, argv);
    ConsoleApplication::Services services = ConsoleApplication::SystemServices();

    StandardInputStream input(STDIN_FILENO);
    ScreenSaverWake wake([] { return QDBusConnection::sessionBus(); },
                         [&services](const QString& problem) {
                             try {
                                 services.WriteError(problem.toUtf8() + '\n');
                             } catch (...) {
                                 // Standard error is gone: the problem cannot be said.
                             }
                         });
    services.Input = hasInput ? &input : nullptr;
    services.Power = &wake;

    App app(App::LapseThresholdFrom(qgetenv(App::kThresholdVariable)));
    return app.Run(services, application.arguments());
}
