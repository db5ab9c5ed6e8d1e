/*
 * Runs the watchdog's run event and turns its return, its quit request or an exception into an
 * exit status. Run lends the event a set of services through m_services, and printing, input,
 * power, pausing and the clock all go through that pointer, so they throw when called while no Run
 * is in progress. SystemServices fills in the process's own clock, pause and output streams.
 */
#include "watchdog/ConsoleApplication.h"

#include "core/WatchdogPipe.h"
#include "watchdog/StandardInputStream.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Writes all of `bytes`, unbuffered, so that a line leaves when it is printed.
void writeAll(int descriptor, const QByteArray& bytes, const char* what)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take only part: of 10 bytes it may accept 4, and the next pass sends the
        // remaining 6.
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0) {
            // A signal interrupted the call before any byte went out, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), what);
        }
        data += written;
        left -= written;
    }
}

}  // namespace

ConsoleApplication::Services ConsoleApplication::SystemServices()
{
    // Input and Power are not set here; a run event that uses them needs the caller to set them
    // before Run.
    Services services;
    // A steady clock, so changing the system time neither causes nor hides a lapse.
    services.Microseconds = [] {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    services.Pause = [](int milliseconds) {
        // With a Qt application the pause keeps handling events; without one the thread just
        // sleeps.
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
    };
    services.WriteOutput = [](const QByteArray& bytes) { writeAll(STDOUT_FILENO, bytes, "writing standard output"); };
    services.WriteError = [](const QByteArray& bytes) { writeAll(STDERR_FILENO, bytes, "writing standard error"); };
    return services;
}

int ConsoleApplication::Run(const Services& services, const QStringList& arguments)
{
    m_services = &services;
    // Starts as failure, so the error handlers below need not set it.
    int status = WatchdogPipe::kFailedExitStatus;
    try {
        Event_Run(arguments);
        // The run event has no end of its own; should one return, the program
        // has nothing more to do.
        status = WatchdogPipe::kQuitExitStatus;
    } catch (const QuitRequest& quit) {
        status = quit.status;
    } catch (const std::exception& error) {
        // Printing can throw too; uncaught, that would leave Run without a status and with
        // m_services still set.
        try {
            PrintError(QStringLiteral("Wendrel stopped on an error: %1").arg(QString::fromLocal8Bit(error.what())));
        } catch (...) {
            // Standard error is gone as well: the exit status alone tells.
        }
    } catch (...) {
        try {
            PrintError(QStringLiteral("Wendrel stopped on an unknown error"));
        } catch (...) {}
    }
    // Cleared only after the handlers, whose PrintError still needs it.
    m_services = nullptr;
    return status;
}

void ConsoleApplication::Print(const QString& line)
{
    if (!m_services)
        throw std::logic_error("printing outside the run event");
    m_services->WriteOutput(line.toUtf8() + '\n');
}

void ConsoleApplication::PrintError(const QString& line)
{
    if (!m_services)
        throw std::logic_error("printing outside the run event");
    m_services->WriteError(line.toUtf8() + '\n');
}

StandardInputStream& ConsoleApplication::StandardInput()
{
    if (!m_services || !m_services->Input)
        throw std::runtime_error("the process has no standard input");
    return *m_services->Input;
}

PowerAssertion& ConsoleApplication::PowerManager()
{
    if (!m_services || !m_services->Power)
        throw std::runtime_error("no power manager to declare user activity to");
    return *m_services->Power;
}

void ConsoleApplication::Quit(int status)
{
    // Unwinds to Run instead of returning, so the caller's remaining steps are skipped; a
    // catch-all inside the run event would swallow the request.
    throw QuitRequest{status};
}

void ConsoleApplication::DoEvents(int milliseconds)
{
    if (!m_services)
        throw std::logic_error("pausing outside the run event");
    m_services->Pause(milliseconds);
}

double ConsoleApplication::Microseconds()
{
    if (!m_services)
        throw std::logic_error("reading the clock outside the run event");
    return m_services->Microseconds();
}
