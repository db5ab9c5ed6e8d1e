#include "platform/DescriptorLimit.h"

#include <QFile>

#include <limits>
#include <pthread.h>
#include <sys/resource.h>

namespace DescriptorLimit {

namespace {

// No process may hold more descriptors than fs.nr_open, and a soft limit
// above it is refused; an unlimited hard limit is raised only that far.
rlim_t kernelMost()
{
    QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
    bool ok = false;
    qint64 most = 0;
    if (file.open(QIODevice::ReadOnly))
        most = file.readAll().trimmed().toLongLong(&ok);
    return ok && most > 0 ? rlim_t(most) : rlim_t(1) << 20;
}

// The limit the program started with, kept for its children; a soft limit
// of zero until the limit was raised.
rlimit sStartingLimit{};

qint64 asCount(rlim_t value)
{
    if (value == RLIM_INFINITY || value > rlim_t(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(value);
}

}  // namespace

qint64 RaiseToHardLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == limit.rlim_max)
        return asCount(limit.rlim_cur);
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kernelMost() : limit.rlim_max;
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) {
        // Programs the desktop opens for us (a folder, a link) are started
        // by Qt with fork(), where no child modifier can be given: every
        // fork's child puts the limit back. A QProcess that Qt starts with
        // its own clone call takes RestoreForChild as its modifier.
        static const bool registered = pthread_atfork(nullptr, nullptr, RestoreForChild) == 0;
        Q_UNUSED(registered);
        sStartingLimit = limit;
        return asCount(raised.rlim_cur);
    }
    return asCount(limit.rlim_cur);
}

qint64 Current()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return asCount(limit.rlim_cur);
}

void RestoreForChild()
{
    if (sStartingLimit.rlim_cur != 0)
        setrlimit(RLIMIT_NOFILE, &sStartingLimit);
}

}  // namespace DescriptorLimit
