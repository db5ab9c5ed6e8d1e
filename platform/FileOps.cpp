/*
 * Carries out syncs, exchanges and size queries with Linux system calls, and supplies the
 * system-backed FileLayer. SyncFile, SyncFileSystem and ExchangeFiles go through the FileLayer
 * they are given, so a substitute layer sees those calls; the length, volume and space queries ask
 * the system directly. With SystemFileLayer, control comes back here: ExchangeFiles calls its
 * Exchange, which calls renameExchange.
 */
#include "platform/FileOps.h"

#include "platform/FileLayer.h"
#include "platform/FolderItem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace FileOps {

namespace {

int renameExchange(const QString& a, const QString& b)
{
    const QByteArray na = QFile::encodeName(a), nb = QFile::encodeName(b);
    return ::renameat2(AT_FDCWD, na.constData(), AT_FDCWD, nb.constData(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

bool statItem(const FolderItem& item, struct stat& st)
{
    return !item.IsNull() && ::stat(QFile::encodeName(item.NativePath()).constData(), &st) == 0;
}

}  // namespace

int SyncDescriptor(int fd, const QString&)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int WriteRefusal(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return ::faccessat(AT_FDCWD, bytes.constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

namespace {

// Opens `path` for reading with `flags`, hands the descriptor to `sync`
// and closes it.
template <typename Sync>
bool syncOpened(const QString& path, int flags, const Sync& sync)
{
    // Read access is enough for fsync and syncfs, and a folder cannot be opened for writing. With
    // O_DIRECTORY in `flags`, a path that is not a folder fails here, and open's errno is left for
    // the caller.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    const int err = sync(fd);
    ::close(fd);
    errno = err;  // callers report the sync's reason, not close's
    return err == 0;
}

}  // namespace

bool SyncFile(FileLayer& files, const QString& path)
{
    return syncOpened(path, 0, [&](int fd) { return files.Sync(fd, path); });
}

bool SyncFileSystem(FileLayer& files, const QString& folder)
{
    return syncOpened(folder, O_DIRECTORY, [&](int fd) { return files.SyncFileSystem(fd, folder); });
}

int ExchangeFiles(FileLayer& files, const FolderItem& newFile, const FolderItem& target)
{
    if (newFile.IsNull() || target.IsNull())
        return ENOENT;
    struct stat st;
    // Both names must exist before the swap: the fallback rename below would succeed with no
    // target and so hide that it was missing.
    if (!statItem(newFile, st) || !statItem(target, st))
        return ENOENT;
    const QString a = newFile.NativePath(), b = target.NativePath();
    int err = files.Exchange(a, b);
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // The file system cannot swap two names. Renaming the new file over
        // the target is still atomic: the target holds the old or the new
        // bytes, never a mix. The previous bytes are not kept.
        err = ::rename(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) == 0 ? 0 : errno;
    }
    return err;
}

qint64 LogicalLength(const FolderItem& file)
{
    struct stat st;
    return statItem(file, st) ? qint64(st.st_size) : -1;
}

qint64 PhysicalLength(const FolderItem& file)
{
    struct stat st;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    return statItem(file, st) ? qint64(st.st_blocks) * 512 : -1;
}

quint64 VolumeId(const FolderItem& item)
{
    struct stat st;
    return statItem(item, st) ? quint64(st.st_dev) : 0;
}

qint64 FreeSpace(const FolderItem& item)
{
    if (item.IsNull())
        return -1;
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(item.NativePath()).constData(), &vfs) != 0)
        return -1;
    // f_bavail counts fragments of f_frsize bytes: 1000 fragments of 4096 bytes give 4096000.
    // Widening both factors first keeps the product in 64 bits.
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

}  // namespace FileOps

qint64 SystemFileLayer::WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString&)
{
    // pwrite takes its own offset and leaves the descriptor's file position alone. A short count
    // is passed on as it is, so the caller must write the rest.
    return qint64(::pwrite(fd, data, size_t(count), off_t(offset)));
}

int SystemFileLayer::Sync(int fd, const QString& path)
{
    return FileOps::SyncDescriptor(fd, path);
}

int SystemFileLayer::SyncFileSystem(int fd, const QString&)
{
    return ::syncfs(fd) == 0 ? 0 : errno;
}

int SystemFileLayer::Exchange(const QString& a, const QString& b)
{
    return FileOps::renameExchange(a, b);
}

int SystemFileLayer::Move(const QString& from, const QString& to)
{
    FolderItem moving(from);
    // MoveTo changes the path of the local item only; the caller gets just the code. An empty path
    // makes a null item, which MoveTo answers with ENOENT.
    return moving.MoveTo(FolderItem(to));
}
