#pragma once
// The program's event loop run as the program runs it (cApplication::exec),
// for tests of what happens while it runs and when it is quit: the windows
// open at a quit are closed by the quit itself, with the program's quitting
// state set.

#include "platform/cApplication.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs the event loop: `body` runs first, inside it; the loop ends when the
// program quits (or anything else ends the loop), or after `deadlineMs`.
// True when the loop ended before the deadline.
inline bool runProgramLoop(const std::function<void()>& body, int deadlineMs = 20000)
{
    auto* app = static_cast<cApplication*>(QCoreApplication::instance());
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] {
        late = true;
        QCoreApplication::exit(1);
    });
    deadline.start(deadlineMs);
    QTimer::singleShot(0, body);
    app->exec();
    return !late;
}

// Leaves the quitting state of an earlier quit (a new run of the loop
// begins without one), so that later tests close windows as the user does.
inline void endQuit()
{
    runProgramLoop([] { QCoreApplication::exit(0); });
}

}  // namespace testsupport
