#pragma once
// Texts in and out of memory blocks as raw bytes: four-character codes and
// text payloads of packets, received socket data, descriptor data. No
// encoding is applied and nothing stops at a zero byte.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class MemoryBlock;

namespace MemoryblockExtension {

// The `length` bytes at `offset`. A range outside the block raises
// OutOfBoundsException.
QByteArray GetString(const MemoryBlock& block, qint64 offset, qint64 length);

// Writes every byte of `text` at `offset` (a text's length in bytes, not in
// characters; UTF-8 for a QString). No terminator, no length; the block does
// not grow, and a range outside it raises OutOfBoundsException.
void SetString(MemoryBlock& block, const QByteArray& text, qint64 offset);
void SetString(MemoryBlock& block, const QString& text, qint64 offset);

}  // namespace MemoryblockExtension
