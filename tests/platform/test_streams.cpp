// Binary streams and memory blocks: byte orders against golden bytes, order
// switches mid-stream, reads past the end, Pascal strings, growth, and
// out-of-bounds access. Every stream behaviour runs over both a memory
// block and a file, since callers rely on the two behaving alike.

#include "platform/BinaryStream.h"
#include "platform/FolderItem.h"
#include "platform/MemoryBlock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// fromHex skips characters that are not hex digits, so a mistyped constant gives shorter or
// different bytes instead of an error.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

enum class Backend { Memory, File };

// Makes streams of one backend over given bytes, for reading and writing.
class StreamMaker {
public:
    explicit StreamMaker(Backend b) : m_backend(b) {}

    // Replaces whatever an earlier call put there, so the tests let the first stream go out of
    // scope before asking for a second one. The memory stream writes into m_block, which
    // contents() reads back, so the maker has to outlive the streams it hands out.
    std::unique_ptr<BinaryStream> over(const QByteArray& bytes)
    {
        if (m_backend == Backend::Memory) {
            m_block = MemoryBlock(bytes);
            return std::make_unique<BinaryStream>(m_block);
        }
        FolderItem f(m_dir.path() + "/data.bin");
        {
            // The writer lives in its own block so that it is destroyed, and its bytes are in the
            // file, before the file is opened again. Create is needed here because Open does not
            // make a missing file, not even for writing.
            auto w = BinaryStream::Create(f);
            w->WriteBytes(bytes);
        }
        return BinaryStream::Open(f, true);
    }

    // Everything written so far, after the stream is closed.
    QByteArray contents()
    {
        if (m_backend == Backend::Memory)
            return m_block.Bytes();
        // Reads the file with plain QFile instead of BinaryStream, so a mistake in the stream's
        // own reading cannot hide a mistake in its writing.
        QFile f(m_dir.path() + "/data.bin");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    Backend m_backend;
    // Filled only by over() with the memory backend; with the file backend it stays as constructed
    // and the bytes live in m_dir.
    MemoryBlock m_block;
    // Made for both backends; QTemporaryDir removes the folder and data.bin when the maker goes,
    // so no case sees another's file.
    QTemporaryDir m_dir;
};

// The parameter is the backend, so a TEST_P body is written once and runs once for memory and once
// for a file.
class StreamTest : public ::testing::TestWithParam<Backend> {};

// One value checked in both directions: write must produce exactly bytes, and expectRead must get
// the value back from bytes. The same byte order is set before either of them runs.
struct GoldenCase {
    const char* name;
    bool little;
    std::function<void(BinaryStream&)> write;
    QByteArray bytes;
    std::function<void(BinaryStream&)> expectRead;
};

// The bytes are written out by hand, not computed. As an example, -300 as 16 bits is 0xFED4, so
// little-endian puts d4 first and then fe. The date 3786825600 lies between 2^31 and 2^32, so its
// double has the exponent 31 + 1023 = 0x41E, which gives the leading 41e.
std::vector<GoldenCase> goldenCases()
{
    return {
        {"u8", false, [](BinaryStream& s) { s.WriteUInt8(0xFE); }, hex("fe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt8(), 0xFE); }},
        {"i8", true, [](BinaryStream& s) { s.WriteInt8(-2); }, hex("fe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt8(), -2); }},
        {"u16 BE", false, [](BinaryStream& s) { s.WriteUInt16(0x1234); }, hex("1234"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt16(), 0x1234); }},
        {"u16 LE", true, [](BinaryStream& s) { s.WriteUInt16(0x1234); }, hex("3412"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt16(), 0x1234); }},
        {"i16 BE", false, [](BinaryStream& s) { s.WriteInt16(-2); }, hex("fffe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt16(), -2); }},
        {"i16 LE", true, [](BinaryStream& s) { s.WriteInt16(-300); }, hex("d4fe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt16(), -300); }},
        {"u32 BE", false, [](BinaryStream& s) { s.WriteUInt32(0xDEADBEEF); }, hex("deadbeef"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt32(), 0xDEADBEEFu); }},
        {"u32 LE", true, [](BinaryStream& s) { s.WriteUInt32(0xDEADBEEF); }, hex("efbeadde"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt32(), 0xDEADBEEFu); }},
        {"i32 BE", false, [](BinaryStream& s) { s.WriteInt32(-2); }, hex("fffffffe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt32(), -2); }},
        {"i32 LE length 7", true, [](BinaryStream& s) { s.WriteInt32(7); }, hex("07000000"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt32(), 7); }},
        {"i64 BE", false, [](BinaryStream& s) { s.WriteInt64(-2); }, hex("fffffffffffffffe"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt64(), -2); }},
        {"i64 LE", true, [](BinaryStream& s) { s.WriteInt64(0x0102030405060708LL); }, hex("0807060504030201"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL); }},
        {"u64 BE", false, [](BinaryStream& s) { s.WriteUInt64(0x8000000000000001ULL); }, hex("8000000000000001"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt64(), 0x8000000000000001ULL); }},
        // 1.0 and a 1904-epoch date as a unit data file stores them.
        {"f64 BE 1.0", false, [](BinaryStream& s) { s.WriteDouble(1.0); }, hex("3ff0000000000000"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), 1.0); }},
        {"f64 LE 1.0", true, [](BinaryStream& s) { s.WriteDouble(1.0); }, hex("000000000000f03f"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), 1.0); }},
        {"f64 BE date", false, [](BinaryStream& s) { s.WriteDouble(3786825600.0); }, hex("41ec36cbf0000000"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), 3786825600.0); }},
        {"f64 BE -0.5", false, [](BinaryStream& s) { s.WriteDouble(-0.5); }, hex("bfe0000000000000"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), -0.5); }},
        {"bytes", false, [](BinaryStream& s) { s.WriteBytes("Vemb"); }, QByteArray("Vemb"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadBytes(4), QByteArray("Vemb")); }},
        {"pstring", false, [](BinaryStream& s) { s.WritePString("abc"); }, hex("03616263"),
         [](BinaryStream& s) { EXPECT_EQ(s.ReadPString(), QByteArray("abc")); }},
    };
}

TEST_P(StreamTest, WritesAndReadsGoldenBytesInBothOrders)
{
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        StreamMaker maker(GetParam());
        {
            // The stream has to be gone before contents() is asked, because writes may still be
            // gathered in it; hence the inner block.
            auto s = maker.over({});
            s->SetLittleEndian(c.little);
            c.write(*s);
            // The position must advance by the exact width written: 2 for a u16, 8 for a double,
            // and 4 for the Pascal string "abc" with its length byte.
            EXPECT_EQ(s->Position(), c.bytes.size());
        }
        EXPECT_EQ(maker.contents().toHex(), c.bytes.toHex());

        // Reading starts from the golden bytes, not from what was just written, so two matching
        // mistakes in writer and reader cannot cancel out.
        auto r = maker.over(c.bytes);
        r->SetLittleEndian(c.little);
        EXPECT_FALSE(r->Eof());
        c.expectRead(*r);
        // Eof turns true as soon as the last byte is consumed, without a failed read first. With
        // the check before the read, it also shows that the read took the full width.
        EXPECT_TRUE(r->Eof());
    }
}

TEST_P(StreamTest, DefaultOrderIsBigEndianAndSwitchesMidStream)
{
    StreamMaker maker(GetParam());
    {
        auto s = maker.over({});
        // Nothing has set an order yet, so this pins the default that the first WriteUInt32 relies
        // on.
        EXPECT_FALSE(s->LittleEndian());
        s->WriteUInt32(1);  // big-endian
        s->SetLittleEndian(true);
        s->WriteUInt32(1);  // little-endian from here on
        s->WriteUInt16(0xABCD);
        s->SetLittleEndian(false);
        s->WriteDouble(2.0);
    }
    // The four writes take 4 + 4 + 2 + 8 = 18 bytes. The value 1 appears once in each order, so a
    // switch that is ignored, or that reaches back to bytes already written, changes this string.
    const QByteArray expected = hex("00000001"
                                    "01000000"
                                    "cdab"
                                    "4000000000000000");
    EXPECT_EQ(maker.contents().toHex(), expected.toHex());

    // The reader has to switch at the same offsets as the writer, since the bytes carry no mark of
    // their order.
    auto r = maker.over(expected);
    EXPECT_EQ(r->ReadUInt32(), 1u);
    r->SetLittleEndian(true);
    EXPECT_EQ(r->ReadUInt32(), 1u);
    EXPECT_EQ(r->ReadUInt16(), 0xABCD);
    r->SetLittleEndian(false);
    EXPECT_EQ(r->ReadDouble(), 2.0);
    EXPECT_TRUE(r->Eof());
}

struct PastEndCase {
    const char* name;
    QByteArray data;
    // May lie beyond the data, as in the case that starts at 5 over a single byte.
    qint64 start;
    bool little;
    std::function<void(BinaryStream&)> readAndCheck;
};

// A number is built as if the missing bytes were zero, and then the order applies. From ab cd,
// big-endian gives 0xABCD0000 and little-endian 0x0000CDAB. Byte and Pascal string reads return
// what is there instead of padding: a length byte of 5 with three bytes left gives "abc".
TEST_P(StreamTest, ReadPastTheEndGivesShortDataAndSetsEof)
{
    const std::vector<PastEndCase> cases = {
        {"u32 over two bytes, big-endian: missing bytes are zero", hex("abcd"), 0, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt32(), 0xABCD0000u); }},
        {"u32 over two bytes, little-endian", hex("abcd"), 0, true,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt32(), 0x0000CDABu); }},
        {"double at the very end is 0", hex("3ff0000000000000"), 8, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), 0.0); }},
        {"double on an empty stream is 0", QByteArray(), 0, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadDouble(), 0.0); }},
        {"u8 past the end is 0", hex("01"), 5, false, [](BinaryStream& s) { EXPECT_EQ(s.ReadUInt8(), 0); }},
        {"bytes: what is there", hex("010203"), 1, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadBytes(10), hex("0203")); }},
        {"bytes with a huge count", hex("010203"), 0, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadBytes(std::numeric_limits<qint64>::max()), hex("010203")); }},
        {"pstring cut short", hex("05616263"), 0, false,
         [](BinaryStream& s) { EXPECT_EQ(s.ReadPString(), QByteArray("abc")); }},
        {"pstring at the end", hex("00"), 1, false, [](BinaryStream& s) { EXPECT_EQ(s.ReadPString(), QByteArray()); }},
    };
    for (const PastEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        StreamMaker maker(GetParam());
        auto s = maker.over(c.data);
        s->SetLittleEndian(c.little);
        s->SetPosition(c.start);
        c.readAndCheck(*s);
        EXPECT_TRUE(s->Eof());
        // A short read stops at the end of the data, but a start beyond the end is not pulled
        // back. Starting at 1 over three bytes ends at 3; starting at 5 over one byte stays at 5.
        EXPECT_EQ(s->Position(), std::max<qint64>(c.start, c.data.size()));
        EXPECT_EQ(s->Length(), c.data.size()) << "a read must not grow the data";
    }
}

TEST_P(StreamTest, PascalStringsCarryUtf8BytesUpTo255)
{
    // Nine characters but eleven bytes, since ü and ° take two bytes each in UTF-8. The length
    // byte counts bytes, so a count of characters would cut the text short.
    const QByteArray utf8 = QString::fromUtf8("Zürich °C").toUtf8();
    // 255 is the largest length a single length byte can hold, which is why 256 is refused below.
    const QByteArray longest(255, 'x');
    StreamMaker maker(GetParam());
    {
        auto s = maker.over({});
        // An empty string still writes its length byte, a single zero, which accounts for the
        // first 1 in the size sum below.
        s->WritePString({});
        s->WritePString(utf8);
        s->WritePString(longest);
        const qint64 before = s->Position();
        // The length has to be checked before anything goes out; a length byte already written
        // would leave the stream out of step for later reads.
        EXPECT_THROW(s->WritePString(QByteArray(256, 'y')), IOException);
        EXPECT_EQ(s->Position(), before) << "a refused string writes nothing";
        EXPECT_EQ(s->Length(), before);
    }
    const QByteArray written = maker.contents();
    EXPECT_EQ(written.size(), 1 + 1 + utf8.size() + 1 + 255);
    // Offset 0 holds the empty string's length, so the second length is at 1 and the third at 2 +
    // 11 = 13. The cast to quint8 matters because char may be signed, and 255 would then compare
    // as -1.
    EXPECT_EQ(quint8(written[1]), utf8.size());
    EXPECT_EQ(quint8(written[2 + utf8.size()]), 255);

    auto r = maker.over(written);
    EXPECT_EQ(r->ReadPString(), QByteArray());
    EXPECT_EQ(QString::fromUtf8(r->ReadPString()), QString::fromUtf8("Zürich °C"));
    EXPECT_EQ(r->ReadPString(), longest);
    EXPECT_TRUE(r->Eof());
}

TEST_P(StreamTest, WritingPastTheEndFillsTheGapWithZeros)
{
    StreamMaker maker(GetParam());
    {
        auto s = maker.over(hex("aa"));
        // Moving past the end alone is allowed. The write at 4 then makes the length 4 + 2 = 6 and
        // turns offsets 1 to 3 into zeros.
        s->SetPosition(4);
        s->WriteUInt16(0xBEEF);
        EXPECT_EQ(s->Length(), 6);
        s->SetPosition(-16);  // as "length minus one record" on a short file
        // A negative position is held at 0 and not refused, so the next read starts with the first
        // byte.
        EXPECT_EQ(s->Position(), 0);
        EXPECT_EQ(s->ReadUInt8(), 0xAA);
    }
    EXPECT_EQ(maker.contents().toHex(), QByteArray("aa000000beef"));
}

TEST_P(StreamTest, SetLengthCutsBackAndPositionStaysUsable)
{
    StreamMaker maker(GetParam());
    {
        auto s = maker.over(hex("0102030405060708"));
        // The position was 0 here, inside what remains. The write goes to the new end, offset 3,
        // and must follow 03 directly with nothing of the old tail behind it.
        s->SetLength(3);
        EXPECT_EQ(s->Length(), 3);
        s->SetPosition(s->Length());
        s->WriteUInt8(9);
    }
    EXPECT_EQ(maker.contents().toHex(), QByteArray("01020309"));
}

// Bytes read ahead before a cut must not come back: a read past the new end
// is short, wherever the position was when the stream was cut.
TEST_P(StreamTest, ReadsAfterACutSeeOnlyWhatIsLeft)
{
    // The three starts are nothing read yet, a position inside the two bytes that remain, and a
    // position beyond the cut.
    for (const qint64 readBefore : {qint64(0), qint64(1), qint64(5)}) {
        StreamMaker maker(GetParam());
        auto s = maker.over(hex("0102030405060708"));
        s->ReadBytes(readBefore);
        s->SetLength(2);
        s->SetPosition(4);
        // Offset 4 held 05 06 before the cut, so a result of 0x0506 would mean that stale
        // read-ahead was served.
        EXPECT_EQ(s->ReadUInt16(), 0) << "after reading " << readBefore;
        EXPECT_TRUE(s->Eof());
        s->SetPosition(1);
        EXPECT_EQ(s->ReadBytes(8).toHex(), QByteArray("02")) << "after reading " << readBefore;
    }
}

// Reads are served from read-ahead and writes gather until a flush; a read
// must still see every byte written before it, wherever it lands.
TEST_P(StreamTest, ReadsSeeEarlierWritesInsideAndOutsideWhatWasReadAhead)
{
    StreamMaker maker(GetParam());
    // 64 equal letters make a changed byte easy to spot; the writes below go to offsets 10, 40 and
    // 66.
    auto s = maker.over(QByteArray(64, 'a'));
    EXPECT_EQ(s->ReadBytes(4), QByteArray("aaaa"));  // the rest is read ahead now
    s->SetPosition(10);
    s->WriteBytes("XY");
    s->SetPosition(40);
    s->WriteBytes("PQ");  // a second run apart from the first
    s->SetPosition(66);
    s->WriteBytes("ZZ");  // past the end: two zero bytes before it
    // The length must count bytes that are still waiting to be flushed: 66 + 2 = 68.
    EXPECT_EQ(s->Length(), 68);
    s->SetPosition(8);
    EXPECT_EQ(s->ReadBytes(6), QByteArray("aaXYaa"));
    s->SetPosition(39);
    EXPECT_EQ(s->ReadBytes(4), QByteArray("aPQa"));
    s->SetPosition(63);
    // Ten bytes are asked for and five are left from offset 63: the last a, two zeros and ZZ. The
    // explicit size is needed because a literal without it would end at its first zero byte.
    EXPECT_EQ(s->ReadBytes(10), QByteArray("a\0\0ZZ", 5));
    EXPECT_TRUE(s->Eof());
    s->SetPosition(11);
    // Changes a byte that has already been written and read back, so a copy kept from the earlier
    // read would still show Y here.
    s->WriteBytes("y");
    s->SetPosition(10);
    EXPECT_EQ(s->ReadBytes(2), QByteArray("Xy"));
    // The file's contents are read through another handle below, so the gathered writes must be
    // out first.
    s->Close();
    QByteArray expected(64, 'a');
    expected.replace(10, 2, "Xy").replace(40, 2, "PQ").append(QByteArray("\0\0ZZ", 4));
    EXPECT_EQ(maker.contents(), expected);
}

// The returned text becomes the suffix of the test name, so a failure tells which backend it came
// from.
INSTANTIATE_TEST_SUITE_P(Backends, StreamTest, ::testing::Values(Backend::Memory, Backend::File),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Memory ? "Memory" : "File";
                         });

TEST(MemoryStream, GrowsItsBlockAndSeesBytesAppendedToIt)
{
    MemoryBlock block;
    BinaryStream s(block);
    for (int i = 0; i < 1000; ++i)
        s.WriteDouble(i);
    // 1000 doubles of 8 bytes. The last one starts at 8 * 999 = 7992, and the block can decode it
    // because stream and block share big-endian as their default order.
    EXPECT_EQ(block.Size(), 8000);
    EXPECT_EQ(block.DoubleValue(8 * 999), 999.0);

    // A reader at the end sees records that a writer adds to the same block
    // later, as the disk block cache needs.
    BinaryStream reader(block);
    reader.SetPosition(8000);
    EXPECT_TRUE(reader.Eof());
    block.SetSize(8016);
    block.SetDoubleValue(8000, 42.0);
    block.SetDoubleValue(8008, 1.5);
    // Eof has to be worked out from the block's present size and not remembered from the earlier
    // call: the end moved from 8000 to 8016 while the reader stood still.
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(reader.ReadDouble(), 42.0);
    EXPECT_EQ(reader.ReadDouble(), 1.5);
    EXPECT_TRUE(reader.Eof());
}

TEST(MemoryStream, OverBytesIsReadOnly)
{
    BinaryStream s(QByteArray("abc"));
    EXPECT_FALSE(s.IsWritable());
    // The refusal must also leave the position alone, since the read after it still gets all three
    // bytes from the start.
    EXPECT_THROW(s.WriteUInt8(1), IOException);
    EXPECT_EQ(s.ReadBytes(3), QByteArray("abc"));
}

TEST(MemoryStream, ClosedStreamReadsNothingAndRefusesWrites)
{
    MemoryBlock block(QByteArray("abcd"));
    BinaryStream s(block);
    s.Close();
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(s.Eof());
    // Four bytes are still in the block, so anything but 0 would mean that a closed stream goes on
    // reading it.
    EXPECT_EQ(s.ReadUInt32(), 0u);
    EXPECT_THROW(s.WriteUInt8(1), IOException);
    EXPECT_EQ(block.Bytes(), QByteArray("abcd"));
}

class FileStreamTest : public ::testing::Test {
protected:
    // Only builds a reference inside the temporary folder; nothing is created on disk, which the
    // cases with missing files depend on.
    FolderItem item(const QString& name) { return FolderItem(dir.path()).Child(name); }
    QTemporaryDir dir;
};

TEST_F(FileStreamTest, OpenRefusalsGiveNullWithTheReason)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<BinaryStream>()> open;
        // The errno value expected from LastOpenError after the failed open, also for the empty
        // FolderItem, which names no file at all.
        int err;
    } cases[] = {
        {"missing for reading", [&] { return BinaryStream::Open(item("none")); }, ENOENT},
        {"missing for writing", [&] { return BinaryStream::Open(item("none"), true); }, ENOENT},
        {"folder", [&] { return BinaryStream::Open(FolderItem(dir.path())); }, EISDIR},
        {"create in a missing folder", [&] { return BinaryStream::Create(item("nofolder").Child("x")); }, ENOENT},
        {"null reference", [&] { return BinaryStream::Open(FolderItem()); }, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.open(), nullptr);
        // Read directly after the open it belongs to, before another open can replace it.
        EXPECT_EQ(BinaryStream::LastOpenError(), c.err);
    }
    EXPECT_FALSE(item("none").Exists()) << "opening for writing must not create the file";
}

TEST_F(FileStreamTest, ReadOnlyStreamRefusesWritesAndKeepsTheFile)
{
    const FolderItem f = item("f");
    // The temporary stream is destroyed at the end of this statement, so the four bytes are in the
    // file before the next line opens it.
    BinaryStream::Create(f)->WriteUInt32(7);
    auto s = BinaryStream::Open(f);
    ASSERT_NE(s, nullptr);
    EXPECT_THROW(s->WriteUInt32(8), IOException);
    // Still 7 and still at the start: the refused write neither moved the position nor changed the
    // data.
    EXPECT_EQ(s->ReadUInt32(), 7u);
    EXPECT_EQ(f.Length(), 4);
}

TEST_F(FileStreamTest, OpenForWriteKeepsBytesAndCreateEmpties)
{
    const FolderItem f = item("f");
    BinaryStream::Create(f)->WriteBytes("12345678");
    {
        auto s = BinaryStream::Open(f, true);
        EXPECT_EQ(s->Position(), 0);
        EXPECT_EQ(s->Length(), 8);
        // 8 - 4 = 4, so the write replaces 5678 and leaves both 1234 and the length as they were.
        s->SetPosition(s->Length() - 4);
        s->WriteBytes("abcd");
    }
    EXPECT_EQ(BinaryStream::Open(f)->ReadBytes(100), QByteArray("1234abcd"));
    auto c = BinaryStream::Create(f);
    // Checked while the new stream is still open and before anything is written, so it is Create
    // itself that empties the file.
    EXPECT_EQ(c->Length(), 0);
}

TEST_F(FileStreamTest, FlushAndSyncMakeBytesVisibleToOtherReaders)
{
    const FolderItem f = item("f");
    auto w = BinaryStream::Create(f);
    w->WriteDouble(3.25);
    w->Flush();
    // Asked while the writer is still open, so the size can only come from Flush and not from
    // closing.
    EXPECT_EQ(f.Length(), 8);
    w->WriteDouble(4.5);
    // No Flush comes before this, so SyncToDisk has to write out the gathered bytes itself before
    // it syncs; otherwise the reader below would miss 4.5.
    EXPECT_TRUE(w->SyncToDisk());
    auto r = BinaryStream::Open(f);
    EXPECT_EQ(r->ReadDouble(), 3.25);
    EXPECT_EQ(r->ReadDouble(), 4.5);
}

TEST(MemoryBlockTest, NumbersHonourTheByteOrder)
{
    MemoryBlock be(8);
    EXPECT_FALSE(be.LittleEndian());
    // The four values fill the block without gaps: offsets 0 to 3, then 4 and 5, then 6, then 7.
    // The reads below take the same bytes with other signedness, so fffe is -2 or 0xFFFE.
    be.SetUInt32Value(0, 0x01020304);
    be.SetInt16Value(4, -2);
    be.SetUInt8Value(6, 0x7F);
    be.SetInt8Value(7, -1);
    EXPECT_EQ(be.Bytes().toHex(), QByteArray("01020304fffe7fff"));
    EXPECT_EQ(be.Int32Value(0), 0x01020304);
    EXPECT_EQ(be.UInt16Value(4), 0xFFFE);
    EXPECT_EQ(be.Int8Value(7), -1);

    MemoryBlock le(hex("01020304fffe7fff"));
    // Changes how the numbers are read, not the stored bytes: 01020304 now reads as 0x04030201,
    // and fffe as 0xFEFF, which is -257 as a qint16.
    le.SetLittleEndian(true);
    EXPECT_EQ(le.UInt32Value(0), 0x04030201u);
    EXPECT_EQ(le.Int16Value(4), qint16(0xFEFF));
    le.SetDoubleValue(0, 1.0);
    EXPECT_EQ(le.StringValue(0, 8).toHex(), QByteArray("000000000000f03f"));
    EXPECT_EQ(le.DoubleValue(0), 1.0);
    le.SetLittleEndian(false);
    // The double was stored little-endian as 000000000000f03f; read in the other order, the same
    // bytes give the integer 0xF03F.
    EXPECT_EQ(le.Int64Value(0), 0x000000000000f03fLL);
}

TEST(MemoryBlockTest, AccessOutsideTheBlockRaisesAndChangesNothing)
{
    const QByteArray original("abcdefgh");
    // The block has offsets 0 to 7. A u32 at 5 would end at 9, one past the size of 8. An offset
    // of 2 plus the largest qint64 does not fit in a qint64, so a check that simply adds the two
    // is not enough. Offset 9 is refused even for an empty string.
    const struct {
        const char* name;
        std::function<void(MemoryBlock&)> access;
    } cases[] = {
        {"string past the end", [](MemoryBlock& m) { m.StringValue(6, 3); }},
        {"string at a negative offset", [](MemoryBlock& m) { m.StringValue(-1, 2); }},
        {"string of negative length", [](MemoryBlock& m) { m.StringValue(0, -1); }},
        {"string whose end overflows", [](MemoryBlock& m) { m.StringValue(2, std::numeric_limits<qint64>::max()); }},
        {"set string that does not fit", [](MemoryBlock& m) { m.SetString(7, "xy"); }},
        {"set string beyond the end", [](MemoryBlock& m) { m.SetString(9, ""); }},
        {"u32 across the end", [](MemoryBlock& m) { m.UInt32Value(5); }},
        {"double across the end", [](MemoryBlock& m) { m.SetDoubleValue(1, 1.0); }},
        {"u8 at the size", [](MemoryBlock& m) { m.SetUInt8Value(8, 1); }},
        {"negative resize", [](MemoryBlock& m) { m.SetSize(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBlock m(original);
        EXPECT_THROW(c.access(m), std::out_of_range);
        // Also guards against partial writes: "xy" at offset 7 must not leave its x behind.
        EXPECT_EQ(m.Bytes(), original);
    }
    EXPECT_THROW(MemoryBlock(-5), OutOfBoundsException);

    // The edges themselves are inside.
    MemoryBlock m(original);
    // Offset 8 equals the size and is allowed as long as no byte is taken.
    EXPECT_EQ(m.StringValue(8, 0), QByteArray());
    EXPECT_EQ(m.StringValue(0, 8), original);
    m.SetString(6, "XY");
    EXPECT_EQ(m.Bytes(), QByteArray("abcdefXY"));
}

TEST(MemoryBlockTest, ResizeZeroFillsGrowth)
{
    MemoryBlock m(QByteArray("ab"));
    // Shrinking drops the b (62); growing again must give zeros in its place, not the old byte
    // still lying in the buffer.
    m.SetSize(1);
    m.SetSize(4);
    EXPECT_EQ(m.Bytes().toHex(), QByteArray("61000000"));
}

}  // namespace
