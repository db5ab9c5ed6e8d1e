#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

static_assert(QuitSignals::kSignals[0] == SIGTERM && QuitSignals::kSignals[1] == SIGINT &&
              QuitSignals::kSignals[2] == SIGHUP);

namespace {

// Both ends of the self-pipe; -1 while no QuitSignals exists. The handler
// reads only the write end.
volatile sig_atomic_t gWriteEnd = -1;
int gReadEnd = -1;
// Raised by the handler, for QuitSignals::Arrived.
volatile sig_atomic_t gArrived = 0;

void setAction(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the program's I/O does not expect EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : QuitSignals::kSignals)
        sigaction(number, &action, nullptr);
}

// Only async-signal-safe calls here. The pipe is non-blocking: when it is
// full a request is already waiting, so a lost byte loses nothing.
extern "C" void onQuitSignal(int number)
{
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        gArrived = 1;
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QuitRequest quit) : mQuit(std::move(quit))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    gReadEnd = fds[0];
    gWriteEnd = fds[1];
    gArrived = 0;
    mNotifier = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, [this] { onPipeReadable(); });
    setAction(onQuitSignal);
}

QuitSignals::~QuitSignals()
{
    if (!mNotifier)
        return;
    // After a quit request the signals stay ignored to the process's end,
    // which is near: a late one must not turn a clean exit into a kill.
    setAction(mQuitStarted ? SIG_IGN : SIG_DFL);
    delete mNotifier;
    mNotifier = nullptr;
    const int writeEnd = gWriteEnd;
    gWriteEnd = -1;
    gArrived = 0;
    ::close(writeEnd);
    ::close(gReadEnd);
    gReadEnd = -1;
}

bool QuitSignals::Arrived()
{
    return gArrived != 0;
}

void QuitSignals::onPipeReadable()
{
    unsigned char bytes[64];
    int first = 0;
    ssize_t got = 0;
    while ((got = ::read(gReadEnd, bytes, sizeof bytes)) > 0) {
        if (first == 0)
            first = bytes[0];
    }
    if (first == 0 || mQuitStarted)
        return;
    // Once the quit has begun nothing may interrupt it: further requests
    // are ignored, not queued.
    mQuitStarted = true;
    setAction(SIG_IGN);
    if (mQuit)
        mQuit(first);
}
