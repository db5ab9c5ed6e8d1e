#pragma once
// Folders that refuse writes while an object lives, for the tests of a
// database folder that cannot be written.
//
// ReadOnlyFolder: a folder in which no file can be made while the object
// lives, as on a read-only mount, also for a test that runs as root: the
// folder loses its write bits and the calling thread sets aside the
// capability that lets root write anyway. Both come back at the end. Files
// already in the folder stay writable, as they are when only the folder is
// read-only. Capabilities belong to a thread: only the thread that made the
// object is refused, which is the main thread that makes the units.
//
// ReadOnlyVolume: a folder whose files refuse writing too, every process
// alike (mounting needs root).

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>
#include <linux/capability.h>
#include <sys/mount.h>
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

// A folder on a volume of its own (a tmpfs, filled by `fill`) that the
// kernel remounted read-only, as after a disk error: every file in it, the
// units' included, refuses to be opened for writing, also for root. Lift()
// makes it writable again; it stays mounted while the object lives.
class ReadOnlyVolume {
public:
    ReadOnlyVolume(const QString& path, const std::function<void()>& fill) : mPath(QFile::encodeName(path))
    {
        if (::mount("tmpfs", mPath.constData(), "tmpfs", 0, "size=4m") != 0)
            return;
        mMounted = true;
        fill();
        mReadOnly = ::mount(nullptr, mPath.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyVolume()
    {
        if (mMounted)
            ::umount2(mPath.constData(), MNT_DETACH);
    }
    ReadOnlyVolume(const ReadOnlyVolume&) = delete;
    ReadOnlyVolume& operator=(const ReadOnlyVolume&) = delete;

    bool readOnly() const { return mReadOnly; }
    bool lift() { return ::mount(nullptr, mPath.constData(), nullptr, MS_REMOUNT, nullptr) == 0; }

private:
    QByteArray mPath;
    bool mMounted = false;
    bool mReadOnly = false;
};

}  // namespace testsupport
