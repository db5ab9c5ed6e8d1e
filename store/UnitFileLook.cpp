#include "store/UnitFileLook.h"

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
    if (seen && seen->known() && status->inode != 0 && !seen->sameFile(*status))
        return Change::Replaced;
    if (status->length != expectedLength)
        return Change::Resized;
    if (seen && seen->known() && status->inode != 0 && status->changeNs != seen->changeNs)
        return Change::Rewritten;
    return Change::None;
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
