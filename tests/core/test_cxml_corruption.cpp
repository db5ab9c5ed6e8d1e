// Damaged and hostile keyed documents: lengths that lie, data cut short,
// nesting without end, byte orders that change midway, and damaged files.

#include "tests/core/test_cxml_support.h"

#include "core/CXMLBinaryData.h"
#include "platform/Baton.h"
#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"
#include "platform/cThread.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct Damage {
    const char* what;
    QByteArray bytes;
};

// Each of these must raise a clear error after a log line, read nothing
// outside the data and allocate nothing near the lengths they claim.
TEST(CXMLCorruption, LyingLengthsAreClearErrors)
{
    const Damage cases[] = {
        {"negative key length", Bytes({Header(), "V", LE32(-1), "E"})},
        {"key length past the end", Bytes({Header(), "V", LE32(1000), "key", "E"})},
        {"huge value length", Bytes({Header(), "V", LE32(1), "k", LE32(0x7FFFFFFF), "v", "E"})},
        {"negative value length", Bytes({Header(), "V", LE32(1), "k", LE32(-5), "E"})},
        {"huge child name length", Bytes({Header(), "O", LE32(0x40000000), "zone", "E"})},
        {"data cut inside a length", Bytes({Header(), "V", QByteArray("\x01\x00", 2)})},
        {"data cut after a key", Bytes({Header(), "V", LE32(1), "k"})},
        {"data cut inside a value", Bytes({Header(), "V", LE32(1), "k", LE32(10), "short"})},
        {"data cut inside a child header", Bytes({Header(), "O", LE32(1), "c", "Vemb", "A"})},
        {"child name without a child", Bytes({Header(), "O", LE32(1), "c"})},
    };
    for (const Damage& c : cases) {
        LogCapture log;
        CXML doc;
        EXPECT_THROW(doc.loadFromString(c.bytes), CXMLFormatError) << c.what;
        EXPECT_EQ(log.lines.size(), 1u) << c.what;
    }
}

TEST(CXMLCorruption, BigEndianLengthsAreCheckedToo)
{
    CXML doc;
    LogCapture log;
    EXPECT_THROW(doc.loadFromString(Bytes({Header(0x41, 'B'), "V", BE32(-2), "E"})), CXMLFormatError);
    EXPECT_THROW(doc.loadFromString(Bytes({Header(0x41, 'B'), "V", LE32(3), "abc", "E"})),
                 CXMLFormatError);  // 3 read big-endian is 50 million
}

QByteArray nested(int depth)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes += Bytes({Header(), "O", LE32(1), "n"});
    bytes += Header() + "E";
    for (int i = 0; i < depth; ++i)
        bytes += "E";
    return bytes;
}

TEST(CXMLCorruption, NestingIsBounded)
{
    {
        CXML doc;
        EXPECT_NO_THROW(doc.loadFromString(nested(CXMLBinaryData::kMaxNestingDepth)));
        const CXML* at = &doc;
        int depth = 0;
        while (at->Containers().size() > 1) {
            at = at->Containers()[1].get();
            ++depth;
        }
        EXPECT_EQ(depth, CXMLBinaryData::kMaxNestingDepth);
    }
    {
        LogCapture log;
        CXML doc;
        EXPECT_THROW(doc.loadFromString(nested(CXMLBinaryData::kMaxNestingDepth + 1)), CXMLFormatError);
        EXPECT_EQ(log.lines.size(), 1u);
    }
    {
        // Far past any stack: a clear error, not a crash.
        CXML doc;
        LogCapture log;
        EXPECT_THROW(doc.loadFromString(nested(200000)), CXMLFormatError);
    }
}

// `n` empty children named "u", then `values` values, in one document.
QByteArray manyElements(int children, int values)
{
    QByteArray bytes = Header();
    const QByteArray child = Bytes({"O", LE32(1), "u", Header(), "E"});
    for (int i = 0; i < children; ++i)
        bytes += child;
    const QByteArray value = Bytes({"V", LE32(1), "k", LE32(0)});
    for (int i = 0; i < values; ++i)
        bytes += value;
    return bytes + "E";
}

// A few compressed kilobytes of empty items would otherwise be millions of
// documents: a bounded read counts values and children over the whole tree
// and stops at the bound with an error of its own kind and no log line (its
// caller says what was refused).
TEST(CXMLCorruption, ElementsAreBoundedWhenTheReaderIsToldTo)
{
    const struct {
        const char* what;
        QByteArray bytes;
        qint64 bound;
        bool refused;
    } cases[] = {
        {"children up to the bound", manyElements(100, 0), 100, false},
        {"one child past it", manyElements(101, 0), 100, true},
        {"values count too", manyElements(0, 101), 100, true},
        {"children and values together", manyElements(60, 41), 100, true},
        {"a key set again still counts", manyElements(0, 100), 99, true},
        {"grandchildren count", Bytes({Header(), "O", LE32(1), "c", manyElements(3, 0).chopped(1), "E", "E"}), 3, true},
        {"no bound", manyElements(5000, 5000), -1, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        CXML doc;
        if (c.refused) {
            EXPECT_THROW(doc.loadFromString(c.bytes, CXMLReadLimits{c.bound}), CXMLLimitError) << c.what;
            EXPECT_TRUE(log.lines.empty()) << c.what;
        } else {
            EXPECT_NO_THROW(doc.loadFromString(c.bytes, CXMLReadLimits{c.bound})) << c.what;
        }
    }
    // Without limits, as the program's own files are read.
    CXML doc;
    doc.loadFromString(manyElements(300000, 0));
    EXPECT_EQ(doc.GetContainerCount(QStringLiteral("u")), 300000);
}

TEST(CXMLCorruption, WriterRefusesATreeTheReaderWouldReject)
{
    auto root = MakeDoc("root");
    CXMLRef at = root;
    for (int i = 0; i < CXMLBinaryData::kMaxNestingDepth; ++i) {
        auto child = MakeDoc("n");
        at->InsertContainer(child);
        at = child;
    }
    const QByteArray bytes = root->SaveToString();  // at the bound: fine
    CXML back;
    EXPECT_NO_THROW(back.loadFromString(bytes));

    at->InsertContainer(MakeDoc("one too deep"));
    EXPECT_THROW(root->SaveToString(), CXMLFormatError);
}

TEST(CXMLCorruption, ChildByteOrderDoesNotLeakIntoItsParent)
{
    // A little-endian document whose child claims big-endian: the parent's
    // later items are still read in the parent's own order.
    const QByteArray bytes = Bytes({Header(0x41, 'L'), "O", LE32(4), "zone", Header(0x41, 'B'), "V", BE32(1), "k",
                                    BE32(1), "v", "E", ValueItemLE("after", "ok"), "E"});
    BinaryStream stream(bytes);
    CXML doc;
    LogCapture log;
    EXPECT_NO_THROW(doc.LoadFromBinaryStream(stream));
    EXPECT_EQ(doc.GetStringValue("after"), "ok");
    EXPECT_EQ(doc.GetContainer("zone", 1)->GetStringValue("k"), "v");
    EXPECT_TRUE(stream.LittleEndian());  // the top header's order
    EXPECT_TRUE(log.lines.empty());
}

TEST(CXMLCorruption, EveryCutOfAValidDocumentEndsCleanly)
{
    auto doc = MakeDoc("", {{"Enabled", "True"}, {"ReapDays", "30"}});
    auto child = MakeDoc("zone", {{"zoneColor", "1, 2, 3"}});
    child->InsertContainer(MakeDoc("inner", {{"x", "y"}}));
    doc->InsertContainer(child);
    const QByteArray bytes = doc->SaveToString();
    for (qsizetype cut = 4; cut < bytes.size(); ++cut) {
        LogCapture log;
        CXML back;
        try {
            back.loadFromString(bytes.left(cut));
        } catch (const CXMLFormatError&) {
            EXPECT_EQ(log.lines.size(), 1u) << cut;
        }
        // Whatever was read is a prefix of the real document.
        for (qint64 i = 0; i < back.GetKeyCount(); ++i) {
            const QString key = back.GetKeyByIndex(i);
            EXPECT_EQ(back.GetStringValue(key), doc->GetStringValue(key)) << cut;
        }
    }
}

TEST(CXMLCorruption, DataCutWhileItIsReadEndsTheDocument)
{
    // The data is cut while the reader yields between items (a file that
    // another program truncates does the same). Reads behind the new end
    // come up empty; they must end the document, not be taken for unknown
    // tags for ever.
    auto doc = MakeDoc("");
    constexpr int kItems = 200000;
    for (int i = 0; i < kItems; ++i)
        doc->SetStringValue(QString::number(i), "value");
    MemoryBlock block(doc->SaveToString());
    BinaryStream stream(block);

    // Cuts the data right where the reader stands, at an item boundary.
    class Cutter : public cThread {
    public:
        Cutter(MemoryBlock& block, BinaryStream& stream) : m_block(block), m_stream(stream) {}

    protected:
        void Run() override { m_block.SetSize(m_stream.Position()); }

    private:
        MemoryBlock& m_block;
        BinaryStream& m_stream;
    } cutter(block, stream);
    cutter.Start();  // runs at the first of the reader's yields that hands on

    CXML back;
    EXPECT_NO_THROW(back.LoadFromBinaryStream(stream));
    while (cutter.State() != cThread::ThreadState::NotRunning)
        Baton::HandOn();
    EXPECT_GT(back.GetKeyCount(), 0);
    EXPECT_LT(back.GetKeyCount(), kItems);
    EXPECT_EQ(stream.Position(), block.Size());
}

// ---- Damaged files ----

struct DamagedFile : ::testing::Test {
    QTemporaryDir dir;
    FolderItem file{QString()};
    void SetUp() override { file = FolderItem(dir.path()).Child("Preferences"); }
    void write(const QByteArray& bytes)
    {
        QFile f(file.NativePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray saved()
    {
        auto doc = MakeDoc("", {{"DatabaseVersion", "2"}});
        auto graphs = MakeDoc("SavedGraphs");
        graphs->InsertContainer(MakeDoc("GRAPH", {{"name", "Temperatures"}}));
        graphs->InsertContainer(MakeDoc("GRAPH", {{"name", "Doors"}}));
        doc->InsertContainer(graphs);
        return doc->SaveToString();
    }
};

TEST_F(DamagedFile, TornFileIsReportedDamagedAndKeepsWhatWasRead)
{
    const QByteArray bytes = saved();
    // Cut inside the second graph's item: the first graph is read, then the
    // data ends.
    const qsizetype cut = bytes.indexOf("Doors") + 2;
    write(bytes.left(cut));
    LogCapture log;
    CXML doc;
    EXPECT_EQ(doc.loadFromFile(file), CXMLLoadResult::Damaged);
    EXPECT_EQ(doc.GetStringValue("DatabaseVersion"), "2");
    EXPECT_EQ(doc.GetContainer("SavedGraphs", 1)->GetContainer("GRAPH", 1)->GetStringValue("name"), "Temperatures");
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.messages().last(), "unable to load VEMD file: Preferences");
}

TEST_F(DamagedFile, FileCutBetweenItemsIsDamagedWithoutALogLine)
{
    const QByteArray bytes = saved();
    write(bytes.left(bytes.indexOf("SavedGraphs") - 5));  // before the child item
    LogCapture log;
    CXML doc;
    EXPECT_EQ(doc.loadFromFile(file), CXMLLoadResult::Damaged);
    EXPECT_EQ(doc.GetStringValue("DatabaseVersion"), "2");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(DamagedFile, NewerVersionLogsBothLinesAndIsDamaged)
{
    write(Bytes({Header(0x42), ValueItemLE("a", "1"), "E"}));
    LogCapture log;
    auto doc = MakeDoc("", {{"had", "this"}});
    EXPECT_EQ(doc->loadFromFile(file), CXMLLoadResult::Damaged);
    EXPECT_EQ(log.messages(), (QStringList{"Incompatible data file version found 66 but expected 65",
                                           "unable to load VEMD file: Preferences"}));
    EXPECT_EQ(doc->GetKeyCount(), 1);
}

TEST_F(DamagedFile, WrongMagicInAChildKeepsEarlierItemsAndTheChild)
{
    write(Bytes({Header(), ValueItemLE("a", "1"), "O", LE32(4), "zone", "XXXXAL  E", "E"}));
    LogCapture log;
    CXML doc;
    EXPECT_EQ(doc.loadFromFile(file), CXMLLoadResult::Damaged);
    EXPECT_EQ(doc.GetStringValue("a"), "1");
    EXPECT_EQ(doc.GetContainerCount("zone"), 1);
    EXPECT_EQ(log.messages(), (QStringList{"cXML.LoadFromBinaryStream: This is not an Vemo file",
                                           "unable to load VEMD file: Preferences"}));
}

TEST_F(DamagedFile, FileThatCannotBeOpenedIsDamagedNotIgnored)
{
    // An item that is there but cannot be read may hold the user's settings;
    // reporting it as "nothing there" would let start-up save over it.
    write(saved());
    QFile::setPermissions(file.NativePath(), QFileDevice::Permissions());
    if (QFile(file.NativePath()).open(QIODevice::ReadOnly)) {
        // Running with the right to read anything: use a folder in its place.
        QFile::remove(file.NativePath());
        ASSERT_EQ(file.CreateAsFolder(), 0);
    }
    CXML doc;
    EXPECT_EQ(doc.loadFromFile(file), CXMLLoadResult::Damaged);
}

}  // namespace
