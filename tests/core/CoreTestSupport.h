#pragma once
// Small helpers shared by the core tests: a recorder of log lines (installed
// as the remote log) and waiting on the main thread while workers and the
// event loop run.

#include "core/Log.h"
#include "platform/Baton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

// In a namespace of their own: other test files of this program have
// helpers of the same names.
namespace coretest {

struct LogLine {
    QString message;
    QString colour;
    bool onMainThread = false;
    bool operator==(const LogLine& o) const { return message == o.message && colour == o.colour; }
};

// Records every line that reaches the remote log; restores "no host link"
// when it goes.
class LogCapture {
public:
    LogCapture() {
        Globals::startupLogInfo.clear();
        Globals::setRemoteLogHandler([this](const QString& message, const QString& colour) {
            if (onLine) onLine(message);
            lines.push_back({message, colour, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    ~LogCapture() {
        Globals::setRemoteLogHandler(nullptr);
        Globals::startupLogInfo.clear();
    }
    QStringList messages() const {
        QStringList out;
        for (const LogLine& l : lines) out << l.message;
        return out;
    }
    bool contains(const QString& text) const { return messages().contains(text); }

    std::vector<LogLine> lines;
    // Runs before a line is recorded; a test may throw from it.
    std::function<void(const QString&)> onLine;
};

// Runs the main event loop for about `ms` milliseconds, lending the baton
// to workers while it waits, and holds the baton again afterwards.
inline void spinEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    Baton::Acquire();
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        spinEventLoop(5);
    }
    return true;
}

}  // namespace coretest

using namespace coretest;
