#pragma once
// Runs the scripts' command-line client (vemo-event) against a socket while
// this thread's event loop serves it, and collects its exit status and
// output. Shared by the tests that send events end to end.

#include "platform/Baton.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace testsupport {

struct ClientRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The client built next to the test programs; empty when it is not built.
inline QString scriptClientPath()
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../vemo-event");
    return QFileInfo(client).isExecutable() ? client : QString();
}

inline ClientRun runScriptClient(const QString& client, const QString& socketPath, const QStringList& args)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    process.start(client, QStringList{QStringLiteral("--socket"), socketPath} + args);
    loop.exec();
    Baton::Acquire();
    ClientRun r;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the client did not end";
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

}  // namespace testsupport
