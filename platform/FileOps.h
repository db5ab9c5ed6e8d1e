#pragma once
// File operations that the framework's plug-in pack gave: exchanging the
// contents of two files, logical and physical length, volume identity and
// free space. Every function works on paths (SyncDescriptor on an open
// descriptor as well); none throws.

#include <QString>
#include <QtGlobal>

class FileLayer;
class FolderItem;

namespace FileOps {

// Exchanges the contents of `newFile` and `target`: the two names are
// swapped atomically (`files`' Exchange). Nothing is flushed here:
// the caller brings `newFile`'s bytes to disk before and the folder after
// (SafeReplace::ReplaceFile does both, each once, and checks both).
// Returns 0 on success: `target` holds the bytes `newFile` had, and
// `newFile` the previous bytes of `target`.
// Where the file system refuses the exchange (EINVAL, ENOSYS, EOPNOTSUPP)
// `newFile` is renamed over `target` instead, also atomically; the result
// is then 0 as well, but `target` holds the new bytes and `newFile` no
// longer exists (callers delete the temporary file afterwards either way).
// Any other failure returns its errno (ENOENT when either file is missing)
// and leaves both files as they were.
int ExchangeFiles(FileLayer& files, const FolderItem& newFile, const FolderItem& target);

// st_size; -1 when the file cannot be looked at.
qint64 LogicalLength(const FolderItem& file);
// Bytes allocated on disk, st_blocks * 512; -1 when the file cannot be
// looked at. Smaller than the logical length for sparse files.
qint64 PhysicalLength(const FolderItem& file);
// The device id (st_dev) of the volume holding the item; 0 when it cannot
// be looked at.
quint64 VolumeId(const FolderItem& item);
// Bytes free for an unprivileged user on the volume holding the item
// (statvfs f_bavail * f_frsize); -1 when it cannot be looked at.
qint64 FreeSpace(const FolderItem& item);
// fsync of the file at `path` (a file or a folder) through `files`; true on
// success, else false with errno set to the fsync's reason.
bool SyncFile(FileLayer& files, const QString& path);
// The flush of the whole file system that holds the folder at `folder`
// (`files`' SyncFileSystem); true on success, else false with errno set.
bool SyncFileSystem(FileLayer& files, const QString& folder);
// fsync of the open descriptor `fd`, which belongs to the file at `path`;
// 0 or the errno. Syncing the descriptor that wrote the bytes reports a
// write-back error that a later open might not see.
int SyncDescriptor(int fd, const QString& path);
// What the system says to writing the file or folder at `path` now, as an
// errno; 0 when it may be written. Asked for this process's effective user
// and capabilities: access() answers for the real user, and gives root back
// the capabilities that let it write anything, which a process that set
// them aside does not have.
int WriteRefusal(const QString& path);

}  // namespace FileOps
