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
// ReadOnlyFiles: files that cannot be written (mode 444) in a folder that
// can, for the calling thread, root included, in the same way.
//
// ReadOnlyVolume: a folder whose files refuse writing too, every process
// alike (mounting needs root).

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <linux/capability.h>
#include <optional>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

// Sets aside, for the calling thread while it lives, the capability that
// lets root write what its permissions refuse.
class WriteOverrideSetAside {
public:
    WriteOverrideSetAside()
    {
        if (syscall(SYS_capget, &mHeader, mCaps) == 0 && (mCaps[0].effective & (1u << CAP_DAC_OVERRIDE))) {
            __user_cap_data_struct lowered[2] = {mCaps[0], mCaps[1]};
            lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            mLowered = syscall(SYS_capset, &mHeader, lowered) == 0;
        }
    }
    ~WriteOverrideSetAside()
    {
        if (mLowered)
            syscall(SYS_capset, &mHeader, mCaps);
    }
    WriteOverrideSetAside(const WriteOverrideSetAside&) = delete;
    WriteOverrideSetAside& operator=(const WriteOverrideSetAside&) = delete;

private:
    __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mCaps[2]{};
    bool mLowered = false;
};

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : mPath(path), mPermissions(QFile::permissions(path))
    {
        QFile::setPermissions(mPath, mPermissions & ~kWriteBits);
        mSetAside.emplace();
    }
    ~ReadOnlyFolder()
    {
        mSetAside.reset();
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

    static constexpr QFile::Permissions kWriteBits{QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup |
                                                   QFile::WriteOther};

private:
    QString mPath;
    QFile::Permissions mPermissions;
    std::optional<WriteOverrideSetAside> mSetAside;
};

class ReadOnlyFiles {
public:
    explicit ReadOnlyFiles(const QStringList& paths)
    {
        for (const QString& path : paths) {
            mKept.push_back({path, QFile::permissions(path)});
            QFile::setPermissions(path, QFile::permissions(path) & ~ReadOnlyFolder::kWriteBits);
        }
        mSetAside.emplace();
    }
    ~ReadOnlyFiles()
    {
        mSetAside.reset();
        for (const auto& [path, permissions] : mKept)
            QFile::setPermissions(path, permissions);
    }
    ReadOnlyFiles(const ReadOnlyFiles&) = delete;
    ReadOnlyFiles& operator=(const ReadOnlyFiles&) = delete;

    // Whether the files refuse writing now (a test asserts it first).
    bool RefuseWriting() const
    {
        for (const auto& [path, permissions] : mKept)
            if (QFile file(path); file.open(QIODevice::ReadWrite))
                return false;
        return true;
    }

private:
    std::vector<std::pair<QString, QFile::Permissions>> mKept;
    std::optional<WriteOverrideSetAside> mSetAside;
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
