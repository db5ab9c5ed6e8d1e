#pragma once
// What the benchmarks against `rrdtool graph` share: timing a program as a
// whole process, from spawn to exit, timing rrdtool's own library drawing
// in this process (when its development files were there at build time),
// and an rrdtool database of one-second points filled through rrdtool's
// command pipe.

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifdef VEMO_BENCH_LIBRRD
#include <rrd.h>
#endif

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

#ifdef VEMO_BENCH_LIBRRD
constexpr bool kLibraryBuiltIn = true;

// `rrdtool graph` as rrdtool's library does it inside a program: `args` as
// the command takes them after its file name, the picture kept in memory
// (the file "-"). The seconds it took, negative after an error (printed);
// `pngBytes` gets the picture's size.
inline double graphInProcess(const std::vector<std::string>& args, long long* pngBytes = nullptr)
{
    std::vector<std::string> words = {"graph", "-"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    rrd_clear_error();
    const auto started = std::chrono::steady_clock::now();
    rrd_info_t* info = rrd_graph_v(int(words.size()), argv.data());
    const auto ended = std::chrono::steady_clock::now();
    if (!info) {
        std::printf("rrdtool's library: %s\n", rrd_get_error());
        return -1;
    }
    long long bytes = 0;
    for (const rrd_info_t* i = info; i; i = i->next)
        if (i->type == RD_I_BLO && std::string(i->key) == "image")
            bytes = (long long)i->value.u_blo.size;
    rrd_info_free(info);
    if (bytes == 0) {
        std::printf("rrdtool's library drew no picture\n");
        return -1;
    }
    if (pngBytes)
        *pngBytes = bytes;
    return std::chrono::duration<double>(ended - started).count();
}
#else
constexpr bool kLibraryBuiltIn = false;
#endif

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
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !p.readAllStandardOutput().contains("ERROR");
}

}  // namespace rrdruns
