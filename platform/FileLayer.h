#pragma once
// The calls through which the program's safe file writes reach the disk:
// the writes of the temporary file, its sync, and the exchange that puts it
// in place; and the move of a whole database folder. The composition root
// hands the real one down with the services; a test hands in one that fails
// a write, a sync or a move, or writes short.

#include <QString>
#include <QtGlobal>

class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Writes up to `count` bytes at `offset` of the open descriptor `fd`,
    // which belongs to the file at `path`: the bytes written (possibly fewer
    // than asked), or -1 with errno set.
    virtual qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) = 0;
    // fsync of the open descriptor `fd` (a file or a folder at `path`): 0 or
    // the errno.
    virtual int Sync(int fd, const QString& path) = 0;
    // syncfs of the file system that holds the open descriptor `fd` (of the
    // folder at `path`): every file written there reaches the disk, in one
    // flush of the file system's journal instead of one per file: 0 or the
    // errno.
    virtual int SyncFileSystem(int fd, const QString& path) = 0;
    // Swaps the two names atomically (renameat2 RENAME_EXCHANGE): 0 or the
    // errno; EINVAL, ENOSYS or EOPNOTSUPP where the file system cannot.
    virtual int Exchange(const QString& a, const QString& b) = 0;
    // Moves the file or folder at `from` to `to` as FolderItem::MoveTo does
    // (a folder may take an empty folder's place): 0 or the errno.
    virtual int Move(const QString& from, const QString& to) = 0;
};

// The operating system's calls.
class SystemFileLayer final : public FileLayer {
public:
    qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) override;
    int Sync(int fd, const QString& path) override;
    int SyncFileSystem(int fd, const QString& path) override;
    int Exchange(const QString& a, const QString& b) override;
    int Move(const QString& from, const QString& to) override;
};
