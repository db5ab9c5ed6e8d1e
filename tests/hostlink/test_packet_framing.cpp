// Cutting a byte stream into packets: pieces, bursts, and lengths no packet
// can have.

#include "hostlink/PacketFramer.h"
#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Builds the raw bytes of a real packet, so the expected pieces come from the same code that
// writes packets. A null text, the default, leaves the data unset; an empty but non-null text
// would still be stored.
QByteArray packet(const QString& command, const QString& text = QString())
{
    cTargetCommand p;
    p.TargetClassType = QStringLiteral("Sysm");
    p.Command = command;
    if (!text.isNull())
        p.SetDataFromString(text);
    return p.MakeRawCommandString();
}

// Makes just the start of a packet: one filler byte, then the length in bytes 1 to 4,
// little-endian. A length of 1 gives 'T' 01 00 00 00.
QByteArray prefixWithLength(quint32 length)
{
    QByteArray b(5, 'T');
    qToLittleEndian(length, b.data() + 1);
    return b;
}

// Everything the framer yields until it needs more.
struct Drained {
    QList<QByteArray> packets;
    // Stays empty when the framer stopped for want of bytes; a refused length of 0 is still a set
    // value.
    std::optional<quint32> bad;
};

// The break after a packet leaves only the switch, so the loop asks again. Packets gathered before
// a bad length are returned along with it.
Drained drain(PacketFramer& f)
{
    Drained d;
    for (;;) {
        QByteArray raw;
        quint32 bad = 0;
        switch (f.Next(raw, bad)) {
        case PacketFramer::Step::NeedMore:
            return d;
        case PacketFramer::Step::Packet:
            d.packets << raw;
            break;
        case PacketFramer::Step::BadLength:
            d.bad = bad;
            return d;
        }
    }
}

TEST(PacketFraming, PacketArrivingByteByByteIsCutOnceWhenComplete)
{
    const QByteArray p = packet(QStringLiteral("SULs"), QStringLiteral("some payload"));
    PacketFramer f;
    for (int i = 0; i < p.size(); ++i) {
        // Draining after each byte shows a packet handed out too early as well as one that never
        // comes.
        f.Append(p.mid(i, 1));
        const Drained d = drain(f);
        EXPECT_FALSE(d.bad);
        if (i + 1 < p.size())
            EXPECT_TRUE(d.packets.isEmpty()) << i;
        else
            ASSERT_EQ(d.packets, QList<QByteArray>{p});
    }
    EXPECT_EQ(f.BufferedBytes(), 0);
}

TEST(PacketFraming, BurstYieldsEveryPacketInOrderAndKeepsTheTail)
{
    const QByteArray a = packet(QStringLiteral("Asys"));
    const QByteArray b = packet(QStringLiteral("SULs"), QStringLiteral("x"));
    const QByteArray c = packet(QStringLiteral("Ping"));
    PacketFramer f;
    // The three trailing bytes end inside the length field, so the framer cannot yet know how long
    // the last packet is.
    f.Append(a + b + c + c.left(3));
    const Drained d = drain(f);
    EXPECT_EQ(d.packets, (QList<QByteArray>{a, b, c}));
    EXPECT_EQ(f.BufferedBytes(), 3);
    f.Append(c.mid(3));
    EXPECT_EQ(drain(f).packets, QList<QByteArray>{c});
}

TEST(PacketFraming, ImpossibleLengthsEmptyTheBufferAtOnce)
{
    const struct {
        const char* what;
        quint32 length;
    } cases[] = {
        {"all bits set", 0xFFFFFFFFu},
        {"zero", 0},
        {"below the fixed part", quint32(RawTargetCommand::kFixedPartLength - 1)},
        {"above the cap", RawTargetCommand::kMaxPacketLength + 1},
    };
    for (const auto& c : cases) {
        // A fresh framer for each case, so that no state carries over from the previous length.
        PacketFramer f;
        // Reported from the five bytes alone: no waiting for bytes that a
        // broken stream would never complete.
        f.Append(prefixWithLength(c.length) + "more");
        const Drained d = drain(f);
        // Must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(d.bad) << c.what;
        EXPECT_EQ(*d.bad, c.length) << c.what;
        EXPECT_EQ(f.BufferedBytes(), 0) << c.what;
    }
}

TEST(PacketFraming, CompletePacketBeforeABadLengthIsStillHandedOut)
{
    const QByteArray good = packet(QStringLiteral("SULs"), QStringLiteral("value"));
    PacketFramer f;
    f.Append(good + prefixWithLength(0));
    const Drained d = drain(f);
    EXPECT_EQ(d.packets, QList<QByteArray>{good});
    ASSERT_TRUE(d.bad);
    EXPECT_EQ(*d.bad, 0u);
    EXPECT_EQ(f.BufferedBytes(), 0);
}

TEST(PacketFraming, SmallestAndLargestSaneLengths)
{
    // Both bounds are inclusive: one less than the first and one more than the second are refused
    // in the impossible lengths test.
    EXPECT_TRUE(PacketFramer::IsSaneLength(RawTargetCommand::kFixedPartLength));
    EXPECT_TRUE(PacketFramer::IsSaneLength(RawTargetCommand::kMaxPacketLength));
    PacketFramer f;
    const QByteArray minimal = packet(QStringLiteral("Ping"));
    // Without this the packet might not sit on the lower bound, and cutting it would prove nothing
    // about that bound.
    ASSERT_EQ(minimal.size(), RawTargetCommand::kFixedPartLength);
    f.Append(minimal);
    EXPECT_EQ(drain(f).packets.size(), 1);
}

}  // namespace
