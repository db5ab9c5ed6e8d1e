// Typed values, marked texts, binary and file values.

#include "tests/core/test_cxml_support.h"

#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

namespace {

// Stores values through the typed setters and checks both the text they leave and what the typed
// getters make of it. Texts are also stored directly with SetStringValue to try forms the setters
// do not write. A recurring rule is that a default stands in for an absent key, not for a present
// text that cannot be read; colours differ in that an empty text also gives the default. Marked,
// binary and file values add a Base64 step between the value and its text.
TEST(CXMLValues, BooleanTextFormsAndReading)
{
    CXML doc;
    doc.SetBooleanValue("on", true);
    doc.SetBooleanValue("off", false);
    EXPECT_EQ(doc.GetStringValue("on"), "True");
    EXPECT_EQ(doc.GetStringValue("off"), "False");

    struct Case {
        const char* text;
        bool expected;
    };
    for (const Case& c : {Case{"True", true}, Case{"TRUE", true}, Case{"true", true}, Case{"False", false},
                          Case{"1", false}, Case{"", false}, Case{"yes", false}, Case{" True", false}}) {
        doc.SetStringValue("b", c.text);
        EXPECT_EQ(doc.GetBooleanValue("b"), c.expected) << c.text;
        // The default is the opposite of the expected result, so a default used by mistake would
        // show. Letter case does not matter, but a leading space already makes the text false.
        EXPECT_EQ(doc.getBooleanValue("b", !c.expected), c.expected) << c.text;
    }
    EXPECT_FALSE(doc.GetBooleanValue("absent"));
    EXPECT_TRUE(doc.getBooleanValue("absent", true));
}

TEST(CXMLValues, NumberReadersOnStoredTexts)
{
    struct Case {
        const char* text;
        qint64 integer;
        double real;
    };
    // Reading takes the longest number at the start of the text and gives 0 if there is none.
    // Integers drop the fraction towards zero, so "-12.9" gives -12, and a value beyond the 64-bit
    // range stops at its limit.
    const Case cases[] = {
        {"12.9", 12, 12.9},
        {"-12.9", -12, -12.9},
        {"abc", 0, 0},
        {"", 0, 0},
        {"  42", 42, 42},
        {"2.", 2, 2},
        {".5", 0, 0.5},
        {"-.5", 0, -0.5},
        {"7 apples", 7, 7},
        {"-1", -1, -1},
        {".", 0, 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), 9223372036854775807.0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), -9223372036854775808.0},
        {"99999999999999999999", std::numeric_limits<qint64>::max(), 1e20},
    };
    CXML doc;
    for (const Case& c : cases) {
        doc.SetStringValue("n", c.text);
        EXPECT_EQ(doc.GetIntegerValue("n"), c.integer) << c.text;
        // The defaults -1 and 99 must not appear here, since the key is present: "abc" still reads
        // as 0.
        EXPECT_EQ(doc.GetIntegerValue("n", -1), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(doc.GetDoubleValue("n"), c.real) << c.text;
        EXPECT_DOUBLE_EQ(doc.GetDoubleValue("n", 99), c.real) << c.text;
    }
    EXPECT_EQ(doc.GetIntegerValue("absent"), 0);
    EXPECT_EQ(doc.GetIntegerValue("absent", -1), -1);
    EXPECT_EQ(doc.GetDoubleValue("absent"), 0);
    EXPECT_EQ(doc.GetDoubleValue("absent", 2.5), 2.5);
}

TEST(CXMLValues, IntegerTextFormRoundTripsTheWholeRange)
{
    CXML doc;
    // The two limits need more digits than a double can hold, so a detour through floating point
    // would change them.
    for (qint64 v : {qint64(0), qint64(-1), qint64(1694000000123456), std::numeric_limits<qint64>::max(),
                     std::numeric_limits<qint64>::min()}) {
        doc.SetIntegervalue("i", v);
        EXPECT_EQ(doc.GetStringValue("i"), QString::number(v));
        EXPECT_EQ(doc.GetIntegerValue("i"), v);
    }
}

TEST(CXMLValues, DoubleTextForm)
{
    CXML doc;
    doc.SetDoubleValue("d", 2.5);
    EXPECT_EQ(doc.GetStringValue("d"), "2.5");
    doc.SetDoubleValue("d", -12.375);
    EXPECT_EQ(doc.GetStringValue("d"), "-12.375");
    EXPECT_EQ(doc.GetDoubleValue("d"), -12.375);

    // Ten fraction digits at most.
    doc.SetDoubleValue("d", 1.00000000004);
    const QString text = doc.GetStringValue("d");
    const qsizetype point = text.indexOf('.');
    EXPECT_TRUE(point < 0 || text.size() - point - 1 <= 10) << text.toStdString();
    EXPECT_EQ(doc.GetDoubleValue("d"), 1.0);

    // Whole numbers, zero and numbers below one read back whatever their form.
    for (double v : {0.0, 3.0, -3.0, 0.25, -0.25, 1694000000.5, 123456789.0123456789}) {
        doc.SetDoubleValue("d", v);
        EXPECT_NEAR(doc.GetDoubleValue("d"), v, 1e-9) << doc.GetStringValue("d").toStdString();
    }
}

TEST(CXMLValues, DoubleTextFormIgnoresTheUserLocale)
{
    // A German locale would write "1234,5". The saved default is put back before the check, so
    // later tests do not run under the changed locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CXML doc;
    doc.SetDoubleValue("d", 1234.5);
    QLocale::setDefault(saved);
    EXPECT_EQ(doc.GetStringValue("d"), "1234.5");
}

TEST(CXMLValues, ColourTextFormDropsAlphaAndReadsOpaque)
{
    CXML doc;
    // The bytes FF, 80 and 00 become 255, 128 and 0. The top byte has no place in the text, so it
    // reads back as 0 whatever was set.
    doc.SetColorValue("c", 0x00FF8000);
    EXPECT_EQ(doc.GetStringValue("c"), "255, 128, 0");
    EXPECT_EQ(doc.GetColorValue("c"), 0x00FF8000u);
    doc.SetColorValue("c", 0x80FF8000);  // half transparent
    EXPECT_EQ(doc.GetStringValue("c"), "255, 128, 0");
    EXPECT_EQ(doc.GetColorValue("c"), 0x00FF8000u);

    struct Case {
        const char* text;
        CXML::Color expected;
    };
    // Missing or unreadable parts count as 0 and a fourth part is ignored. Fractions are cut off,
    // and parts are held within 0 to 255: "300, -5, x" gives 255, 0, 0.
    const Case cases[] = {
        {"10, 20", 0x000A1400},        {"34,51,255", 0x002233FF},  {"1, 2, 3, 4", 0x00010203},
        {"1.9, 2.9, 3.9", 0x00010203}, {"300, -5, x", 0x00FF0000}, {"junk", 0x00000000},
    };
    for (const Case& c : cases) {
        doc.SetStringValue("c", c.text);
        EXPECT_EQ(doc.GetColorValue("c"), c.expected) << c.text;
        EXPECT_EQ(doc.GetColorValue("c", 0x00123456), c.expected) << c.text;
    }

    doc.SetStringValue("empty", "");
    // Empty and absent keys both give the default here, and kTextColor if the caller names none.
    // An unreadable text such as "junk" gives black instead.
    for (const char* key : {"empty", "absent"}) {
        EXPECT_EQ(doc.GetColorValue(key), CXML::kTextColor) << key;
        EXPECT_EQ(doc.GetColorValue(key, 0x004455FF), 0x004455FFu) << key;
    }

    // The colour reader unwraps a marked text first.
    doc.setEncryptedStringValue("m", "1, 2, 3");
    EXPECT_EQ(doc.GetColorValue("m"), 0x00010203u);
}

TEST(CXMLValues, DateTextFormAndReading)
{
    struct Case {
        DateValue date;
        const char* text;
    };
    const Case cases[] = {
        {DateValue(2021, 3, 7, 9, 5, 3), "3/7/2021 9:5:3"},
        {DateValue(2021, 12, 31, 23, 59, 59), "12/31/2021 23:59:59"},
        {DateValue(2022, 1, 1, 0, 0, 0), "1/1/2022 0:0:0"},
    };
    CXML doc;
    for (const Case& c : cases) {
        // Month, day and time parts are written without leading zeros, as in "3/7/2021 9:5:3", in
        // the order month, day, year.
        doc.SetDate("d", c.date);
        EXPECT_EQ(doc.GetStringValue("d"), c.text);
        const std::optional<DateValue> back = doc.getDate("d");
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.date) << c.text;
    }

    doc.SetStringValue("d", "03/07/2021");  // no time part, leading zeros
    EXPECT_EQ(doc.getDate("d"), DateValue(2021, 3, 7, 0, 0, 0));
    doc.SetStringValue("d", "3/7/2021 9:5:3.9");  // whole seconds
    EXPECT_EQ(doc.getDate("d"), DateValue(2021, 3, 7, 9, 5, 3));

    const DateValue fallback(2000, 6, 15, 12, 0, 0);
    // Setting no date removes the key, so a later read counts as absent and uses the fallback.
    doc.SetDate("d", std::nullopt);
    EXPECT_FALSE(doc.ObjectExists("d"));
    EXPECT_FALSE(doc.getDate("d").has_value());
    EXPECT_EQ(doc.getDate("d", fallback), fallback);
    doc.SetDate("never", std::nullopt);  // absent: nothing to remove
    EXPECT_EQ(doc.GetKeyCount(), 0);
}

TEST(CXMLValues, EmptyTextIsAPresentKeyNotADefault)
{
    CXML doc;
    doc.SetStringValue("k", "");
    EXPECT_TRUE(doc.ObjectExists("k"));
    EXPECT_FALSE(doc.getBooleanValue("k", true));
    EXPECT_EQ(doc.GetDoubleValue("k", 5.0), 0.0);
    EXPECT_EQ(doc.GetIntegerValue("k", 5), 0);
    // The stored empty text wins over the default; the next line shows the default for a key that
    // is absent.
    EXPECT_EQ(doc.GetStringValue("k", "default"), QString());
    EXPECT_EQ(doc.GetStringValue("absent", "default"), "default");
    EXPECT_EQ(doc.GetStringValue("absent"), QString());
    EXPECT_TRUE(doc.getDate("k").has_value());  // not absent, so no default
}

TEST(CXMLValues, MarkedTextForms)
{
    CXML plain;
    plain.setEncryptedStringValue("s", "abc");
    // The mark is "en" and a NUL character, followed by the Base64 of "abc", which is "YWJj". This
    // form has no end marker.
    const QString expectedPlain = QStringLiteral("en") + QChar(0) + "YWJj";
    EXPECT_EQ(plain.SaveToString().count(expectedPlain.toUtf8()), 1);
    EXPECT_EQ(plain.GetStringValue("s"), "abc");
    EXPECT_EQ(plain.GetStringValue("s", "x"), "abc");

    CXML plist;
    plist.IsPlist = true;
    plist.setEncryptedStringValue("s", "abc");
    // With IsPlist set, the digits 111 take the place of the NUL and "en000" closes the text. Both
    // forms read back through the same getter.
    EXPECT_EQ(plist.SaveToString().count("en111YWJjen000"), 1);
    EXPECT_EQ(plist.GetStringValue("s"), "abc");

    struct Case {
        QString stored;
        QString read;
    };
    // The marks match in any letter case and line breaks inside the Base64 are skipped. "entry"
    // begins with "en" but has neither mark after it, so it stays as it is.
    const Case cases[] = {
        {"en111en000", ""},
        {"en111YWJj", "en111YWJj"},  // no end marker: as stored
        {"EN111YWJjEN000", "abc"},
        {QStringLiteral("EN") + QChar(0) + "YWJj", "abc"},
        {"en111YW\r\nJj\nen000", "abc"},
        {"entry", "entry"},
        {QString::fromUtf8("en111w6TDtsO8en000"), QString::fromUtf8("äöü")},
    };
    CXML doc;
    for (const Case& c : cases) {
        doc.SetStringValue("m", c.stored);
        EXPECT_EQ(doc.GetStringValue("m"), c.read) << c.stored.toStdString();
    }
}

TEST(CXMLValues, LongMarkedTextIsWrappedAndReadsBackWhole)
{
    // The text is 102 bytes in UTF-8, which makes 136 Base64 characters and forces a line break.
    // The two-byte letter at the end would show a lost or damaged tail.
    const QString text = QString(100, 'x') + QString::fromUtf8("é");
    for (bool isPlist : {false, true}) {
        CXML doc;
        doc.IsPlist = isPlist;
        doc.setEncryptedStringValue("s", text);
        const QByteArray stored = doc.SaveToString();
        EXPECT_TRUE(stored.contains('\n'));
        EXPECT_EQ(doc.GetStringValue("s"), text);
    }
}

TEST(CXMLValues, BinaryValueIsBase64InLinesOf76)
{
    QByteArray data;
    for (int i = 0; i < 100; ++i)
        data.append(char(i * 7));
    CXML doc;
    // 100 bytes make 34 groups of four characters, 136 in all, which split into lines of 76 and
    // 60.
    doc.SetBinaryValue("b", data);
    const QStringList lines = doc.GetStringValue("b").split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1].size(), 60);
    EXPECT_EQ(doc.GetBinaryData("b"), data);

    doc.SetBinaryValue("e", QByteArray());
    // Empty data still creates the key. GetBinaryData returns empty bytes for it and for an absent
    // key, so ObjectExists is needed to tell them apart.
    EXPECT_TRUE(doc.ObjectExists("e"));
    EXPECT_EQ(doc.GetStringValue("e"), QString());
    EXPECT_EQ(doc.GetBinaryData("e"), QByteArray());
    EXPECT_EQ(doc.GetBinaryData("absent"), QByteArray());

    // Carriage returns between lines decode as well.
    doc.SetStringValue("crlf", doc.GetStringValue("b").replace("\n", "\r\n"));
    EXPECT_EQ(doc.GetBinaryData("crlf"), data);
}

TEST(CXMLValues, FileValueResolvesToTheSameFile)
{
    QTemporaryDir dir;
    const FolderItem file = FolderItem(dir.path()).Child(QString::fromUtf8("a file ä.txt"));
    CXML doc;
    // The file is not created, so the value depends on the path alone. The name contains a space,
    // which would be visible in the text if the path were stored unencoded.
    doc.SetFile("f", file);
    EXPECT_EQ(doc.GetFile("f"), file);
    EXPECT_FALSE(doc.GetStringValue("f").contains(' '));  // stored as Base64

    EXPECT_TRUE(doc.GetFile("absent").IsNull());
    doc.SetStringValue("bad", "bm90IGFic29sdXRl");  // "not absolute"
    EXPECT_TRUE(doc.GetFile("bad").IsNull());

    // Setting an empty item removes the key, and does nothing if the key is absent. The one key
    // left at the end is "bad".
    doc.SetFile("f", FolderItem());
    EXPECT_FALSE(doc.ObjectExists("f"));
    doc.SetFile("never", FolderItem());
    EXPECT_EQ(doc.GetKeyCount(), 1);
}

TEST(CXMLValues, MemoryBlockArrayHelpers)
{
    // "B" gives a big-endian block; "L" and the empty string give little-endian ones.
    EXPECT_FALSE(CXML::NewBinaryBlock(8, "B")->LittleEndian());
    EXPECT_TRUE(CXML::NewBinaryBlock(8, "")->LittleEndian());
    EXPECT_TRUE(CXML::NewBinaryBlock(8, "L")->LittleEndian());
    EXPECT_EQ(CXML::NewBinaryBlock(8, "B")->Size(), 8);

    MemoryBlockArray target{CXML::NewBinaryBlock(3, "")};
    const MemoryBlockArray source{CXML::NewBinaryBlock(5, ""), CXML::NewBinaryBlock(2, "")};
    EXPECT_EQ(CXML::SizeOfArray(&target), 3);
    CXML::MergeArrays(&target, &source);
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[1], source[0]);  // shared, not copied
    // The sizes add up to 3 + 5 + 2 = 10 bytes; SizeOfArray counts bytes, not blocks.
    EXPECT_EQ(CXML::SizeOfArray(&target), 10);

    const MemoryBlockArray empty;
    CXML::MergeArrays(&target, &empty);
    EXPECT_EQ(target.size(), 3u);
    EXPECT_EQ(CXML::SizeOfArray(&empty), 0);

    // The source grows while it is being read, so the merge has to stop at the three blocks it
    // began with. Following the growing end would not finish.
    CXML::MergeArrays(&target, &target);  // into itself: doubles, ends
    EXPECT_EQ(target.size(), 6u);

    EXPECT_THROW(CXML::MergeArrays(&target, nullptr), NilObjectException);
    EXPECT_THROW(CXML::MergeArrays(nullptr, &source), NilObjectException);
    // With nothing to add the target is not touched, so a null target is accepted here. A null
    // source throws in any case.
    EXPECT_NO_THROW(CXML::MergeArrays(nullptr, &empty));
    EXPECT_THROW(CXML::SizeOfArray(nullptr), NilObjectException);
    // A null block inside the array raises an exception and is not counted as zero bytes.
    MemoryBlockArray holed{CXML::NewBinaryBlock(1, ""), nullptr};
    EXPECT_THROW(CXML::SizeOfArray(&holed), NilObjectException);
}

}  // namespace
