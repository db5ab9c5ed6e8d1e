#pragma once
// The binary form of a keyed document, shared by its writer and its reader.
//
// A document is a header, a run of items and an end mark:
//
//   header (8 bytes): magic "Vemb" (4), version (1), byte order (1), two
//                     spaces (2, not interpreted)
//   'V' item: key length (int32), key bytes, value length (int32), value bytes
//   'O' item: name length (int32), name bytes, then the child document in
//             full (its own header, items and end mark)
//   'E'       end of this document
//
// Lengths are signed 32-bit byte counts in the byte order the header names;
// texts are UTF-8 without terminator. The writer puts every 'V' item first,
// then one 'O' item per child, then 'E', and always writes version 'A' and
// order 'L'. The reader accepts items in any order and skips unknown tags.

#include <QtGlobal>

namespace CXMLBinaryData {

// "Vemb"; the reader matches it with letter case ignored, as every text
// comparison of the program does.
constexpr char kMagic[4] = {'V', 'e', 'm', 'b'};
constexpr int kMagicSize = 4;
// Version written; the reader accepts every version byte below kFirstUnknownVersion.
constexpr quint8 kVersion = 0x41;              // 'A'
constexpr quint8 kFirstUnknownVersion = 0x42;  // 'B' and above are from a newer writer
// Byte order of the lengths that follow the header.
constexpr quint8 kOrderLittle = 0x4C;  // 'L', always written
constexpr quint8 kOrderBig = 0x42;     // 'B', accepted on input
constexpr quint8 kPadding = 0x20;      // the two header bytes after the order byte
constexpr int kHeaderSize = 8;

// Item tags.
constexpr quint8 kTagValue = 0x56;      // 'V'
constexpr quint8 kTagContainer = 0x4F;  // 'O'
constexpr quint8 kTagEnd = 0x45;        // 'E'

// Documents read from outside (files, packet payloads) are untrusted. The
// deepest tree the program builds is four levels (preferences, saved graphs,
// graph, series); anything far deeper is damage or an attack on the stack.
// The writer refuses the same depth so that it never writes a file the
// reader would reject.
constexpr int kMaxNestingDepth = 64;

}  // namespace CXMLBinaryData
