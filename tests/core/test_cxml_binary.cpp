// The binary form: byte-exact writing and the reader's handling of the
// input variants it must accept.

#include "tests/core/test_cxml_support.h"

#include "platform/BinaryStream.h"
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

namespace {

// Eight header bytes and the end mark make nine. The name of a top document is not part of its own
// bytes; a name is written only in the item by which a parent holds a child.
TEST(CXMLBinary, EmptyDocumentIsNineBytes)
{
    CXML doc;
    doc.Name = "not stored";
    EXPECT_EQ(doc.SaveToString(), QByteArray::fromHex("56656d62414c202045"));
}

TEST(CXMLBinary, GoldenExampleIsWrittenByteForByte)
{
    auto doc = MakeDoc("outer", {{"Enabled", "True"}});
    doc->InsertContainer(MakeDoc("zone"));
    const QByteArray bytes = doc->SaveToString();
    // Header 8; value item 1 + 4 + 7 + 4 + 4 = 20 for "Enabled" and "True"; child item 1 + 4 + 4 =
    // 9 for "zone"; the child's own header and end mark 9; the final end mark 1. Together that is
    // 47.
    EXPECT_EQ(bytes.size(), 47);
    EXPECT_EQ(bytes.toHex(), GoldenExample().toHex());
}

TEST(CXMLBinary, GoldenExampleReadsBackWithoutRenamingTheDocument)
{
    LogCapture log;
    CXML doc;
    doc.Name = "mine";
    doc.loadFromString(GoldenExample());
    EXPECT_EQ(doc.Name, "mine");
    EXPECT_EQ(doc.GetKeyCount(), 1);
    // The key was stored as "Enabled", so this also shows that lookup ignores letter case.
    EXPECT_EQ(doc.GetStringValue("enabled"), "True");
    // Entry 0 of Containers() is not a child. Children start at index 1, so one child gives a size
    // of 2.
    ASSERT_EQ(doc.Containers().size(), 2u);
    EXPECT_EQ(doc.Containers()[1]->Name, "zone");
    EXPECT_EQ(doc.Containers()[1]->GetKeyCount(), 0);
    EXPECT_TRUE(log.lines.empty());
}

// Items keep the order in which they were added, unsorted: "b" before "a" and "second" before
// "first". Lengths count UTF-8 bytes, not characters: the four-letter Cyrillic key takes 8 bytes
// and the one-letter value 2. A length taken from the QString would cut both short.
TEST(CXMLBinary, ValuesThenChildrenInOrderAndUtf8Lengths)
{
    auto doc = MakeDoc("d", {{"b", "2"}, {"a", "1"}});
    doc->SetStringValue(QString::fromUtf8("ключ"), QString::fromUtf8("é"));
    doc->InsertContainer(MakeDoc("second"));
    doc->InsertContainer(MakeDoc("first"));
    const QByteArray expected =
        Bytes({Header(), ValueItemLE("b", "2"), ValueItemLE("a", "1"),
               ValueItemLE(QByteArray("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87"), QByteArray("\xc3\xa9")), "O", LE32(6),
               "second", Header(), "E", "O", LE32(5), "first", Header(), "E", "E"});
    EXPECT_EQ(doc->SaveToString().toHex(), expected.toHex());
}

TEST(CXMLBinary, DeepTreeRoundTrips)
{
    auto root = MakeDoc("", {{"DatabaseVersion", "2"}});
    auto graphs = MakeDoc("SavedGraphs");
    root->InsertContainer(graphs);
    for (int g = 0; g < 3; ++g) {
        auto graph = MakeDoc("GRAPH", {{"name", "g"}, {"empty", ""}});
        graph->InsertContainer(MakeDoc("SavedQuery", {{"unit", "12"}}));
        graph->InsertContainer(MakeDoc("zone"));
        graphs->InsertContainer(graph);
    }
    const QByteArray bytes = root->SaveToString();
    CXML back;
    back.loadFromString(bytes);
    // Saving the loaded tree again compares every name, value and position at once, at all levels.
    EXPECT_EQ(back.SaveToString(), bytes);
    // GetContainer counts from 1 among the children of that name, so the next line asks for the
    // second GRAPH.
    EXPECT_EQ(back.GetContainer("SavedGraphs", 1)->GetContainerCount("GRAPH"), 3);
    // An empty value is still an item: the key must exist after loading, not vanish because its
    // text is "".
    EXPECT_TRUE(back.GetContainer("SavedGraphs", 1)->GetContainer("GRAPH", 2)->ObjectExists("empty"));
}

// The writer changes the stream's byte order and does not put it back, so a caller that goes on
// writing big-endian data must set the order again. It also starts at the current position,
// leaving the byte already there alone.
TEST(CXMLBinary, WriterLeavesTheStreamLittleEndian)
{
    MemoryBlock block;
    BinaryStream stream(block);
    ASSERT_FALSE(stream.LittleEndian());
    stream.WriteUInt8(0xAA);  // writes at the stream's position
    MakeDoc("d", {{"k", "v"}})->SaveToBinaryData(stream);
    EXPECT_TRUE(stream.LittleEndian());
    EXPECT_EQ(block.Bytes().left(1), Byte(0xAA));
    EXPECT_EQ(block.Bytes().mid(1), MakeDoc("d", {{"k", "v"}})->SaveToString());
}

TEST(CXMLBinary, BigEndianInputIsReadAndLeavesStreamBigEndian)
{
    const QByteArray bytes = Bytes({Header(0x41, 'B'), "V", BE32(3), "key", BE32(5), "value", "O", BE32(4), "zone",
                                    Header(0x41, 'B'), "V", BE32(1), "k", BE32(1), "v", "E", "E"});
    BinaryStream stream(bytes);
    // Set to the opposite order first, so that only the header's 'B' can make the lengths read
    // correctly.
    stream.SetLittleEndian(true);
    CXML doc;
    doc.LoadFromBinaryStream(stream);
    EXPECT_EQ(doc.GetStringValue("key"), "value");
    ASSERT_NE(doc.GetContainer("zone", 1), nullptr);
    EXPECT_EQ(doc.GetContainer("zone", 1)->GetStringValue("k"), "v");
    EXPECT_FALSE(stream.LittleEndian());
    EXPECT_EQ(stream.Position(), bytes.size());
}

// The golden example is 47 bytes long. Bytes after its end mark are left unread, so a caller can
// carry on from that position.
TEST(CXMLBinary, ReaderStopsRightBehindTheEndMark)
{
    const QByteArray bytes = GoldenExample() + "trailing";
    BinaryStream stream(bytes);
    CXML doc;
    doc.LoadFromBinaryStream(stream);
    EXPECT_EQ(stream.Position(), 47);
}

// None of these inputs may raise an error. Data that runs out between items ends the document, and
// a child cut off that way still counts. Unknown tags are skipped one byte at a time, and a lower
// version than the current one is accepted. For a repeated key, "k" then "K" leaves a single entry
// with the first spelling and the later value.
TEST(CXMLBinary, ReaderInputVariants)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList keys;  // "key=value" in order
        int children;
        QStringList log;
    };
    const Case cases[] = {
        {"header only, no end mark", Header(), {}, 0, {}},
        {"stray byte between items",
         Bytes({Header(), ValueItemLE("a", "1"), Byte(0x00), ValueItemLE("b", "2"), "E"}),
         {"a=1", "b=2"},
         0,
         {}},
        {"unknown tags skipped", Bytes({Header(), "XYZ", ValueItemLE("a", "1"), Byte(0xFF), "E"}), {"a=1"}, 0, {}},
        {"repeated key keeps the later value",
         Bytes({Header(), ValueItemLE("k", "first"), ValueItemLE("K", "second"), "E"}),
         {"k=second"},
         0,
         {}},
        {"stream ends before the end mark",
         Bytes({Header(), ValueItemLE("a", "1"), "O", LE32(1), "c", Header(), ValueItemLE("x", "y")}),
         {"a=1"},
         1,
         {}},
        {"older version accepted", Bytes({Header(0x40), ValueItemLE("a", "1"), "E"}), {"a=1"}, 0, {}},
        {"items in any order",
         Bytes({Header(), "O", LE32(1), "c", Header(), "E", ValueItemLE("a", "1"), "E"}),
         {"a=1"},
         1,
         {}},
        {"empty key and value", Bytes({Header(), ValueItemLE("", ""), "E"}), {"="}, 0, {}},
        {"unknown order byte keeps the stream's order",
         Bytes({Header(0x41, 'M'), ValueItemLE("a", "1"), "E"}),
         {"a=1"},
         0,
         {"read error unable to get byte order"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        BinaryStream stream(c.bytes);
        // The 'M' header sets no order, while that case's items are little-endian. In a new
        // stream's big-endian order, its key length of 1 would read as 16777216, far past the end
        // of the data.
        stream.SetLittleEndian(true);  // for the unknown order byte
        CXML doc;
        EXPECT_NO_THROW(doc.LoadFromBinaryStream(stream)) << c.what;
        QStringList keys;
        for (qint64 i = 0; i < doc.GetKeyCount(); ++i)
            keys << doc.GetKeyByIndex(i) + "=" + doc.GetStringValue(doc.GetKeyByIndex(i));
        EXPECT_EQ(keys, c.keys) << c.what;
        // Entry 0 is not a child, hence the subtraction.
        EXPECT_EQ(qint64(doc.Containers().size()) - 1, c.children) << c.what;
        EXPECT_EQ(log.messages(), c.log) << c.what;
    }
}

// The counterpart of the 'M' case in the table above: big-endian items in a stream left at its
// starting order. The log line is a notice only, and reading goes on.
TEST(CXMLBinary, UnknownOrderByteReadsInTheOrderTheStreamHad)
{
    const QByteArray bytes = Bytes({Header(0x41, 'M'), "V", BE32(1), "a", BE32(1), "1", "E"});
    BinaryStream stream(bytes);  // big-endian, as every stream starts
    CXML doc;
    LogCapture log;
    doc.LoadFromBinaryStream(stream);
    EXPECT_EQ(doc.GetStringValue("a"), "1");
    EXPECT_EQ(log.messages(), QStringList{"read error unable to get byte order"});
}

// A version above 65 is refused; 0xFF must be reported as 255, so the byte is taken as unsigned.
// Wrong magic in a child raises an error, although loadFromString quietly ignores it at the top.
// Each failure leaves exactly one log line, even when it passes up from a child through its
// parent.
TEST(CXMLBinary, VersionAndMagicChecksLogAndRaise)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString line;
    };
    const Case cases[] = {
        {"version B", Bytes({Header(0x42), "E"}), "Incompatible data file version found 66 but expected 65"},
        {"version 0xFF", Bytes({Header(0xFF), "E"}), "Incompatible data file version found 255 but expected 65"},
        {"child with wrong magic", Bytes({Header(), "O", LE32(1), "c", "Nope", "AL  E", "E"}),
         "cXML.LoadFromBinaryStream: This is not an Vemo file"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        BinaryStream stream(c.bytes);
        CXML doc;
        EXPECT_THROW(doc.LoadFromBinaryStream(stream), CXMLFormatError) << c.what;
        EXPECT_EQ(log.messages(), QStringList{c.line}) << c.what;
        EXPECT_EQ(log.colours(), QStringList{"kwBl"}) << c.what;
    }
}

// A failed load is not rolled back. "a" and "good" were read before the version error in "bad",
// and "bad" itself is in the list because a child is attached before its content is read. "after"
// lies behind the failure and is never reached. Code that needs all or nothing has to load into a
// separate document.
TEST(CXMLBinary, FailureKeepsWhatWasReadIncludingTheFailingChild)
{
    const QByteArray bytes =
        Bytes({Header(), ValueItemLE("a", "1"), "O", LE32(4), "good", Header(), "E", "O", LE32(3), "bad", Header(0x42),
               ValueItemLE("lost", "x"), "E", ValueItemLE("after", "x"), "E"});
    LogCapture log;
    auto doc = MakeDoc("d", {{"old", "kept"}});
    EXPECT_THROW(doc->loadFromString(bytes), CXMLFormatError);
    EXPECT_EQ(doc->GetStringValue("old"), "kept");
    EXPECT_EQ(doc->GetStringValue("a"), "1");
    EXPECT_FALSE(doc->ObjectExists("after"));
    // Entry 0, then "good" and "bad".
    ASSERT_EQ(doc->Containers().size(), 3u);
    EXPECT_EQ(doc->Containers()[2]->Name, "bad");
}

// Loading merges into the document and does not clear it. Values are replaced by key, so "Enabled"
// turns from False to True and the key count stays 2. Children are appended without matching
// names, so two loads leave two "zone" entries behind "existing".
TEST(CXMLBinary, LoadingAddsToWhatTheDocumentHolds)
{
    auto doc = MakeDoc("d", {{"Enabled", "False"}, {"other", "stays"}});
    doc->InsertContainer(MakeDoc("existing"));
    doc->loadFromString(GoldenExample());
    doc->loadFromString(GoldenExample());
    EXPECT_EQ(doc->GetStringValue("Enabled"), "True");
    EXPECT_EQ(doc->GetStringValue("other"), "stays");
    EXPECT_EQ(doc->GetKeyCount(), 2);
    ASSERT_EQ(doc->Containers().size(), 4u);
    EXPECT_EQ(doc->Containers()[1]->Name, "existing");
    EXPECT_EQ(doc->Containers()[2]->Name, "zone");
    EXPECT_EQ(doc->Containers()[3]->Name, "zone");
}

// Input that is empty, shorter than the four magic bytes or begins with other bytes is no error
// here: the document stays as it was and nothing is logged. A caller cannot tell this from loading
// an empty document by the absence of an exception.
TEST(CXMLBinary, LoadFromStringIgnoresWhatIsNotADocument)
{
    LogCapture log;
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("Vem"), QByteArray("XXXXAL  E"), QByteArray("plain text")}) {
        auto doc = MakeDoc("d", {{"k", "v"}});
        EXPECT_NO_THROW(doc->loadFromString(bytes));
        EXPECT_EQ(doc->GetKeyCount(), 1);
        EXPECT_EQ(doc->Containers().size(), 1u);
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST(CXMLBinary, MagicMatchesWithLetterCaseIgnored)
{
    QByteArray bytes = GoldenExample();
    // The replacement has the same length, so the rest of the document keeps its place and only
    // the magic differs.
    bytes.replace(0, 4, "VEMB");
    CXML doc;
    doc.loadFromString(bytes);
    EXPECT_EQ(doc.GetStringValue("Enabled"), "True");
}

}  // namespace
