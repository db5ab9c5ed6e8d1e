#pragma once
// A folder in which no file can be made while the object lives, as on a
// read-only mount, also for a test that runs as root: the folder loses its
// write bits and the calling thread sets aside the capability that lets
// root write anyway. Both come back at the end. Files already in the
// folder stay writable, as they are when only the folder is read-only.
//
// Capabilities belong to a thread: only the thread that made the object is
// refused, which is the main thread that makes the units.

#include <QDir>
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : mPath(path), mPermissions(QFile::permissions(path))
    {
        QFile::setPermissions(
            mPath, mPermissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        if (syscall(SYS_capget, &mHeader, mCaps) == 0 && (mCaps[0].effective & (1u << CAP_DAC_OVERRIDE))) {
            __user_cap_data_struct lowered[2] = {mCaps[0], mCaps[1]};
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            mLowered = syscall(SYS_capset, &mHeader, lowered) == 0;
        }
    }
    ~ReadOnlyFolder()
    {
        if (mLowered)
            syscall(SYS_capset, &mHeader, mCaps);
        QFile::setPermissions(mPath, mPermissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether a new file is refused in it now (a test asserts it first).
    bool RefusesNewFiles() const
    {
        QFile probe(QDir(mPath).filePath(QStringLiteral(".probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    }

private:
    QString mPath;
    QFile::Permissions mPermissions;
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mCaps[2]{};
    bool mLowered = false;
};

}  // namespace testsupport
