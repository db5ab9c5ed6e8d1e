/*
 * Turns looks at a file, by path or through an open stream, into one verdict on what happened to
 * it since it was last seen. A caller keeps what SeenOf took from an earlier look and passes it to
 * Of with a fresh one. Where that verdict is Rewritten for an index file, IndexBytesHold settles
 * whether its nodes really differ. No state is kept here.
 */
#include "store/UnitFileLook.h"

#include "store/UnitFileFormat.h"

#include <QtEndian>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace UnitFileLook {

Seen SeenOf(const BinaryStream::FileStatus& status)
{
    return {status.device, status.inode, status.changeNs};
}

std::optional<BinaryStream::FileStatus> AtPath(const QByteArray& path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    BinaryStream::FileStatus status;
    status.length = qint64(st.st_size);
    status.linked = st.st_nlink > 0;
    status.device = quint64(st.st_dev);
    status.inode = quint64(st.st_ino);
    // Change time, not modification time: a program can set the latter back, while writing moves
    // the former.
    status.changeNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return status;
}

Change Of(const std::optional<BinaryStream::FileStatus>& status, qint64 expectedLength, const Seen* seen,
          bool nameTaken)
{
    if (!status)
        return nameTaken ? Change::Replaced : Change::Removed;
    if (!status->linked)
        return nameTaken ? Change::Replaced : Change::Removed;
    // Identity is tested before length, so a replacement of another size is Replaced, not Resized.
    // An inode of 0 on either side skips this test and the change time test.
    if (seen && seen->known() && status->inode != 0 && !seen->sameFile(*status))
        return Change::Replaced;
    if (status->length != expectedLength)
        return Change::Resized;
    if (seen && seen->known() && status->inode != 0 && status->changeNs != seen->changeNs)
        return Change::Rewritten;
    return Change::None;
}

bool IndexBytesHold(const QByteArray& bytes, const QVector<double>& dates)
{
    constexpr qint64 kNode = UnitFileFormat::kIndexEntrySize;
    // Equal sizes keep the loop's reads inside the buffer: 3 dates need exactly 24 bytes, and a
    // 25th fails here.
    if (bytes.size() != qint64(dates.size()) * kNode)
        return false;
    for (qsizetype i = 0; i < dates.size(); ++i) {
        const double date = qFromLittleEndian<double>(bytes.constData() + i * kNode);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (std::memcmp(&date, &dates.at(i), sizeof date) != 0)
            return false;
    }
    return true;
}

const char* Verb(Change change)
{
    switch (change) {
    case Change::None:
        return "is unchanged";
    case Change::Resized:
        return "was cut or lengthened";
    case Change::Replaced:
        return "was replaced";
    case Change::Removed:
        return "was removed";
    case Change::Rewritten:
        return "was written over";
    }
    return "changed";
}

}  // namespace UnitFileLook
