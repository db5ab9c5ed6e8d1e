/*
 * Opens or makes a unit's file through BinaryStream and sets the byte order of its kind before the
 * caller gets the stream, so no double is read or written in the wrong order.
 */
#include "store/UnitFiles.h"

#include "store/UnitFileFormat.h"

namespace UnitFiles {

namespace {
std::unique_ptr<BinaryStream> inByteOrder(std::unique_ptr<BinaryStream> stream, Kind kind)
{
    // A null stream from a refused open passes through unchanged for the caller to test.
    if (stream)
        stream->SetLittleEndian(kind == Kind::Index ? UnitFileFormat::kIndexLittleEndian
                                                    : UnitFileFormat::kDataLittleEndian);
    return stream;
}
}  // namespace

std::unique_ptr<BinaryStream> open(const FolderItem& file, Kind kind, Access access)
{
    return inByteOrder(BinaryStream::Open(file, access == Access::ReadWrite), kind);
}

std::unique_ptr<BinaryStream> create(const FolderItem& file, Kind kind)
{
    return inByteOrder(BinaryStream::Create(file), kind);
}

std::unique_ptr<BinaryStream> createNew(const FolderItem& file, Kind kind)
{
    return inByteOrder(BinaryStream::CreateNew(file), kind);
}

}  // namespace UnitFiles
