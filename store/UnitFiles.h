#pragma once
// Opening a unit's data and index files (layouts in store/UnitFileFormat.h):
// the one place that knows which byte order each file is read in. A stream
// from here is ready for ReadDouble and WriteDouble.

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"

#include <memory>

namespace UnitFiles {

enum class Kind { Data, Index };
enum class Access { Read, ReadWrite };

// An existing file of the unit opened in its kind's byte order; null when
// the system refuses (BinaryStream::LastOpenError() says why). Never creates
// a file.
std::unique_ptr<BinaryStream> open(const FolderItem& file, Kind kind, Access access);

// The file made anew (emptied when it exists) for reading and writing, in
// its kind's byte order; null when the system refuses.
std::unique_ptr<BinaryStream> create(const FolderItem& file, Kind kind);

// The file made for reading and writing when nothing has its name yet;
// null when the system refuses, BinaryStream::LastOpenError() being EEXIST
// when the file is there already. Asking first would cost a call more.
std::unique_ptr<BinaryStream> createNew(const FolderItem& file, Kind kind);

}  // namespace UnitFiles
