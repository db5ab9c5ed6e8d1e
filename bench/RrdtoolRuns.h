#pragma once
// What the benchmarks against `rrdtool graph` share: timing a program as a
// whole process, from spawn to exit, and an rrdtool database of one-second
// points filled through rrdtool's command pipe.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace rrdruns {

// Runs `args` (the program first) with its output discarded; the seconds
// from spawn to exit, negative when it could not run or failed.
inline double timedRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto ended = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(ended - started).count();
}

// An rrdtool database at `rrd` of `count` one-second points from the Unix
// time `unixStart`, point i holding value(i); a thousand points a line.
inline bool makeRrd(const QString& rrdtool, const QString& rrd, qint64 unixStart, int count,
                    const std::function<double(int)>& value)
{
    QProcess p;
    p.start(rrdtool, {QStringLiteral("-")});
    if (!p.waitForStarted())
        return false;
    p.write(QStringLiteral("create %1 --start %2 --step 1 DS:v:GAUGE:2:U:U RRA:AVERAGE:0.5:1:%3\n")
                .arg(rrd)
                .arg(unixStart - 1)
                .arg(count)
                .toUtf8());
    for (int i = 0; i < count;) {
        QByteArray line = "update " + rrd.toUtf8();
        for (int end = std::min(count, i + 1000); i < end; ++i)
            line += ' ' + QByteArray::number(unixStart + i) + ':' + QByteArray::number(value(i), 'g', 17);
        p.write(line + '\n');
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           !p.readAllStandardOutput().contains("ERROR");
}

}  // namespace rrdruns
