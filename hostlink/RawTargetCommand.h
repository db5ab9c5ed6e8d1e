#pragma once
// The byte form of one host packet (RawTargetCommand) and of the greeting.
// Every multi-byte number is little-endian; codes are four bytes each.
//
//   offset width field
//   0      1     header byte ("T" in every packet this program makes)
//   1      4     total length, unsigned 32-bit, header byte through last
//                payload byte
//   5      1     version: 2 when a keyed-document block follows, else 1
//   6      4     packet id, unsigned 32-bit
//   10     1     flags; kCompressedFlag marks a compressed payload
//   11     4     command code
//   15     4     data (payload) type code
//   19     4     target class code
//   23     4     target name form code
//   27     4     sender class code
//   31     8     sender id, IEEE-754 double
//   39     8     target id, IEEE-754 double
//   47     4     version 2 only: document length L (0: no document)
//   51     L     version 2 only: the keyed document's binary form ("Vemb")
//   47|51+L ...  payload
//
// A compressed payload is the plain length (unsigned 32-bit) followed by a
// zlib stream (RFC 1950) of the plain payload at level 6.

#include <QByteArray>
#include <QtGlobal>

namespace RawTargetCommand {

constexpr int kHeaderOffset = 0;
constexpr int kLengthOffset = 1;
constexpr int kVersionOffset = 5;
constexpr int kPacketIDOffset = 6;
constexpr int kFlagsOffset = 10;
constexpr int kCommandOffset = 11;
constexpr int kDataTypeOffset = 15;
constexpr int kTargetClassOffset = 19;
constexpr int kTargetNameFormOffset = 23;
constexpr int kSenderClassOffset = 27;
constexpr int kSenderIDOffset = 31;
constexpr int kTargetIDOffset = 39;
// The fixed part: a packet with neither document nor payload is this long.
constexpr int kFixedPartLength = 47;
// Where a version-2 packet's document length stands.
constexpr int kDocumentLengthOffset = 47;
// Bytes the framing needs to read a packet's total length.
constexpr int kFramingPrefixLength = 5;

constexpr quint8 kVersionPlain = 1;
constexpr quint8 kVersionWithDocument = 2;
constexpr quint8 kCompressedFlag = 2;

// Payloads at or above these lengths are compressed when they are set.
constexpr qint64 kStringCompressFrom = 8000;
constexpr qint64 kPlistCompressFrom = 8001;
constexpr qint64 kBinaryCompressFrom = 8001;
constexpr int kZlibLevel = 6;

// Largest packet the framing accepts from the host. The host's largest
// packet is its whole unit list (a few hundred bytes per unit, compressed
// when large); 64 MiB holds a list of well over a hundred thousand units
// uncompressed. A larger length can only be a corrupt stream, and accepting
// it would let the receive buffer grow without bound.
constexpr quint32 kMaxPacketLength = 64u * 1024u * 1024u;
// Largest plain length a compressed payload may declare: the same bound as
// a packet sent plain, since the plain payload is what the handlers hold.
// A packet declaring more is dropped before anything is inflated, and the
// inflater never writes past the declared length whatever the stream holds.
constexpr quint32 kMaxInflatedLength = kMaxPacketLength;

// Most values and child documents one keyed document of a packet may hold
// (its document block and a "plst" payload are each bounded), counted over
// the whole tree. The host's largest document is its unit list: a few
// values per unit, so 500,000 leaves room for well over fifty thousand
// units, ten times the largest list a host is known to send. Without it,
// a compressed packet of a hundred kilobytes inflates to millions of empty
// documents (each a few hundred bytes in memory) within kMaxInflatedLength.
constexpr qint64 kMaxDocumentElements = 500000;

// Most bytes waiting to be written to the host. A host that reads keeps this
// near empty; one that stops reading while pictures and log lines go out
// would otherwise grow the program's memory without end. Past it the host
// counts as gone and the connection is closed.
constexpr qint64 kMaxOutgoingBytes = qint64{64} * 1024 * 1024;

// The greeting sent once per connection, before any packet.
inline QByteArray Greeting()
{
    return QByteArrayLiteral("targeting:999\r");
}

}  // namespace RawTargetCommand
