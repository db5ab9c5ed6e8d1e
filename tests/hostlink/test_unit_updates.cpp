// Applying the host's unit lists and changes to the catalogue and the store:
// the storing rule, re-keying and renaming, units that share a name, ids
// that name no unit, meta-unit definitions, and large lists of new units.

#include "HostLinkTestSupport.h"

#include "hostlink/HostCommandCodes.h"
#include "hostlink/QSDispatcher.h"
#include "store/UnitCatalogueFormat.h"
#include "store/metadata.h"
#include "tests/support/FakeServices.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <vector>

namespace {

using namespace hostlinktest;
using Unit = FakeHost::Unit;

class UnitUpdates : public HostLinkTest {
protected:
    void apply(const QList<Unit>& units)
    {
        cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
        p.SetDataFromPlist(FakeHost::UnitListDocument(units));
        cTargetCommand parsed = roundTrip(p);
        QSSupport::QSGotUnitUpdate(link, parsed);
    }

    IndexSupport::UnitRef unit(double id) { return catalogue.GetDatabaseByID(id); }
};

const QString kTen = QStringLiteral("5/6/2024 10:00:00");
const QString kEleven = QStringLiteral("5/6/2024 11:00:00");

TEST_F(UnitUpdates, StoringRuleCases)
{
    const struct {
        const char* what;
        bool saveAll;
        bool hasRecord;  // a first record of value 1 at kTen
        double value;
        QString activity;
        quint32 recordsAfter;
        const char* detailedLine;
    } cases[] = {
        {"no record yet", false, false, 0, kTen, 1, "last record date is nil so saving it by default."},
        {"value changed", false, true, 2, kTen, 1, "saving value due to current value is different"},
        {"activity moved", false, true, 1, kEleven, 2, "but the last activity has been updated."},
        {"nothing changed", false, true, 1, kTen, 1, "not saving as the last activity date has not changed"},
        {"save all, nothing changed", true, true, 1, kTen, 1, "saving change because SaveAllData flag is on"},
    };
    double id = 500;
    for (const auto& c : cases) {
        ++id;
        const auto u = catalogue.MakeNewDatabaseWithName(QStringLiteral("Unit ") + QString::number(id), id);
        u->MyXML->SetBooleanValue(QStringLiteral("SaveAll"), c.saveAll);
        if (c.hasRecord)
            u->AppendDatapoint(DateValue(2024, 5, 6, 10, 0, 0).TotalSeconds(), 1, false);
        {
            const testsupport::LogSwitch detailed(Globals::gLog.LogTargetCommands, true);
            log.clear();
            apply({{id, u->name, c.value, c.activity}});
        }
        EXPECT_EQ(u->RecordCount, c.recordsAfter) << c.what;
        EXPECT_TRUE(log.containsPart(QLatin1String(c.detailedLine))) << c.what;
        // The host's document is kept whether or not a record was stored.
        ASSERT_TRUE(u->unitXML) << c.what;
        EXPECT_EQ(u->unitXML->GetDoubleValue(QStringLiteral("Value")), c.value) << c.what;
        if (std::string(c.what) == "value changed") {
            EXPECT_EQ(u->CurrentValue(), 2.0);
        }
    }
}

// The host dates its values by its own clock, and the reap counts back from
// the newest of them when this machine's clock has run ahead: the catalogue
// keeps the newest date the host reported with a value, whether the value
// was stored or not. A document without a value tells none, and a date the
// store would refuse as lying too far ahead is no reading.
TEST_F(UnitUpdates, TheCatalogueKeepsTheNewestDateTheHostReportedAValueAt)
{
    const DateValue farAhead(DateValue::Now().TotalSeconds() + 400 * 86400.0);
    const QString farAheadText =
        QStringLiteral("%1/%2/%3 10:00:00").arg(farAhead.Month()).arg(farAhead.Day()).arg(farAhead.Year());
    catalogue.MakeNewDatabaseWithName(QStringLiteral("Porch"), 9)
        ->MyXML->SetBooleanValue(QStringLiteral("Enabled"), false);
    const struct {
        const char* what;
        QList<Unit> units;
        std::optional<DateValue> newest;
    } steps[] = {
        {"nothing reported yet", {}, std::nullopt},
        {"a unit list",
         {{3, QStringLiteral("Door"), 1.0, kTen}, {4, QStringLiteral("Window"), 0.0, kEleven}},
         DateValue(2024, 5, 6, 11, 0, 0)},
        {"an older value, the same value again, one without a value and one far ahead",
         {{3, QStringLiteral("Door"), 2.0, QStringLiteral("5/6/2024 10:30:00")},
          {4, QStringLiteral("Window"), 0.0, kEleven},
          {5, QStringLiteral("Gate"), std::nullopt, QStringLiteral("5/6/2024 13:00:00")},
          {6, QStringLiteral("Shed"), 1.0, farAheadText}},
         DateValue(2024, 5, 6, 11, 0, 0)},
        {"a value of a unit that records nothing",
         {{9, QStringLiteral("Porch"), 1.0, QStringLiteral("5/6/2024 12:00:00")}},
         DateValue(2024, 5, 6, 12, 0, 0)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.units.isEmpty())
            apply(step.units);
        const std::optional<double> newest = catalogue.NewestHostValueDate();
        ASSERT_EQ(newest.has_value(), step.newest.has_value());
        if (newest) {
            EXPECT_EQ(DateValue(*newest).SQLDateTime(), step.newest->SQLDateTime());
        }
    }
    EXPECT_EQ(unit(9)->RecordCount, 0u);
    EXPECT_EQ(unit(6)->RecordCount, 0u) << "the store refuses the date too";
}

TEST_F(UnitUpdates, DocumentWithoutValueOrActivityStoresNothingAndKeepsTheOldDocument)
{
    apply({{3, QStringLiteral("Door"), 1.0, kTen}});
    const CXMLRef first = unit(3)->unitXML;
    apply({{3, QStringLiteral("Door"), std::nullopt, kEleven}, {4, QStringLiteral("Window"), 1.0, QString()}});
    EXPECT_EQ(unit(3)->unitXML, first);
    EXPECT_EQ(unit(3)->RecordCount, 1u);
    ASSERT_TRUE(unit(4));
    EXPECT_EQ(unit(4)->RecordCount, 0u);
    EXPECT_TRUE(unit(4)->isInQuenstar);
}

TEST_F(UnitUpdates, UnitKnownByNameUnderAnotherIdIsReKeyedNotDuplicated)
{
    const auto lamp = catalogue.MakeNewDatabaseWithName(QStringLiteral("Lamp"), 5);
    lamp->AppendDatapoint(DateValue(2024, 5, 6, 9, 0, 0).TotalSeconds(), 1, false);
    apply({{6, QStringLiteral("Lamp"), 0.0, kTen}});
    EXPECT_EQ(unit(6), lamp);
    EXPECT_FALSE(unit(5));
    EXPECT_EQ(lamp->RecordCount, 2u);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
}

// Deleting a unit takes its records, not its settings: the host reporting
// it again under its id brings back a unit that records as the user set it.
TEST_F(UnitUpdates, ADeletedUnitReportedAgainComesBackWithItsSettings)
{
    apply({{7, QStringLiteral("Porch"), 1.0, kTen}});
    ASSERT_TRUE(unit(7));
    {
        CXML& settings = *unit(7)->MyXML;
        settings.SetBooleanValue(QStringLiteral("Enabled"), false);
        settings.SetBooleanValue(QStringLiteral("UseMaxValue"), true);
        settings.SetStringValue(QStringLiteral("MaxValue"), QStringLiteral("5"));
        settings.SetIntegervalue(QStringLiteral("ReapDays"), 90);
        // As the unit window saves a change of its settings.
        settings.SaveToFile(*unit(7)->DictionaryFile);
    }
    unit(7)->Delete();
    ASSERT_FALSE(unit(7));

    apply({{7, QStringLiteral("Porch"), 2.0, kEleven}});
    const auto back = unit(7);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->MyXML->getBooleanValue(QStringLiteral("Enabled"), true));
    EXPECT_TRUE(back->MyXML->getBooleanValue(QStringLiteral("UseMaxValue"), false));
    EXPECT_EQ(back->MyXML->GetStringValue(QStringLiteral("MaxValue")), QStringLiteral("5"));
    EXPECT_EQ(back->MyXML->GetIntegerValue(QStringLiteral("ReapDays"), 30), 90);
    // Recording stays off: the host's value is not stored.
    EXPECT_EQ(back->RecordCount, 0u);
}

TEST_F(UnitUpdates, RenameFollowsTheHostButNotForLetterCase)
{
    const auto u = catalogue.MakeNewDatabaseWithName(QStringLiteral("Kitchen"), 8);
    apply({{8, QStringLiteral("KITCHEN"), 1.0, kTen}});
    EXPECT_EQ(u->name, QStringLiteral("Kitchen"));
    apply({{8, QStringLiteral("Kitchen Light"), 1.0, kTen}});
    EXPECT_EQ(u->name, QStringLiteral("Kitchen Light"));
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Kitchen Light")), u);
}

TEST_F(UnitUpdates, TwoHostUnitsWithOneNameKeepTheirOwnSeries)
{
    const auto stored = catalogue.MakeNewDatabaseWithName(QStringLiteral("Motion"), 20);
    // The whole list first, the unknown id before the known one.
    apply({{21, QStringLiteral("Motion"), 1.0, kTen}, {20, QStringLiteral("Motion"), 0.0, kTen}});
    ASSERT_TRUE(unit(20));
    ASSERT_TRUE(unit(21));
    EXPECT_EQ(unit(20), stored);
    EXPECT_NE(unit(21), stored);
    EXPECT_TRUE(log.containsPart(QStringLiteral("shares its name")));

    // Then changes of each, one at a time: every value lands in its own unit.
    apply({{21, QStringLiteral("Motion"), 0.0, kEleven}});
    apply({{20, QStringLiteral("Motion"), 1.0, kEleven}});
    EXPECT_EQ(unit(20)->RecordCount, 2u);
    EXPECT_EQ(unit(21)->RecordCount, 2u);
    EXPECT_EQ(unit(20)->CurrentValue(), 1.0);
    EXPECT_EQ(unit(21)->CurrentValue(), 0.0);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 2);
}

// Besides ids that name no unit at all, ids that name no files of their
// own: not whole (3006.5 shared the files of unit 3007), or too large for
// the file names to spell exactly. Each packet logs one line and touches
// nothing in the folder.
TEST_F(UnitUpdates, IdsThatNameNoUnitAreRefused)
{
    const auto folderFiles = [this] { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); };
    const QStringList before = folderFiles();
    for (const char* bad :
         {"nan", "inf", "-inf", "0", "-0", "3006.5", "-0.5", "0.1", "5e-324", "9007199254740992", "-9007199254740992",
          "18446744073709551616", "1e300", "1e309", "-1e309", "&hFFFFFFFFFFFFFFFFFFFF"}) {
        auto root = std::make_shared<CXML>();
        auto doc = std::make_shared<CXML>();
        doc->Name = QStringLiteral("Unit");
        doc->SetStringValue(QStringLiteral("UniqueID"), QLatin1String(bad));
        doc->SetStringValue(QStringLiteral("Name"), QStringLiteral("Ghost"));
        doc->SetDoubleValue(QStringLiteral("Value"), 1);
        doc->SetStringValue(QStringLiteral("LastActivity"), kTen);
        root->InsertContainer(doc);
        cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
        p.SetDataFromPlist(root);
        log.clear();
        QSSupport::QSGotUnitUpdate(link, p);
        EXPECT_EQ(catalogue.GetDatabaseCount(), 0) << bad;
        EXPECT_EQ(log.countPart(QStringLiteral("unit update refused")), 1) << bad;
        EXPECT_TRUE(log.containsPart(QStringLiteral("unit update refused: unit Ghost has no usable id (\"") +
                                     QLatin1String(bad) + QStringLiteral("\")")))
            << bad;
        EXPECT_EQ(folderFiles().join(QStringLiteral(", ")), before.join(QStringLiteral(", "))) << bad;
    }

    // Whole ids up to the edge, negative ones too, name files of their own.
    for (const double id : {-3007.0, 9007199254740991.0, -9007199254740991.0})
        apply({{id, QStringLiteral("Edge %1").arg(id, 0, 'f', 0), 1.0, kTen}});
    EXPECT_EQ(catalogue.GetDatabaseCount(), 3);
    for (const char* file : {"unit -3007.Vemod", "unit 9007199254740991.Vemod", "unit -9007199254740991.Vemod"})
        EXPECT_EQ(QFileInfo(dir.filePath(QLatin1String(file))).size(), 16) << file;
}

// The values in a unit's data file, in order.
std::vector<double> valuesIn(const QString& dataFile)
{
    QFile file(dataFile);
    std::vector<double> values;
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 0; at + 16 <= bytes.size(); at += 16)
        values.push_back(qFromBigEndian<double>(bytes.constData() + at + 8));
    return values;
}

// The host reports "Whole Id" (3007) and "Fraction Id" (3006.5). Both read
// and wrote "unit 3007.*": Fraction Id's values landed in Whole Id's file,
// and a unit known by name that the host re-keyed to 3006.75 had its files
// renamed over Whole Id's. The fractions are refused, with a line for the
// first of each packet, and unit 3007's files hold Whole Id's values only.
TEST_F(UnitUpdates, AFractionalIdFromTheHostTouchesNoOtherUnitsFiles)
{
    // Known by name, not reported by the host yet: the host's id would
    // re-key it.
    const auto older = catalogue.MakeNewDatabaseWithName(QStringLiteral("Old Fraction"), 50);
    older->AppendDatapoint(DateValue(2024, 5, 6, 9, 0, 0).TotalSeconds(), 1, false);

    FakeHost host;
    host.units = {{3007, QStringLiteral("Whole Id"), 7.0, kTen}};
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady && unit(3007); }));
    const qint64 packets = link.QuenstarSocket->InCount;
    host.SendUnitList({{3006.5, QStringLiteral("Fraction Id"), 2.5, QStringLiteral("5/6/2024 9:00:00")}});
    host.SendUnitList({{3006.5, QStringLiteral("Fraction Id"), 3.5, QStringLiteral("5/6/2024 9:30:00")},
                       {3006.75, QStringLiteral("Old Fraction"), 4.5, QStringLiteral("5/6/2024 9:40:00")}});
    host.SendUnitList({{3007, QStringLiteral("Whole Id"), 8.0, kEleven}});
    ASSERT_TRUE(waitUntil([&] { return link.QuenstarSocket && link.QuenstarSocket->InCount == packets + 3; }));

    EXPECT_EQ(valuesIn(dir.filePath(QStringLiteral("unit 3007.Vemod"))), (std::vector<double>{7, 8}));
    EXPECT_EQ(unit(3007)->RecordCount, 2u);
    EXPECT_EQ(unit(3007)->CurrentValue(), 8.0);
    EXPECT_EQ(valuesIn(dir.filePath(QStringLiteral("unit 50.Vemod"))), (std::vector<double>{1}));
    EXPECT_EQ(older->UniqueID, 50);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 2);
    EXPECT_FALSE(catalogue.GetDatabaseByName(QStringLiteral("Fraction Id")));
    // A line for the first unit refused in a packet, and one that counts the
    // others of that packet.
    EXPECT_EQ(log.countPart(QStringLiteral("unit update refused")), 3);
    EXPECT_EQ(log.countPart(QStringLiteral("unit update refused: unit Fraction Id has no usable id (\"3006.5\")")), 2);
    EXPECT_EQ(log.countPart(QStringLiteral("unit update refused for 1 more units of this packet")), 1);
    const QStringList unitFiles =
        QDir(dir.path()).entryList({QStringLiteral("unit *")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
    EXPECT_EQ(unitFiles.join(QStringLiteral(", ")),
              QStringLiteral("unit 3007.Vemod, unit 3007.Vemoi, unit 50.Vemod, unit 50.Vemoi"));

    // The next start takes the start-up cache as it was written.
    link.QuenStopTarget();
    catalogue.CommitAllData();
    log.clear();
    catalogue.ResetCatalogue();
    catalogue.gIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kCatalogueFileName));
    catalogue.LoadDatabase();
    EXPECT_TRUE(log.containsPart(QStringLiteral("valid startup cache file found")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("damaged")));
    ASSERT_TRUE(unit(3007));
    EXPECT_EQ(unit(3007)->RecordCount, 2u);
}

// However many units of one packet earn a line, the packet logs a bounded
// number: units without an id make one line for the first and one summary,
// and the other lines about units stop after the first thousand with one
// line that counts the rest.
TEST_F(UnitUpdates, OnePacketLogsABoundedNumberOfLinesAboutItsUnits)
{
    QList<Unit> ghosts;
    for (int i = 0; i < 5000; ++i)
        ghosts.append({0, QStringLiteral("Ghost %1").arg(i), 1.0, kTen});
    apply(ghosts);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 0);
    EXPECT_EQ(log.countPart(QStringLiteral("unit update refused")), 2);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unit update refused: unit Ghost 0 has no usable id")));
    EXPECT_TRUE(log.containsPart(
        QStringLiteral("unit update refused for 4999 more units of this packet that have no usable id")));

    // Detailed logging gives each new unit four lines.
    {
        const testsupport::LogSwitch detailed(Globals::gLog.LogTargetCommands, true);
        log.clear();
        QList<Unit> units;
        for (int i = 0; i < 300; ++i)
            units.append({double(100 + i), QStringLiteral("Sensor %1").arg(i), 1.0, kTen});
        apply(units);
    }
    EXPECT_EQ(catalogue.GetDatabaseCount(), 300);
    EXPECT_EQ(log.lines.size(), 1000u + 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("200 more lines about the units of this packet were not logged")));
}

// A host's unit name of megabytes was kept whole with the unit, written to
// its files and painted in every list that shows it. It is cut on arrival
// to 4,096 bytes of UTF-8, at a whole character, with one line per packet.
TEST_F(UnitUpdates, HugeNamesFromTheHostAreCutOnArrivalWithOneLinePerPacket)
{
    const QString huge(1 << 20, QLatin1Char('a'));
    const QString euro = QString::fromUtf8("\xe2\x82\xac");       // three bytes
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80");  // four bytes, two code units
    const struct {
        double id;
        QString sent;
        QString kept;
    } cases[] = {
        {21, huge, QString(4096, QLatin1Char('a'))},
        // A character that would cross the bound is left out whole.
        {22, QString(4094, QLatin1Char('b')) + euro + QStringLiteral("tail"), QString(4094, QLatin1Char('b'))},
        {23, QString(4092, QLatin1Char('c')) + smile + QStringLiteral("tail"), QString(4092, QLatin1Char('c')) + smile},
        {24, QString(4092, QLatin1Char('d')) + smile, QString(4092, QLatin1Char('d')) + smile},
    };
    QList<Unit> list;
    for (const auto& c : cases)
        list.append({c.id, c.sent, 1.0, kTen});
    log.clear();
    apply(list);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto u = unit(c.id);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->name, c.kept);
        EXPECT_LE(u->name.toUtf8().size(), 4096);
        ASSERT_TRUE(u->unitXML);
        EXPECT_EQ(u->unitXML->GetStringValue(QStringLiteral("Name")), c.kept);
    }
    EXPECT_EQ(log.countPart(QStringLiteral("unit names of this packet were longer than 4096 bytes")), 1);
    EXPECT_TRUE(log.containsPart(QStringLiteral("3 unit names of this packet were longer than 4096 bytes and were "
                                                "cut to that length (the first: unit id 21)")));

    // The host goes on sending the whole name: the same unit takes the value.
    log.clear();
    apply({{21, huge, 2.0, kEleven}});
    EXPECT_EQ(unit(21)->RecordCount, 2u);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 4);
    EXPECT_EQ(log.countPart(QStringLiteral("unit names of this packet were longer")), 1);
}

// A database folder that became read-only before the units exist: every
// unit list failed at its first new unit, logged the error with some thirty
// stack lines and lost the values of the units behind it. A unit that
// cannot be made is told once per kind, then counted; the list's other
// units go on, and the first unit made again says how many could not be.
TEST_F(UnitUpdates, UnitsThatCannotBeMadeAreToldOnceAndTheRestOfTheListGoesOn)
{
    FakeHost host;
    host.units = {{1, QStringLiteral("Kept"), 0.0, kTen}};
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady && unit(1); }));
    const auto listOf = [](int round) {
        const QString activity = QStringLiteral("5/6/2024 10:%1:00").arg(round, 2, 10, QLatin1Char('0'));
        QList<Unit> list;
        for (int i = 0; i < 200; ++i)
            list.append({double(100 + i), QStringLiteral("Sensor %1").arg(i), double(round), activity});
        // Behind the new units, one that exists.
        list.append({1, QStringLiteral("Kept"), double(round), activity});
        return list;
    };
    {
        const testsupport::ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.RefusesNewFiles());
        log.clear();
        for (int round = 1; round <= 20; ++round)
            host.SendUnitList(listOf(round));
        ASSERT_TRUE(waitUntil([&] { return unit(1)->RecordCount == 21; }));
        EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].message.startsWith(
            QStringLiteral("FilePermissionsExceptions MakeNewDatabaseWithName (Sensor 0) making its files: unit "
                           "Sensor 0 (100), file ")))
            << log.lines[0].message.toStdString();
        EXPECT_TRUE(log.lines[0].message.contains(QStringLiteral("opening the data file: cannot create it")));
    }
    log.clear();
    host.SendUnitList(listOf(21));
    ASSERT_TRUE(waitUntil([&] { return catalogue.GetDatabaseCount() == 201; }));
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("MakeNewDatabaseWithName (Sensor 0): units are made again after 4000 failed")));
    EXPECT_EQ(unit(299)->RecordCount, 1u);
    EXPECT_EQ(unit(1)->RecordCount, 22u);
}

TEST_F(UnitUpdates, TargetIdAndTargetNameLines)
{
    programState.PrefRoot->SetDoubleValue(QStringLiteral("UniqueID"), 999);
    Unit foreign{30, QStringLiteral("Foreign"), 1.0, kTen, 123.0, QStringLiteral("Other")};
    Unit named{31, QStringLiteral("Named"), 1.0, kTen, std::nullopt, QStringLiteral("Scripts")};
    apply({foreign, named});
    EXPECT_FALSE(log.containsPart(QStringLiteral("unit Foreign has targetName")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unit Named has targetName set to Scripts")));
    EXPECT_EQ(unit(30)->RecordCount, 1u);
}

TEST_F(UnitUpdates, OwnMetaUnitsReachTheMetaUnitsAndTheHostsDeletionRemovesThem)
{
    testsupport::FakeClock clock(DateValue(2024, 5, 6, 10, 0, 0));
    metadata metaUnits(clock, catalogue);
    metaUnits.initMetaData();
    programState.PrefRoot->SetDoubleValue(QStringLiteral("UniqueID"), 999);
    apply({{40, QStringLiteral("Own meta"), 1.0, kTen, 999.0}, {41, QStringLiteral("Foreign meta"), 1.0, kTen, 123.0}});
    ASSERT_TRUE(metaUnits.metaUnitIndexByID->value(40));
    EXPECT_FALSE(metaUnits.metaUnitIndexByID->value(41));

    cTargetCommand gone = hostPacket(HostCommandCodes::kClassSystem, HostCommandCodes::kUnitGone);
    gone.SetDataFromDouble(40);
    cTargetCommand parsed = roundTrip(gone);
    link.HandleIncomingCommand(parsed);
    EXPECT_FALSE(metaUnits.metaUnitIndexByID->value(40));
}

TEST_F(UnitUpdates, ReadyIsLoggedOncePerStartAndTheListWindowRedrawnOnce)
{
    int redraws = 0;
    QObject listWindow;
    QObject::connect(&catalogue.events(), &UnitEvents::unitListRedraw, &listWindow, [&] { ++redraws; });
    apply({});
    EXPECT_TRUE(link.ConnectionReady);
    EXPECT_EQ(log.countPart(QStringLiteral("Ready...")), 1);
    EXPECT_EQ(redraws, 1);

    apply({});
    apply({});
    EXPECT_EQ(log.countPart(QStringLiteral("Ready...")), 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_FALSE(link.initialConnection);
}

TEST_F(UnitUpdates, LargeListOfNewUnitsWritesTheCatalogueOnce)
{
    // A first list makes the catalogue files exist, so later saves replace
    // them through an exchange, which the test counts.
    apply({{1, QStringLiteral("First"), 1.0, kTen}});
    int exchanges = 0;
    // Refusing the exchange makes the store rename the new file over the
    // old one instead, which is as good for counting.
    fileLayer.exchange = [&](const QString&, const QString&) {
        ++exchanges;
        return EINVAL;
    };
    int rebuilds = 0;
    QObject listWindow;
    QObject::connect(&catalogue.events(), &UnitEvents::unitListChanged, &listWindow, [&] { ++rebuilds; });

    QList<Unit> units;
    for (int i = 0; i < 1500; ++i)
        units.append({double(1000 + i), QStringLiteral("Sensor %1").arg(i), double(i % 2), kTen});
    apply(units);

    EXPECT_EQ(catalogue.GetDatabaseCount(), 1501);
    EXPECT_EQ(rebuilds, 1);
    // One catalogue file and one reap index.
    EXPECT_EQ(exchanges, 2);

    // What was written holds every unit.
    catalogue.ResetCatalogue();
    catalogue.gIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kCatalogueFileName));
    catalogue.LoadDatabase();
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1501);
}

}  // namespace
