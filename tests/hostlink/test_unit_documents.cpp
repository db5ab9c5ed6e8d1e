// What a unit keeps of the host's unit document. The document stays with
// the unit (the series labels and this program's meta units read it), so a
// host that sends megabytes in it had them kept for as long as the unit
// lives, and quoted whole in log lines to the host. Every text is cut on
// arrival to 4,096 bytes of UTF-8 at a whole character, in nested documents
// too; a key that long is left out with its value; and the document as a
// whole keeps at most 256 entries (values and nested documents) and 64 KiB
// of text, the keys the program reads first.

#include "HostLinkTestSupport.h"

#include "store/cMetaDataUnit.h"
#include "store/metadata.h"
#include "tests/support/FakeServices.h"

#include <functional>

namespace {

using namespace hostlinktest;

const QString kDocActivity = QStringLiteral("5/6/2024 10:00:00");
constexpr qsizetype kTextBytes = 4096;
constexpr qint64 kDocumentEntries = 256;
constexpr qint64 kDocumentTextBytes = 64 * 1024;

// A unit document as the host sends it, with a value to store.
CXMLRef hostUnit(double id, const QString& name)
{
    auto doc = std::make_shared<CXML>();
    doc->Name = QStringLiteral("Unit");
    doc->SetDoubleValue(QStringLiteral("UniqueID"), id);
    doc->SetStringValue(QStringLiteral("Name"), name);
    doc->SetDoubleValue(QStringLiteral("Value"), 1);
    doc->SetStringValue(QStringLiteral("LastActivity"), kDocActivity);
    return doc;
}

CXMLRef nestedDocument(const QString& name)
{
    auto doc = std::make_shared<CXML>();
    doc->Name = name;
    return doc;
}

// What a kept document holds over its whole tree: values and nested
// documents, the UTF-8 bytes of their keys, texts and names, and its
// longest text.
struct Held {
    qint64 entries = 0;
    qint64 bytes = 0;
    qint64 longestText = 0;
};

void measureKept(const CXML& doc, Held& held)
{
    for (qint64 i = 0; i < doc.GetKeyCount(); ++i) {
        const QString key = doc.GetKeyByIndex(i);
        const qint64 text = doc.GetStringValue(key).toUtf8().size();
        ++held.entries;
        held.bytes += key.toUtf8().size() + text;
        held.longestText = std::max({held.longestText, text, qint64(key.toUtf8().size())});
    }
    for (size_t i = 1; i < doc.Containers().size(); ++i) {
        ++held.entries;
        held.bytes += doc.Containers()[i]->Name.toUtf8().size();
        measureKept(*doc.Containers()[i], held);
    }
}

// Compares long texts without printing them whole.
::testing::AssertionResult sameText(const QString& kept, const QString& expected)
{
    if (kept == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "kept " << kept.size() << " characters: \"" << kept.left(40).toStdString()
                                         << "...\", expected " << expected.size() << ": \""
                                         << expected.left(40).toStdString() << "...\"";
}

class UnitDocuments : public HostLinkTest {
protected:
    void send(const QList<CXMLRef>& units)
    {
        auto root = std::make_shared<CXML>();
        root->Name = QStringLiteral("UnitList");
        for (const CXMLRef& u : units)
            root->InsertContainer(u);
        cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
        p.SetDataFromPlist(root);
        cTargetCommand parsed = roundTrip(p);
        QSSupport::QSGotUnitUpdate(link, parsed);
    }

    IndexSupport::UnitRef unit(double id) { return catalogue.GetDatabaseByID(id); }
};

const QString kMiBText(1 << 20, QLatin1Char('m'));
const QString kEuro = QString::fromUtf8("\xe2\x82\xac");       // three bytes
const QString kSmile = QString::fromUtf8("\xf0\x9f\x98\x80");  // four bytes, two code units

TEST_F(UnitDocuments, EveryTextIsCutOnArrivalAndTheWholeDocumentStaysSmall)
{
    QByteArray binary(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7 + i / 251);
    const struct {
        const char* what;
        std::function<void(CXML&)> add;
        std::function<void(const CXML& kept)> check;
    } cases[] = {
        {"a 1 MiB label", [](CXML& d) { d.SetStringValue(QStringLiteral("ONLabel"), kMiBText); },
         [](const CXML& k) {
             EXPECT_TRUE(sameText(k.GetStringValue(QStringLiteral("ONLabel")), kMiBText.left(kTextBytes)));
         }},
        {"characters across the bound are left out whole",
         [](CXML& d) {
             d.SetStringValue(QStringLiteral("OFFLabel"),
                              QString(4092, QLatin1Char('o')) + kSmile + QStringLiteral("tail"));
             d.SetStringValue(QStringLiteral("Suffix"), QString(4094, QLatin1Char('s')) + kEuro + kEuro);
         },
         [](const CXML& k) {
             EXPECT_TRUE(
                 sameText(k.GetStringValue(QStringLiteral("OFFLabel")), QString(4092, QLatin1Char('o')) + kSmile));
             EXPECT_TRUE(sameText(k.GetStringValue(QStringLiteral("Suffix")), QString(4094, QLatin1Char('s'))));
         }},
        {"1 MiB texts in nested documents",
         [](CXML& d) {
             const CXMLRef extra = nestedDocument(QStringLiteral("Extra"));
             extra->SetStringValue(QStringLiteral("Note"), kMiBText);
             const CXMLRef deeper = nestedDocument(QStringLiteral("Deeper"));
             deeper->SetStringValue(QStringLiteral("Note"), kMiBText);
             extra->InsertContainer(deeper);
             d.InsertContainer(extra);
         },
         [](const CXML& k) {
             const CXMLRef extra = k.GetContainer(QStringLiteral("Extra"), 1);
             ASSERT_TRUE(extra);
             EXPECT_TRUE(sameText(extra->GetStringValue(QStringLiteral("Note")), kMiBText.left(kTextBytes)));
             const CXMLRef deeper = extra->GetContainer(QStringLiteral("Deeper"), 1);
             ASSERT_TRUE(deeper);
             EXPECT_TRUE(sameText(deeper->GetStringValue(QStringLiteral("Note")), kMiBText.left(kTextBytes)));
         }},
        {"a 1 MiB key and a 1 MiB name of a nested document",
         [](CXML& d) {
             d.SetStringValue(kMiBText, QStringLiteral("v"));
             d.InsertContainer(nestedDocument(kMiBText));
             d.SetStringValue(QStringLiteral("After"), QStringLiteral("kept"));
         },
         [](const CXML& k) {
             EXPECT_FALSE(k.ObjectExists(kMiBText));
             EXPECT_EQ(k.GetContainerCount(kMiBText), 0);
             EXPECT_EQ(k.GetStringValue(QStringLiteral("After")), QStringLiteral("kept"));
         }},
        {"a 1 MiB binary value", [&](CXML& d) { d.SetBinaryValue(QStringLiteral("Icon"), binary); },
         [&](const CXML& k) {
             const QByteArray kept = k.GetBinaryData(QStringLiteral("Icon"));
             EXPECT_GT(kept.size(), 2000);
             EXPECT_TRUE(binary.startsWith(kept));
         }},
        {"a 1 MiB marked text", [](CXML& d) { d.setEncryptedStringValue(QStringLiteral("Secret"), kMiBText); },
         [](const CXML& k) {
             EXPECT_TRUE(sameText(k.GetStringValue(QStringLiteral("Secret")), kMiBText.left(kTextBytes)));
         }},
        {"a marked text of 1 MiB that unwraps to nothing",
         [](CXML& d) {
             d.SetStringValue(QStringLiteral("Padded"),
                              QStringLiteral("en") + QChar(0) + QString(1 << 20, QLatin1Char('\n')));
         },
         [](const CXML& k) {
             EXPECT_TRUE(k.ObjectExists(QStringLiteral("Padded")));
             EXPECT_EQ(k.GetStringValue(QStringLiteral("Padded")), QString());
         }},
        {"10,000 small entries before a label",
         [](CXML& d) {
             for (int i = 0; i < 10000; ++i)
                 d.SetStringValue(QStringLiteral("k%1").arg(i), QStringLiteral("v"));
             d.SetStringValue(QStringLiteral("ONLabel"), QStringLiteral("Open"));
         },
         [](const CXML& k) {
             // The keys the program reads come first, the others in order.
             EXPECT_EQ(k.GetStringValue(QStringLiteral("ONLabel")), QStringLiteral("Open"));
             EXPECT_TRUE(k.ObjectExists(QStringLiteral("k0")));
             EXPECT_FALSE(k.ObjectExists(QStringLiteral("k9999")));
         }},
        {"5,000 nested documents",
         [](CXML& d) {
             for (int i = 0; i < 5000; ++i) {
                 const CXMLRef c = nestedDocument(QStringLiteral("Item"));
                 c->SetStringValue(QStringLiteral("n"), QString::number(i));
                 d.InsertContainer(c);
             }
         },
         [](const CXML& k) {
             ASSERT_GT(k.GetContainerCount(QStringLiteral("Item")), 0);
             EXPECT_EQ(k.GetContainer(QStringLiteral("Item"), 1)->GetStringValue(QStringLiteral("n")),
                       QStringLiteral("0"));
         }},
        {"40 texts of 4,000 bytes",
         [](CXML& d) {
             for (int i = 0; i < 40; ++i)
                 d.SetStringValue(QStringLiteral("t%1").arg(i), QString(4000, QLatin1Char('t')));
         },
         [](const CXML& k) {
             EXPECT_TRUE(k.ObjectExists(QStringLiteral("t0")));
             EXPECT_FALSE(k.ObjectExists(QStringLiteral("t39")));
         }},
    };

    QList<CXMLRef> units;
    double id = 60;
    for (const auto& c : cases) {
        ++id;
        const CXMLRef doc = hostUnit(id, QStringLiteral("Unit %1").arg(id));
        c.add(*doc);
        units.append(doc);
    }
    log.clear();
    send(units);

    id = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = unit(++id);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->RecordCount, 1u);
        EXPECT_EQ(u->name, QStringLiteral("Unit %1").arg(id));
        ASSERT_TRUE(u->unitXML);
        const CXML& kept = *u->unitXML;
        EXPECT_EQ(kept.GetDoubleValue(QStringLiteral("UniqueID")), id);
        EXPECT_EQ(kept.GetStringValue(QStringLiteral("LastActivity")), kDocActivity);
        c.check(kept);
        Held held;
        measureKept(kept, held);
        EXPECT_LE(held.entries, kDocumentEntries);
        EXPECT_LE(held.bytes, kDocumentTextBytes);
        EXPECT_LE(held.longestText, kTextBytes);
        // What is held in memory: the byte form holds each text as stored.
        EXPECT_LE(kept.SaveToString().size(), kDocumentTextBytes + 32 * kDocumentEntries);
    }
    EXPECT_EQ(log.countPart(QStringLiteral("unit documents of this packet")), 1);
}

// A document of ordinary size is kept exactly as the host sent it: nested
// documents, marked texts and binary values included, and texts and keys
// right at the bound.
TEST_F(UnitDocuments, AnOrdinaryDocumentIsKeptAsTheHostSentIt)
{
    const CXMLRef doc = hostUnit(80, QStringLiteral("Porch Light"));
    doc->SetStringValue(QStringLiteral("ONLabel"), QStringLiteral("lit"));
    doc->SetStringValue(QStringLiteral("OFFLabel"), QString(4092, QLatin1Char('o')) + kSmile);
    doc->SetStringValue(QString(kTextBytes, QLatin1Char('k')), QStringLiteral("a key at the bound"));
    doc->setEncryptedStringValue(QStringLiteral("Secret"), QStringLiteral("hidden"));
    doc->SetBinaryValue(QStringLiteral("Icon"), QByteArray(1000, '\x5a'));
    for (int i = 0; i < 40; ++i)
        doc->SetIntegervalue(QStringLiteral("Property %1").arg(i), i);
    const CXMLRef extra = nestedDocument(QStringLiteral("Extra"));
    extra->SetStringValue(QStringLiteral("Note"), QString(kTextBytes, QLatin1Char('n')));
    extra->InsertContainer(nestedDocument(QStringLiteral("Empty")));
    doc->InsertContainer(extra);
    const QByteArray sent = doc->SaveToString();

    log.clear();
    send({doc});
    ASSERT_TRUE(unit(80));
    ASSERT_TRUE(unit(80)->unitXML);
    EXPECT_EQ(unit(80)->unitXML->SaveToString(), sent);
    EXPECT_EQ(unit(80)->unitXML->GetStringValue(QStringLiteral("Secret")), QStringLiteral("hidden"));
    EXPECT_FALSE(log.containsPart(QStringLiteral("of this packet")));
}

// The lines that quote the host's texts quote what was kept, and one line
// for the packet tells what was cut and left out.
TEST_F(UnitDocuments, LogLinesQuoteTheCutTextsAndThePacketIsToldOnce)
{
    const CXMLRef labelled = hostUnit(90, QStringLiteral("Named"));
    labelled->SetStringValue(QStringLiteral("ONLabel"), kMiBText);
    labelled->SetStringValue(QStringLiteral("TargetName"), kMiBText);
    const CXMLRef crowded = hostUnit(91, QStringLiteral("Crowded"));
    for (int i = 0; i < 300; ++i)
        crowded->SetStringValue(QStringLiteral("k%1").arg(i), QString());
    // An id text of a megabyte names no unit; its line quotes it cut.
    const CXMLRef ghost = hostUnit(0, QStringLiteral("Ghost"));
    ghost->SetStringValue(QStringLiteral("UniqueID"), QStringLiteral("x") + kMiBText);
    const CXMLRef plain = hostUnit(92, QStringLiteral("Plain"));

    log.clear();
    send({labelled, crowded, ghost, plain});
    EXPECT_TRUE(log.contains(QStringLiteral("unit Named has targetName set to ") + kMiBText.left(kTextBytes)));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unit update refused: unit Ghost has no usable id (\"x") +
                                 kMiBText.left(kTextBytes - 1) + QStringLiteral("\")")));
    // The crowded unit keeps its four read keys and 252 of its own.
    EXPECT_TRUE(log.contains(QStringLiteral("3 unit documents of this packet were larger than a unit keeps "
                                            "(4096 bytes a text, 256 entries and 65536 bytes in all): "
                                            "3 texts were cut and 48 entries left out (the first: unit id 90)")));
    qsizetype longest = 0;
    for (const QString& line : log.messages())
        longest = std::max(longest, line.size());
    EXPECT_LE(longest, kTextBytes + 100);

    // Meta units of this program get the kept document too.
    testsupport::FakeClock clock(DateValue(2024, 5, 6, 10, 0, 0));
    metadata metaUnits(clock, catalogue);
    metaUnits.initMetaData();
    programState.PrefRoot->SetDoubleValue(QStringLiteral("UniqueID"), 999);
    const CXMLRef own = hostUnit(93, QStringLiteral("Own meta"));
    own->SetDoubleValue(QStringLiteral("TargetID"), 999);
    own->SetStringValue(QStringLiteral("Description"), kMiBText);
    send({own});
    const auto meta = metaUnits.metaUnitIndexByID->value(93);
    ASSERT_TRUE(meta);
    ASSERT_TRUE(meta->myXML);
    EXPECT_TRUE(sameText(meta->myXML->GetStringValue(QStringLiteral("Description")), kMiBText.left(kTextBytes)));
}

}  // namespace
