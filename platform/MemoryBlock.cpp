/*
 * Reads and writes numbers and raw byte runs at byte offsets inside one QByteArray. Typed
 * accessors pass a range check before touching the buffer, then convert between the block's byte
 * order and the machine's. Signed and double accessors go through the unsigned one of the same
 * width, so checking and ordering stay in one place. The order flag is consulted at each access,
 * so changing it reinterprets stored bytes rather than rearranging them.
 */
#include "platform/MemoryBlock.h"

#include <QtEndian>
#include <cstring>

namespace {

// Bytes 01 02 load as 258 in big-endian order and as 513 in little-endian order. The pointer needs
// no alignment, so odd offsets work, but the caller must have checked the range.
template <typename T>
T loadOrdered(const char* p, bool little)
{
    return little ? qFromLittleEndian<T>(p) : qFromBigEndian<T>(p);
}

template <typename T>
void storeOrdered(char* p, T v, bool little)
{
    if (little)
        qToLittleEndian<T>(v, p);
    else
        qToBigEndian<T>(v, p);
}

}  // namespace

MemoryBlock::MemoryBlock(qint64 size)
{
    if (size < 0)
        throw OutOfBoundsException("MemoryBlock: negative size " + std::to_string(size));
    m_bytes = QByteArray(size, '\0');
}

MemoryBlock::MemoryBlock(const QByteArray& bytes) : m_bytes(bytes) {}

void MemoryBlock::SetSize(qint64 size)
{
    if (size < 0)
        throw OutOfBoundsException("MemoryBlock::SetSize: negative size " + std::to_string(size));
    const qint64 old = m_bytes.size();
    m_bytes.resize(size);
    // QByteArray::resize leaves added bytes uninitialized, so the tail is cleared here: growing
    // from 4 to 10 zeroes 6 bytes starting at offset 4.
    if (size > old)
        std::memset(m_bytes.data() + old, 0, size - old);
}

void MemoryBlock::check(qint64 offset, qint64 length) const
{
    // Written so that no sum can overflow: offset and length are each
    // bounded by the size before they are added.
    const qint64 size = m_bytes.size();
    // With size 10, offset 8 and length 4 fail because only 2 bytes remain. Offset 10 with length
    // 0 passes, so an empty range may sit at the very end.
    if (offset < 0 || length < 0 || offset > size || length > size - offset)
        throw OutOfBoundsException("MemoryBlock: access of " + std::to_string(length) + " bytes at offset " +
                                   std::to_string(offset) + " outside a block of " + std::to_string(size) + " bytes");
}

quint8 MemoryBlock::UInt8Value(qint64 offset) const
{
    check(offset, 1);
    return quint8(m_bytes.constData()[offset]);
}

qint8 MemoryBlock::Int8Value(qint64 offset) const
{
    return qint8(UInt8Value(offset));
}

quint16 MemoryBlock::UInt16Value(qint64 offset) const
{
    check(offset, 2);
    return loadOrdered<quint16>(m_bytes.constData() + offset, m_littleEndian);
}

qint16 MemoryBlock::Int16Value(qint64 offset) const
{
    // The cast keeps the bit pattern: 0xFFFE becomes -2.
    return qint16(UInt16Value(offset));
}

quint32 MemoryBlock::UInt32Value(qint64 offset) const
{
    check(offset, 4);
    return loadOrdered<quint32>(m_bytes.constData() + offset, m_littleEndian);
}

qint32 MemoryBlock::Int32Value(qint64 offset) const
{
    return qint32(UInt32Value(offset));
}

quint64 MemoryBlock::UInt64Value(qint64 offset) const
{
    check(offset, 8);
    return loadOrdered<quint64>(m_bytes.constData() + offset, m_littleEndian);
}

qint64 MemoryBlock::Int64Value(qint64 offset) const
{
    return qint64(UInt64Value(offset));
}

double MemoryBlock::DoubleValue(qint64 offset) const
{
    const quint64 bits = UInt64Value(offset);
    double v;
    // Copying the bits avoids the undefined behaviour of reading an integer through a double
    // pointer.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void MemoryBlock::SetUInt8Value(qint64 offset, quint8 v)
{
    check(offset, 1);
    // The non-const data() detaches a shared buffer first, so copies of this block keep their old
    // bytes.
    m_bytes.data()[offset] = char(v);
}

void MemoryBlock::SetInt8Value(qint64 offset, qint8 v)
{
    SetUInt8Value(offset, quint8(v));
}

void MemoryBlock::SetUInt16Value(qint64 offset, quint16 v)
{
    check(offset, 2);
    storeOrdered<quint16>(m_bytes.data() + offset, v, m_littleEndian);
}

void MemoryBlock::SetInt16Value(qint64 offset, qint16 v)
{
    SetUInt16Value(offset, quint16(v));
}

void MemoryBlock::SetUInt32Value(qint64 offset, quint32 v)
{
    check(offset, 4);
    storeOrdered<quint32>(m_bytes.data() + offset, v, m_littleEndian);
}

void MemoryBlock::SetInt32Value(qint64 offset, qint32 v)
{
    SetUInt32Value(offset, quint32(v));
}

void MemoryBlock::SetUInt64Value(qint64 offset, quint64 v)
{
    check(offset, 8);
    storeOrdered<quint64>(m_bytes.data() + offset, v, m_littleEndian);
}

void MemoryBlock::SetInt64Value(qint64 offset, qint64 v)
{
    SetUInt64Value(offset, quint64(v));
}

void MemoryBlock::SetDoubleValue(qint64 offset, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    SetUInt64Value(offset, bits);
}

QByteArray MemoryBlock::StringValue(qint64 offset, qint64 length) const
{
    // Needed because mid() would silently shorten a range that runs past the end.
    check(offset, length);
    return m_bytes.mid(offset, length);
}

void MemoryBlock::SetString(qint64 offset, const QByteArray& bytes)
{
    // Runs even for empty input, so an offset beyond the end still raises.
    check(offset, bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(m_bytes.data() + offset, bytes.constData(), bytes.size());
}
