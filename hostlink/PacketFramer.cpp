/*
 * Cuts a growing byte buffer into packets by the length each one carries. Append adds bytes, and
 * Next hands out one packet per call, moving a read offset instead of shifting the buffer.
 */
#include "hostlink/PacketFramer.h"

#include "hostlink/RawTargetCommand.h"

#include <QtEndian>

void PacketFramer::Append(const QByteArray& bytes)
{
    // Bytes already handed out are removed only once they fill half the buffer: at offset 600 of
    // 1000 the other 400 move up, at 300 nothing moves.
    if (mOffset > 0 && mOffset >= mBuffer.size() / 2) {
        mBuffer.remove(0, mOffset);
        mOffset = 0;
    }
    mBuffer.append(bytes);
}

quint32 PacketFramer::LengthField(const char* prefix)
{
    return qFromLittleEndian<quint32>(prefix + RawTargetCommand::kLengthOffset);
}

bool PacketFramer::IsSaneLength(quint32 length)
{
    return length >= quint32(RawTargetCommand::kFixedPartLength) && length <= RawTargetCommand::kMaxPacketLength;
}

PacketFramer::Step PacketFramer::Next(QByteArray& packet, quint32& badLength)
{
    const qsizetype available = mBuffer.size() - mOffset;
    if (available < RawTargetCommand::kFramingPrefixLength)
        return Step::NeedMore;
    const quint32 length = LengthField(mBuffer.constData() + mOffset);
    if (!IsSaneLength(length)) {
        badLength = length;
        Clear();
        return Step::BadLength;
    }
    // The offset stays put, so the same prefix is read again when more bytes arrive.
    if (available < qsizetype(length))
        return Step::NeedMore;
    packet = mBuffer.mid(mOffset, qsizetype(length));
    mOffset += qsizetype(length);
    if (mOffset == mBuffer.size()) {
        mBuffer.clear();
        mOffset = 0;
    }
    return Step::Packet;
}

void PacketFramer::Clear()
{
    mBuffer.clear();
    mOffset = 0;
}
