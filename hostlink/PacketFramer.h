#pragma once
// Cuts the host socket's byte stream into packets by their length field
// (hostlink/RawTargetCommand.h). Knows nothing of sockets or of packet
// contents, so the receive loop, the tests and the fuzzer share it.
//
// A length below the fixed part or above kMaxPacketLength cannot start a
// packet: the stream has lost its framing, and nothing after it can be
// trusted. The framer then reports it once and empties itself; the receive
// loop closes the connection.

#include <QByteArray>
#include <QtGlobal>

class PacketFramer {
public:
    enum class Step {
        NeedMore,   // no complete packet yet
        Packet,     // one packet was cut off the front
        BadLength,  // a length no packet can have; the buffer was emptied
    };

    void Append(const QByteArray& bytes);

    // The next step. For Packet, `packet` receives its bytes; for
    // BadLength, `badLength` receives the length read. A complete packet is
    // always handed out before a bad length that follows it is reported.
    Step Next(QByteArray& packet, quint32& badLength);

    // Bytes received and not yet cut into packets.
    qint64 BufferedBytes() const { return mBuffer.size() - mOffset; }
    void Clear();

    // The length field of a packet whose first five bytes are `prefix`.
    static quint32 LengthField(const char* prefix);
    static bool IsSaneLength(quint32 length);

private:
    QByteArray mBuffer;
    // Bytes before mOffset are already handed out; dropped when the rest
    // is compacted, so many small packets in one read cost linear time.
    qsizetype mOffset = 0;
};
