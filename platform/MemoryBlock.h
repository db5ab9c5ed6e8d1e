#pragma once
// A growable block of bytes with a byte order, as the framework's memory
// block: numbers are read and written at byte offsets in the block's order
// (big-endian unless LittleEndian is set), and every access outside the
// block raises OutOfBoundsException instead of touching memory it does not
// own. Texts are raw bytes (UTF-8 passed through, no conversion).
//
// A MemoryBlock is a value (copying copies the bytes, cheaply, through
// QByteArray's implicit sharing). Code that must share one block between
// owners (arrays of blocks that are merged without copying) holds it
// through std::shared_ptr<MemoryBlock>.

#include <QByteArray>
#include <QtGlobal>
#include <stdexcept>
#include <string>

// Raised by every MemoryBlock access outside [0, Size()).
class OutOfBoundsException : public std::out_of_range {
public:
    explicit OutOfBoundsException(const std::string& what) : std::out_of_range(what) {}
};

class MemoryBlock {
public:
    // A block of `size` zero bytes; a negative size raises OutOfBoundsException.
    explicit MemoryBlock(qint64 size = 0);
    // A block holding a copy of `bytes`.
    explicit MemoryBlock(const QByteArray& bytes);

    // Byte order of the numeric accessors; false (big-endian) by default.
    bool LittleEndian() const { return m_littleEndian; }
    void SetLittleEndian(bool little) { m_littleEndian = little; }

    qint64 Size() const { return m_bytes.size(); }
    // Grows with zero bytes or cuts the block; a negative size raises.
    void SetSize(qint64 size);

    // Numeric accessors at a byte offset, honouring LittleEndian.
    quint8 UInt8Value(qint64 offset) const;
    qint8 Int8Value(qint64 offset) const;
    quint16 UInt16Value(qint64 offset) const;
    qint16 Int16Value(qint64 offset) const;
    quint32 UInt32Value(qint64 offset) const;
    qint32 Int32Value(qint64 offset) const;
    quint64 UInt64Value(qint64 offset) const;
    qint64 Int64Value(qint64 offset) const;
    double DoubleValue(qint64 offset) const;  // IEEE 754 binary64

    void SetUInt8Value(qint64 offset, quint8 v);
    void SetInt8Value(qint64 offset, qint8 v);
    void SetUInt16Value(qint64 offset, quint16 v);
    void SetInt16Value(qint64 offset, qint16 v);
    void SetUInt32Value(qint64 offset, quint32 v);
    void SetInt32Value(qint64 offset, qint32 v);
    void SetUInt64Value(qint64 offset, quint64 v);
    void SetInt64Value(qint64 offset, qint64 v);
    void SetDoubleValue(qint64 offset, double v);

    // `length` bytes from `offset`, as raw bytes. Raises when the range
    // leaves the block or length is negative.
    QByteArray StringValue(qint64 offset, qint64 length) const;
    // Writes all of `bytes` at `offset`; raises (writing nothing) when they
    // would not fit. The block does not grow.
    void SetString(qint64 offset, const QByteArray& bytes);

    // The whole block as raw bytes.
    const QByteArray& Bytes() const { return m_bytes; }
    QByteArray& Bytes() { return m_bytes; }

private:
    void check(qint64 offset, qint64 length) const;

    QByteArray m_bytes;
    bool m_littleEndian = false;
};
