#pragma once
// A file layer that fails what the test says and does the rest for real:
// a sync, an exchange or a move answered by the test, a file whose
// writes stop short, as on a full disk, and writes that fail outright.

#include "platform/FileLayer.h"

#include <QString>

#include <cerrno>
#include <functional>
#include <optional>

namespace testsupport {

class FakeFileLayer final : public FileLayer {
public:
    // When set, stands in for the fsync: gets the path and answers 0 (the
    // sync is taken as done, without one) or the errno it fails with.
    std::function<int(const QString& path)> sync;
    // When set, stands in for the flush of a whole file system: gets the
    // folder's path and answers 0 (taken as done) or the errno.
    std::function<int(const QString& folder)> syncFileSystem;
    // When set, stands in for the atomic swap of two names: answers 0 (and
    // must then have swapped them) or the errno it fails with.
    std::function<int(const QString& a, const QString& b)> exchange;
    // When set, stands in for the move of a file or folder: answers 0 (and
    // must then have moved it) or the errno it fails with.
    std::function<int(const QString& from, const QString& to)> move;

    // The file at `path` takes `limit` bytes at most: the write that crosses
    // it puts only what fits, and the next fails with `error`.
    struct ShortWrite {
        QString path;
        qint64 limit = 0;
        int error = ENOSPC;
    };
    std::optional<ShortWrite> shortWrite;
    // When set, asked before every write: 0 lets it through, an errno fails
    // it (a disk gone read-only answers EROFS for every path).
    std::function<int(const QString& path)> writeError;

    // A sync answer that fails the one path with `error`.
    static std::function<int(const QString&)> FailSyncOf(const QString& failing, int error = EIO)
    {
        return [failing, error](const QString& p) { return p == failing ? error : 0; };
    }

    qint64 WriteAt(int fd, const char* data, qint64 count, qint64 offset, const QString& path) override
    {
        if (writeError) {
            if (const int error = writeError(path)) {
                errno = error;
                return -1;
            }
        }
        if (shortWrite && path == shortWrite->path) {
            if (offset >= shortWrite->limit) {
                errno = shortWrite->error;
                return -1;
            }
            count = qMin(count, shortWrite->limit - offset);
        }
        return real.WriteAt(fd, data, count, offset, path);
    }
    int Sync(int fd, const QString& path) override { return sync ? sync(path) : real.Sync(fd, path); }
    int SyncFileSystem(int fd, const QString& folder) override
    {
        return syncFileSystem ? syncFileSystem(folder) : real.SyncFileSystem(fd, folder);
    }
    int Exchange(const QString& a, const QString& b) override
    {
        return exchange ? exchange(a, b) : real.Exchange(a, b);
    }
    int Move(const QString& from, const QString& to) override { return move ? move(from, to) : real.Move(from, to); }

private:
    SystemFileLayer real;
};

}  // namespace testsupport
