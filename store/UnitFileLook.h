#pragma once
// What the store last saw of one of a unit's files, and the one comparison
// by which a look at that file tells whether another program changed it
// since. The data file is looked at before every value is written into it,
// the index file wherever the store is about to write into it or vouch for
// it (a node written, the files opened again, the start-up cache written):
// the same look, the same answer, for either file.

#include "platform/BinaryStream.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>
#include <optional>

namespace UnitFileLook {

enum class Change {
    None,       // as the unit left it
    Resized,    // cut or lengthened in place
    Replaced,   // another file has its name (renamed over it, a backup put back)
    Removed,    // no name leads to it any more, and none is there
    Rewritten,  // its length kept, its bytes changed
};

// Which file the unit last saw under the name, and its change time then;
// unknown (inode 0) until the unit first looks with identity.
struct Seen {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 changeNs = 0;
    bool known() const { return inode != 0; }
    bool sameFile(const BinaryStream::FileStatus& status) const
    {
        return status.device == device && status.inode == inode;
    }
};

Seen SeenOf(const BinaryStream::FileStatus& status);

// The file at `path` looked at with identity, as an open stream's Status;
// none when nothing is there or it cannot be looked at.
std::optional<BinaryStream::FileStatus> AtPath(const QByteArray& path);

// What became of a file the unit expects to be `expectedLength` bytes long,
// from a look at the stream it holds open (`linked` false once no name
// leads to it: `nameTaken` then tells whether another file has the name) or
// at the name alone. A look with identity against a known `seen` also tells
// a file put in its place; only the change time tells Rewritten apart, and
// only as "maybe": the caller compares the bytes.
Change Of(const std::optional<BinaryStream::FileStatus>& status, qint64 expectedLength, const Seen* seen = nullptr,
          bool nameTaken = false);

// Whether `bytes`, read from an index file (one byte more than the dates
// take, to see that it ends there), are exactly the nodes `dates`, compared
// as bits: a damaged date may be no number, and a NaN equals nothing.
bool IndexBytesHold(const QByteArray& bytes, const QVector<double>& dates);

// How a change is told in a log line: "was cut or lengthened", "was
// replaced", ...
const char* Verb(Change change);

}  // namespace UnitFileLook
