// The packet object against its byte form: offsets, byte order, codes,
// version and document block, payload types, compression thresholds, and
// decoding of damaged or hostile packets.

#include "HostLinkTestSupport.h"

#include "hostlink/RawTargetCommand.h"
#include "hostlink/cTargetCommand.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Reads four bytes at a byte offset, whatever their alignment. There is no bounds check, so a
// caller must know that at + 4 bytes exist; tests that read near the end of a packet should settle
// its size first.
quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
// The same read for the eight-byte IDs and under the same precondition: at + 8 must lie within the
// array.
double leDouble(const QByteArray& b, int at)
{
    return qFromLittleEndian<double>(b.constData() + at);
}

// Decodes into a fresh object and lets exceptions out. Tests that need the object after a failed
// parse, or that expect the parse itself to raise, call ParseFromRawCommand on their own object
// instead.
cTargetCommand parse(const QByteArray& raw)
{
    cTargetCommand p;
    p.ParseFromRawCommand(raw);
    return p;
}

TEST(PacketWireForm, MinimalPacketIsTheFixedPartByteForByte)
{
    cTargetCommand p;
    p.TargetClassType = QStringLiteral("Sysm");
    p.Command = QStringLiteral("Ping");
    const QByteArray raw = p.MakeRawCommandString();

    // Built by hand rather than from the offset constants, so a wrong constant cannot hide a wrong
    // layout. The parts add up to the length field: 1 + 4 + 1 + 4 + 1 + five codes of 4 + 16 = 47,
    // which is 0x2f.
    QByteArray expected;
    expected.append('T');
    expected.append(QByteArray::fromHex("2f000000"));  // 47
    expected.append('\x01');                           // version 1
    expected.append(QByteArray(4, '\0'));              // packet id
    expected.append('\0');                             // flags
    expected.append("Ping");
    expected.append("    ");  // data type
    expected.append("Sysm");
    expected.append("    ");  // target name form
    expected.append("    ");  // sender class
    // The two class IDs, left at 0.0; a double zero is eight zero bytes.
    expected.append(QByteArray(16, '\0'));
    EXPECT_EQ(raw.toHex(), expected.toHex());
    // Serialising leaves the header and version it wrote readable in the object, although the test
    // set neither.
    EXPECT_EQ(p.Header, QStringLiteral("T"));
    EXPECT_EQ(p.PacketVersion, 1);
    // Serialising twice gives the same bytes.
    EXPECT_EQ(p.MakeRawCommandString(), raw);
}

TEST(PacketWireForm, FieldsTravelLittleEndianAtTheirOffsets)
{
    cTargetCommand p;
    p.Header = QStringLiteral("Q");
    p.Command = QStringLiteral("QSRq");
    p.TargetClassType = QStringLiteral("Clnt");
    p.TargetNameForm = QStringLiteral("ID  ");
    p.SenderClassType = QStringLiteral("Vemo");
    p.SenderClassID = 1.5;
    p.TargetClassID = -2.25e10;
    // 0x100000102 is cut to 0x102 on the wire, so the parsed packet below carries 0x102 and not
    // the number set here.
    p.PacketID = 0x1'0000'0102;  // only the low 32 bits travel
    // 0x1F0 loses its ninth bit and travels as 0xF0. Bit 2 is clear in it, so the payload is not
    // taken for a compressed one.
    p.RawPacketFlags = 0x1F0;    // only the low 8 bits travel
    p.SetDataFromInteger(-3);
    const QByteArray raw = p.MakeRawCommandString();
    using namespace RawTargetCommand;
    // Asserted, not just expected, because the reads below go up to the last byte of the integer
    // payload without checking bounds.
    ASSERT_EQ(raw.size(), kFixedPartLength + 4);
    EXPECT_EQ(raw.at(0), 'Q');
    EXPECT_EQ(le32(raw, kLengthOffset), quint32(raw.size()));
    EXPECT_EQ(le32(raw, kPacketIDOffset), 0x102u);
    EXPECT_EQ(quint8(raw.at(kFlagsOffset)), 0xF0);
    EXPECT_EQ(raw.mid(kDataTypeOffset, 4), "Inte");
    EXPECT_EQ(raw.mid(kTargetClassOffset, 4), "Clnt");
    EXPECT_EQ(raw.mid(kSenderClassOffset, 4), "Vemo");
    EXPECT_EQ(leDouble(raw, kSenderIDOffset), 1.5);
    EXPECT_EQ(leDouble(raw, kTargetIDOffset), -2.25e10);
    // -3 travels as the bytes FD FF FF FF; le32 yields 0xFFFFFFFD and the cast brings the sign
    // back.
    EXPECT_EQ(qint32(le32(raw, kFixedPartLength)), -3);

    const cTargetCommand back = parse(raw);
    EXPECT_EQ(back.Header, QStringLiteral("Q"));
    EXPECT_EQ(back.PacketSize, raw.size());
    EXPECT_EQ(back.PacketID, 0x102);
    EXPECT_EQ(back.Command, QStringLiteral("QSRq"));
    EXPECT_EQ(back.TargetNameForm, QStringLiteral("ID  "));
    EXPECT_EQ(back.SenderClassID, 1.5);
    EXPECT_EQ(back.TargetClassID, -2.25e10);
    EXPECT_EQ(std::get<qint32>(back.GetData()), -3);
}

TEST(PacketWireForm, CodesArePaddedCutAndMadeAscii)
{
    // Every code comes out four bytes long: short text is padded with spaces, long text loses its
    // tail, and letter case is kept. In the last row each accented letter becomes one question
    // mark before the padding, so three characters give "?t? ".
    const struct {
        QString text;
        QByteArray code;
    } cases[] = {
        {QString(), "    "},
        {QStringLiteral("ab"), "ab  "},
        {QStringLiteral("abcdef"), "abcd"},
        {QStringLiteral("kwBl"), "kwBl"},
        {QStringLiteral("\u00e9t\u00e9"), "?t? "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cTargetCommand::makeOSType(c.text), c.code) << c.text.toStdString();
}

TEST(PacketWireForm, KeyedDocumentMakesVersionTwoAndRoundTrips)
{
    cTargetCommand p;
    p.Command = QStringLiteral("QSQr");
    // Setting a keyed document is enough to turn the packet into version 2 when it is serialised;
    // nothing here sets the version.
    p.keyedData = std::make_shared<CXML>();
    p.keyedData->SetStringValue(QStringLiteral("type"), QStringLiteral("max"));
    p.SetDataFromDouble(2.5);
    const QByteArray raw = p.MakeRawCommandString();
    EXPECT_EQ(p.PacketVersion, 2);
    EXPECT_EQ(raw.at(RawTargetCommand::kVersionOffset), 2);
    const QByteArray document = p.keyedData->SaveToString();
    EXPECT_EQ(le32(raw, RawTargetCommand::kDocumentLengthOffset), quint32(document.size()));
    // The document starts at 51: 47 fixed bytes, then its own 4-byte length. The double payload
    // follows it directly, which makes the total 51 + document + 8.
    EXPECT_EQ(raw.mid(51, document.size()), document);
    EXPECT_EQ(raw.size(), 51 + document.size() + 8);

    const cTargetCommand back = parse(raw);
    ASSERT_TRUE(back.keyedData);
    EXPECT_EQ(back.keyedData->GetStringValue(QStringLiteral("type")), QStringLiteral("max"));
    EXPECT_EQ(std::get<double>(back.GetData()), 2.5);
}

TEST(PacketWireForm, DocumentLengthZeroAndOtherVersionsReadNoDocument)
{
    cTargetCommand p;
    p.Command = QStringLiteral("Test");
    p.SetDataFromString(QStringLiteral("abcd"));
    QByteArray raw = p.MakeRawCommandString();
    // Version 2 with a zero document length, then the payload.
    QByteArray v2 = raw.left(RawTargetCommand::kFixedPartLength) + QByteArray(4, '\0') + "abcd";
    v2[RawTargetCommand::kVersionOffset] = 2;
    // The length field still holds 51 from the copied header, while the packet is now 47 + 4 + 4 =
    // 55 bytes, so it has to be rewritten. The field starts at offset 1, after the header
    // character.
    qToLittleEndian(quint32(v2.size()), v2.data() + 1);
    cTargetCommand a = parse(v2);
    EXPECT_FALSE(a.keyedData);
    EXPECT_EQ(std::get<QString>(a.GetData()), QStringLiteral("abcd"));
    // An unknown version is read as version 1: the payload follows at 47.
    raw[RawTargetCommand::kVersionOffset] = 7;
    // Only the version byte changed and the size did not, so the length field stays valid. Had the
    // reader looked for a document here, it would have taken "abcd" for its length.
    cTargetCommand b = parse(raw);
    EXPECT_FALSE(b.keyedData);
    EXPECT_EQ(std::get<QString>(b.GetData()), QStringLiteral("abcd"));
}

TEST(PacketPayloads, CompressionThresholdsPerType)
{
    // The two limits differ by one: text is compressed from 8000 bytes on, a binary block only
    // from 8001. Each type is tried at its largest plain size and one byte above it. The text is
    // plain ASCII so that its character count equals its byte count.
    const struct {
        const char* what;
        std::function<void(cTargetCommand&, int)> set;
        int plainUpTo;  // the largest payload that goes plain
    } cases[] = {
        {"text", [](cTargetCommand& p, int n) { p.SetDataFromString(QString(n, QLatin1Char('x'))); }, 7999},
        {"binary",
         [](cTargetCommand& p, int n) { p.SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(QByteArray(n, 'y'))); },
         8000},
    };
    for (const auto& c : cases) {
        for (int n : {c.plainUpTo, c.plainUpTo + 1}) {
            cTargetCommand p;
            c.set(p, n);
            const bool compressed = n > c.plainUpTo;
            EXPECT_EQ((p.RawPacketFlags & 2) != 0, compressed) << c.what << " " << n;
            if (compressed) {
                EXPECT_EQ(p.TheData->LittleEndian(), true);
                // A compressed payload begins with the plain size as four little-endian bytes,
                // with the compressed stream after it.
                EXPECT_EQ(le32(p.TheData->Bytes(), 0), quint32(n)) << c.what;
                EXPECT_LT(p.TheData->Size(), n);
            } else {
                EXPECT_EQ(p.TheData->Size(), n) << c.what;
            }
            // Parsing already inflates, so the block has its plain size again, yet flag bit 2
            // stays set. After a parse the bit tells how the payload travelled, not what TheData
            // holds now.
            cTargetCommand back = parse(p.MakeRawCommandString());
            EXPECT_EQ(back.TheData->Size(), n) << c.what << " " << n;
            EXPECT_EQ((back.RawPacketFlags & 2) != 0, compressed);
        }
    }
}

TEST(PacketPayloads, DocumentOfExactlyThresholdGoesPlainOneMoreIsCompressed)
{
    // Grow a document until its binary form is exactly 8000 bytes.
    auto sized = [](qsizetype target) {
        auto doc = std::make_shared<CXML>();
        doc->SetStringValue(QStringLiteral("k"), QString());
        // Measures the document with an empty value, then fills the gap to the target with
        // one-byte characters. This holds only if each character adds exactly one byte and the
        // target is not below the base size, which the size assertion in the loop confirms.
        const qsizetype base = doc->SaveToString().size();
        doc->SetStringValue(QStringLiteral("k"), QString(target - base, QLatin1Char('z')));
        return doc;
    };
    for (qsizetype n : {8000, 8001}) {
        CXMLRef doc = sized(n);
        ASSERT_EQ(doc->SaveToString().size(), n);
        cTargetCommand p;
        p.SetDataFromPlist(doc);
        EXPECT_EQ((p.RawPacketFlags & 2) != 0, n == 8001) << n;
        cTargetCommand back = parse(p.MakeRawCommandString());
        CXMLRef got = std::get<CXMLRef>(back.GetData());
        EXPECT_EQ(got->GetStringValue(QStringLiteral("k")).size(), doc->GetStringValue(QStringLiteral("k")).size());
    }
}

TEST(PacketPayloads, SmallBinaryPayloadIsTheCallersBlock)
{
    auto block = std::make_shared<MemoryBlock>(QByteArray("abc"));
    cTargetCommand p;
    p.SetDataFromMemoryBlock(block);
    // Compares pointers, not contents: a block small enough to go plain is shared with the caller,
    // not copied, so later changes to it show in the packet too. GetData hands out that same
    // block.
    EXPECT_EQ(p.TheData, block);
    EXPECT_EQ(std::get<std::shared_ptr<MemoryBlock>>(p.GetData()), block);
    EXPECT_THROW(p.SetDataFromMemoryBlock(nullptr), std::exception);
}

TEST(PacketPayloads, GetDataByTypeIgnoringCase)
{
    cTargetCommand p;
    p.SetDataFromString(QStringLiteral("h\u00e9llo"));
    p.DataType = QStringLiteral("STNG");
    EXPECT_EQ(std::get<QString>(p.GetData()), QStringLiteral("h\u00e9llo"));

    // A blank or empty type yields no value even though the text payload is still there; the type
    // alone selects the decoding.
    p.DataType = QStringLiteral("    ");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p.GetData()));
    p.DataType = QString();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(p.GetData()));

    cTargetCommand b;
    b.SetDataFromBoolean(true);
    EXPECT_TRUE(std::get<bool>(b.GetData()));

    // With no payload set, the result depends on the type: text gives an empty string, "plst"
    // gives no value at all. QString treats null and empty as equal, so the check does not tell
    // those two apart.
    cTargetCommand empty;
    empty.DataType = QStringLiteral("Stng");
    EXPECT_EQ(std::get<QString>(empty.GetData()), QString());
    empty.DataType = QStringLiteral("plst");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(empty.GetData()));

    // A "plst" payload that is no keyed document decodes as an empty one.
    cTargetCommand notDoc;
    notDoc.DataType = QStringLiteral("plst");
    notDoc.TheData = std::make_shared<MemoryBlock>(QByteArray("not a document"));
    CXMLRef doc = std::get<CXMLRef>(notDoc.GetData());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetKeyCount(), 0);
}

TEST(PacketPayloads, ShortNumberPayloadsRaise)
{
    // Each number type is tried twice, first with no payload block and then with a block of zero
    // bytes. Both must raise rather than yield a default such as 0 or false.
    for (const char* type : {"Doub", "Inte", "bool"}) {
        cTargetCommand p;
        p.DataType = QString::fromLatin1(type);
        EXPECT_THROW(p.GetData(), std::exception) << type;
        p.TheData = std::make_shared<MemoryBlock>(QByteArray());
        EXPECT_THROW(p.GetData(), std::exception) << type;
    }
}

TEST(PacketPayloads, ImageFilePayloadSkipsItsName)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    cTargetCommand p;
    p.DataType = QStringLiteral("ImFl");
    // The picture bytes are preceded by a name: one length byte, here 4, then that many
    // characters. The explicit size 5 covers the length byte and "name", and the decoder must skip
    // exactly those to reach the PNG.
    p.TheData = std::make_shared<MemoryBlock>(QByteArray("\x04name", 5) + png);
    const QImage got = std::get<QImage>(p.GetData());
    EXPECT_EQ(got.size(), QSize(3, 2));

    // A name that runs to the end leaves no picture.
    p.TheData = std::make_shared<MemoryBlock>(QByteArray("\x04name", 5));
    EXPECT_TRUE(std::get<QImage>(p.GetData()).isNull());
}

TEST(PacketReplies, ReplyIsAddressedBackToTheSender)
{
    cTargetCommand request;
    request.Header = QStringLiteral("R");
    request.PacketID = 99;
    request.SenderClassID = 12.0;
    request.Command = QStringLiteral("QSQr");
    // The reply takes over the packet ID, so the two can be matched, and the request's sender ID
    // becomes its target ID. The command is left empty for whoever fills in the reply.
    auto reply = request.MakeResponseCommand();
    EXPECT_EQ(reply->Header, QStringLiteral("R"));
    EXPECT_EQ(reply->PacketID, 99);
    EXPECT_EQ(reply->TargetClassID, 12.0);
    EXPECT_EQ(reply->TargetNameForm, QStringLiteral("ID  "));
    EXPECT_TRUE(reply->Command.isEmpty());
    const QByteArray raw = reply->MakeRawCommandString();
    // An empty sender class comes back as four spaces.
    EXPECT_EQ(raw.mid(RawTargetCommand::kTargetClassOffset, 4), "    ");
}

// ---- decoding damaged packets ----

QByteArray compressedPacket(quint32 declared, const QByteArray& stream)
{
    // Assembles the compressed form by hand, so that the declared size and the stream can
    // disagree, which the regular setters would not produce. Setting the flag and TheData directly
    // works because serialising writes the block as it stands and does not compress it again.
    cTargetCommand p;
    p.Command = QStringLiteral("SULs");
    p.DataType = QStringLiteral("Stng");
    p.RawPacketFlags = 2;
    QByteArray payload(4, '\0');
    qToLittleEndian(declared, payload.data());
    payload += stream;
    p.TheData = std::make_shared<MemoryBlock>(payload);
    return p.MakeRawCommandString();
}

QByteArray zlib(const QByteArray& plain)
{
    // compressBound gives the worst-case size for the buffer; compress2 then replaces size with
    // the number of bytes really written, and the resize cuts the rest off. Without that cut,
    // stray zero bytes would follow the stream.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
              uLong(plain.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

TEST(PacketDecoding, CompressedPayloadWithOtherFlagBitsInflates)
{
    QByteArray raw = compressedPacket(5, zlib("hello"));
    // The flags byte becomes 0x83. Compression must be recognised by testing its bit, since
    // comparing the whole byte with 2 would pass the stream on unexpanded.
    raw[RawTargetCommand::kFlagsOffset] = char(0x02 | 0x81);
    const cTargetCommand p = parse(raw);
    EXPECT_EQ(p.TheData->Bytes(), QByteArray("hello"));
    EXPECT_TRUE(p.TheData->LittleEndian());
}

// The declared length only bounds the output: a whole stream that yields
// less is handed on with what it yields, and the difference is logged.
TEST(PacketDecoding, PayloadDeclaredLongerThanItsStreamIsHandedOn)
{
    // Must exist before the parse, because the message is logged while the payload is being
    // inflated.
    testsupport::LogCapture log;
    const cTargetCommand p = parse(compressedPacket(50, zlib("hello")));
    ASSERT_TRUE(p.TheData);
    EXPECT_EQ(p.TheData->Bytes(), QByteArray("hello"));
    EXPECT_EQ(std::get<QString>(p.GetData()), QStringLiteral("hello"));
    EXPECT_EQ(p.RawPacketFlags & 2, 2);
    EXPECT_TRUE(log.containsPart(QStringLiteral("declares 50 plain bytes but inflates to 5")));
}

TEST(PacketDecoding, BadCompressedPayloadsAreRefusedNotPassedOn)
{
    // The declared size is a ceiling in both directions of trouble: 3 declared for a stream
    // yielding 5 bytes is refused, and so is any declaration above kMaxPacketLength. The row of
    // spaces declares exactly the cap but yields one byte more; spaces shrink so far that the
    // packet itself stays small. The last row declares the right size, yet its stream never ends,
    // unlike the complete but shorter stream accepted in the test before.
    const struct {
        const char* what;
        QByteArray raw;
    } cases[] = {
        {"garbage stream", compressedPacket(100, QByteArray("not zlib at all"))},
        {"declared shorter than the stream", compressedPacket(3, zlib("hello"))},
        {"declared beyond the cap", compressedPacket(0xFFFFFFF0u, zlib("hello"))},
        // Inflated payloads are held to the bound of plain packets.
        {"declared one past the cap", compressedPacket(RawTargetCommand::kMaxPacketLength + 1, zlib("hello"))},
        {"inflates past the cap", compressedPacket(RawTargetCommand::kMaxPacketLength,
                                                   zlib(QByteArray(RawTargetCommand::kMaxPacketLength + 1, ' ')))},
        {"stream cut short", compressedPacket(5, zlib("hello").left(6))},
    };
    for (const auto& c : cases) {
        cTargetCommand p;
        EXPECT_THROW(p.ParseFromRawCommand(c.raw), TargetCommandError) << c.what;
    }
}

// A keyed document of a packet, as its document block or as a "plst"
// payload, holds at most kMaxDocumentElements values and children: a few
// compressed kilobytes of empty children would otherwise become millions of
// documents.
TEST(PacketDecoding, DocumentsBeyondTheElementBoundAreRefused)
{
    // The bound is inclusive: exactly this many children are accepted, one more is refused, and
    // both ways a document can travel are held to it.
    const qint64 bound = RawTargetCommand::kMaxDocumentElements;
    const QByteArray atBound = hostlinktest::EmptyChildren(bound);
    const QByteArray pastBound = hostlinktest::EmptyChildren(bound + 1);

    // As a "plst" payload: decoded when a handler asks for it.
    const cTargetCommand fits = parse(hostlinktest::UnitListPacket(atBound));
    EXPECT_EQ(fits.RawPacketFlags & 2, 2);
    const TargetCommandData data = fits.GetData();
    ASSERT_TRUE(std::holds_alternative<CXMLRef>(data));
    EXPECT_EQ(std::get<CXMLRef>(data)->GetContainerCount(QStringLiteral("Unit")), bound);
    // This parse has to succeed, as it stands outside the expectation. For a payload the bound is
    // applied only in GetData, so code that calls it must be ready for the error there.
    const cTargetCommand bomb = parse(hostlinktest::UnitListPacket(pastBound));
    EXPECT_THROW(bomb.GetData(), TargetCommandLimitError);

    // As the document block of a version-2 packet: refused while parsing.
    const auto withDocument = [](const QByteArray& document) {
        // A packet with only a command has no payload, so its bytes end at 47 and whatever is
        // appended lands where version 2 expects the document length and the document. The packet
        // length is written last because it covers both.
        cTargetCommand p;
        p.Command = QStringLiteral("GGph");
        QByteArray raw = p.MakeRawCommandString();
        raw[RawTargetCommand::kVersionOffset] = char(RawTargetCommand::kVersionWithDocument);
        QByteArray length(4, '\0');
        qToLittleEndian(quint32(document.size()), length.data());
        raw += length + document;
        qToLittleEndian(quint32(raw.size()), raw.data() + RawTargetCommand::kLengthOffset);
        return raw;
    };
    EXPECT_EQ(parse(withDocument(atBound)).keyedData->GetContainerCount(QStringLiteral("Unit")), bound);
    cTargetCommand refused;
    EXPECT_THROW(refused.ParseFromRawCommand(withDocument(pastBound)), TargetCommandLimitError);
}

TEST(PacketDecoding, TruncatedPacketsReadNothingOutsideTheirBytes)
{
    // Carries a document and a payload so that the cuts fall in the fixed part, the document block
    // and the payload alike. The payload is short enough to go plain; a compressed one could
    // rightly inflate to more than n bytes and the check below would mean nothing.
    cTargetCommand full;
    full.Command = QStringLiteral("Test");
    full.keyedData = std::make_shared<CXML>();
    full.keyedData->SetStringValue(QStringLiteral("a"), QStringLiteral("b"));
    full.SetDataFromString(QStringLiteral("payload"));
    const QByteArray raw = full.MakeRawCommandString();
    for (int n = 0; n < raw.size(); ++n) {
        // Declared outside the try so that it can be inspected even after a refused parse. The
        // length field in the cut bytes still states the full size, so a reader relying on it
        // alone would run past the end.
        cTargetCommand p;
        try {
            p.ParseFromRawCommand(raw.left(n));
        } catch (const std::exception&) {
            // A cut document is refused by its reader; that is fine too.
        }
        if (p.TheData) {
            EXPECT_LE(p.TheData->Size(), n);
        }
    }
}

}  // namespace
