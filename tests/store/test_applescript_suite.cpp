// The event suite of the class "Vemo", event by event, through the
// in-process event object over a fixture database: what each event stores,
// replies and logs, its unknown-unit and missing-parameter paths, and the
// bounds on what a script may ask for.

#include "test_catalogue_support.h"
#include "tests/store/FakeStoreLinks.h"

#include "core/App.h"
#include "platform/appleevents/AEWireFormat.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/ScriptArgumentError.h"
#include "store/AppleScriptSupport.h"
#include "store/OSAComponent.h"
#include "store/UnitEvents.h"
#include "store/UnitStatistics.h"
#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using namespace cattest;
using AppleScriptSupport::HandleDatabaseSuiteEvent;

namespace {

// Base date of the fixture records, in the seconds that DateValue::TotalSeconds counts. It must
// lie in the past: AdDt dates its value now, and a value dated before a unit's last record is
// refused. It is a whole number, so B plus whole offsets is exact in a double and survives the
// trip through a date descriptor, which lets the tests compare dates with EXPECT_EQ.
constexpr double B = 3.0e9;
// Five records 60 seconds apart, and many expectations are tied to their positions and values:
// begin() + 2 is the date B + 120, the nonzero values at the even positions give the motion counts
// 1, 0, 1, 0, 1, and the last value 1 makes the unit "on" for the duty cycle test. Adding or
// changing a record here moves those results.
const std::vector<Record> kKitchen = {{B, 1}, {B + 60, 0}, {B + 120, 2.5}, {B + 180, 0}, {B + 240, 1}};

// Takes both number types the replies use, so callers can compare a count and a measured value in
// the same way. A descriptor of another type records a failure and yields 0. The failure doesn't
// end the test, because googletest's fatal assertions need a function that returns void.
double numberIn(const AEDesc& d)
{
    if (d.descriptorType == typeIEEE64BitFloatingPoint) {
        // The bytes are copied rather than read through a cast pointer, since a QByteArray's data
        // need not be aligned for a double. The copy takes them in the machine's own byte order,
        // unlike dateIn, which names little-endian.
        double v;
        std::memcpy(&v, d.data.constData(), 8);
        return v;
    }
    if (d.descriptorType == typeSInt32) {
        qint32 v;
        std::memcpy(&v, d.data.constData(), 4);
        return v;
    }
    ADD_FAILURE() << "not a number: " << FourCharText(d.descriptorType).toStdString();
    return 0;
}

// Reads a date as a signed 64-bit count of whole seconds, so a fraction of a second can't show up
// here. The data must hold at least eight bytes. The type check is not fatal, so the read follows
// even after a mismatch has been recorded.
double dateIn(const AEDesc& d)
{
    EXPECT_EQ(d.descriptorType, typeLongDateTime);
    return double(qFromLittleEndian<qint64>(d.data.constData()));
}

// The records of a record-list reply: each item a list of a date and a double.
std::vector<Record> recordsIn(const AEDesc& reply)
{
    // Checks with EXPECT because this function returns a value. An empty list passes and gives an
    // empty vector, which differs from a reply without a direct object: callers check that one
    // with directObject before they dereference it.
    EXPECT_TRUE(reply.isList());
    std::vector<Record> out;
    for (const AEDesc& pair : reply.items) {
        EXPECT_EQ(pair.items.size(), 2);
        EXPECT_EQ(pair.items[1].descriptorType, typeIEEE64BitFloatingPoint);
        out.emplace_back(dateIn(pair.items[0]), numberIn(pair.items[1]));
    }
    return out;
}

// Makes a request of the class "Vemo" with no parameters yet. The tests pass class and id to the
// handler again as separate arguments, so the id given here should be the one passed there.
AppleEvent event(const char* id)
{
    return AppleEvent(QStringLiteral("Vemo"), QLatin1String(id));
}

// Returns the main value of the reply, or null when the event has replied nothing under that key.
// The pointer leads into the event's own reply record, so the event must stay alive, and its reply
// unchanged, while the result is in use.
const AEDesc* directObject(const AppleEvent& e)
{
    return e.ReplyRecord()->find(keyDirectObject);
}

// Gives each test a fresh catalogue with two units: Kitchen, id 11, with five records, and Empty,
// id 12, with none. Counts of units in the tests start from these two. A call of the handler ends
// in one of three ways, and the tests tell them apart: true for handled, false for not handled, or
// a thrown ScriptArgumentError for a refusal.
class SuiteTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        // The base class goes first because addUnit works on the catalogue and the files it
        // prepares.
        CatalogueTest::SetUp();
        kitchen = addUnit(11, QStringLiteral("Kitchen"), kKitchen);
        empty = addUnit(12, QStringLiteral("Empty"), {});
    }
    void TearDown() override
    {
        // The fixture gives up its shares of the units before the base class takes its own state
        // down, so these two pointers can't keep a unit alive past that point.
        kitchen.reset();
        empty.reset();
        CatalogueTest::TearDown();
    }

    // The newest record of the unit of that name, or none.
    std::optional<Record> newest(const QString& name)
    {
        // Answers from the data file rather than from memory, so a test that uses it also proves
        // that the value can reach the disk. No unit of that name and a unit without records both
        // give nullopt; a test that must tell them apart has to ask the catalogue itself.
        const auto unit = catalogue.GetDatabaseByName(name);
        if (!unit)
            return std::nullopt;
        // An appended value may still be held in memory. Without this flush the file could lack
        // the newest record and the result would be an older one.
        unit->Flush();
        const auto records = recordsOnDisk(unit->UniqueID);
        if (records.empty())
            return std::nullopt;
        // The last record in the file is the newest, since the store refuses a value dated before
        // the unit's last one.
        return records.back();
    }

    // Kept so that tests can reach the unit directly, to append a record or to flush it, without
    // going through an event.
    std::shared_ptr<cDatabase> kitchen;
    std::shared_ptr<cDatabase> empty;
    // Collects log lines from the start of the test, set-up included. Tests that count lines or
    // expect none after earlier work clear log.lines first.
    LogCapture log;
};

}  // namespace

// An id outside the suite returns false with an empty reply and writes no log line, so it is not
// treated as an error of the program.
TEST_F(SuiteTest, DispatchIgnoresLetterCaseAndLeavesUnknownIdsAlone)
{
    AppleEvent unknown = event("Zzzz");
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Zzzz"), unknown));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(unknown.ReplyRecord()->params.empty());

    // Class, id and unit name are all in lower case here. The reply proves that the lookup of the
    // unit ignores letter case too, since the fixture's unit is called "Kitchen".
    AppleEvent lower = event("mrnt");
    lower.SetStringParam(QStringLiteral("----"), QStringLiteral("kitchen"));
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("vemo"), QStringLiteral("mrnt"), lower));
    ASSERT_NE(directObject(lower), nullptr);

    // Through the application's entry, as the socket delivers them.
    const auto part = AppleScriptSupport::Install(catalogue);
    // App receives a bare pointer to the scripts part. The part is declared before app and so is
    // destroyed after it, an order that must stay.
    App::Parts parts;
    parts.scripts = part.get();
    App app(parts);
    AppleEvent viaApp = event("MRnt");
    viaApp.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    EXPECT_TRUE(app.Event_HandleAppleEvent(viaApp, QStringLiteral("VEMO"), QStringLiteral("MRnt")));
    // The same event object that was handled a line earlier is now offered under another class and
    // id and is left alone: the class and id passed beside the event decide, not those it was
    // built with.
    EXPECT_FALSE(app.Event_HandleAppleEvent(viaApp, QStringLiteral("aevt"), QStringLiteral("quit")));
}

// AdDt takes its direct object in two forms: a single name, whose value comes from "Valu", or a
// list that alternates names and values. A name the catalogue doesn't know gets a new unit and one
// log line. All cases run against the same catalogue, so a case that expects a creation must use a
// name that no earlier case has used.
TEST_F(SuiteTest, AddDataStoresEachNameAndValueNow)
{
    struct Case {
        const char* name;
        std::function<void(AppleEvent&)> params;
        std::vector<std::pair<QString, double>> stored;  // name, value
        // Names that must be new to the catalogue when the case runs. Their number is also
        // compared with the count of creation lines, so a unit created without being listed here
        // fails the case.
        QStringList created;
    };
    // Builds the direct object for the list form. The items are appended in the order written, and
    // that order decides which value belongs to which name.
    const auto list = [](std::initializer_list<AEDesc> items) {
        AppleEventDescList l;
        for (const AEDesc& item : items)
            l.AppendDesc(item);
        return l;
    };
    const auto text = [](const char* t) { return AppleEvent::TextDesc(QLatin1String(t)); };
    // The table covers the edges of pairing. Four items give two pairs. One item is taken as a
    // lone name, so Gamma gets the 3 from "Valu". With three items, Delta gets 4 and Epsilon,
    // which has no partner, gets 0. The name of each case is printed by SCOPED_TRACE when a check
    // fails.
    const Case cases[] = {
        {"a name and Valu",
         [](AppleEvent& e) {
             e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
             e.SetDoubleParam(QStringLiteral("Valu"), 21.5);
         },
         {{"Kitchen", 21.5}},
         {}},
        {"a name without Valu stores 0",
         [](AppleEvent& e) { e.SetStringParam(QStringLiteral("----"), QStringLiteral("Empty")); },
         {{"Empty", 0}},
         {}},
        {"four items store two values",
         [&](AppleEvent& e) {
             // The value for Beta is an integer descriptor and is read back as the double 2, so
             // the two number types can be mixed within one list.
             e.SetDescListParam(QStringLiteral("----"), list({text("Alpha"), AppleEvent::DoubleDesc(1.5), text("Beta"),
                                                              AppleEvent::IntegerDesc(2)}));
         },
         {{"Alpha", 1.5}, {"Beta", 2}},
         {"Alpha", "Beta"}},
        {"one item takes the single form",
         [&](AppleEvent& e) {
             e.SetDescListParam(QStringLiteral("----"), list({text("Gamma")}));
             e.SetDoubleParam(QStringLiteral("Valu"), 3);
         },
         {{"Gamma", 3}},
         {"Gamma"}},
        {"three items leave the last name 0",
         [&](AppleEvent& e) {
             e.SetDescListParam(QStringLiteral("----"),
                                list({text("Delta"), AppleEvent::IntegerDesc(4), text("Epsilon")}));
         },
         {{"Delta", 4}, {"Epsilon", 0}},
         {"Delta", "Epsilon"}},
        {"values in other types",
         [&](AppleEvent& e) {
             // A typeTrue descriptor carries its meaning in the type alone, hence the null pointer
             // and size 0. It is stored as 1, and the text "7.25" beside it as the number 7.25.
             AEDesc yes;
             AECreateDesc(typeTrue, nullptr, 0, &yes);
             e.SetDescListParam(QStringLiteral("----"), list({text("Zeta"), text("7.25"), text("Eta"), yes}));
         },
         {{"Zeta", 7.25}, {"Eta", 1}},
         {"Zeta", "Eta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        AppleEvent e = event("AdDt");
        c.params(e);
        // The exact moment the handler uses can't be known, so it is enclosed between two readings
        // of the clock. The comparisons below include both ends because the clock may show the
        // same time at all three points.
        const double before = DateValue::Now().TotalSeconds();
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("AdDt"), e));
        const double after = DateValue::Now().TotalSeconds();
        // AdDt answers nothing even when it succeeds; what it did shows only in the stored records
        // and the log.
        EXPECT_TRUE(e.ReplyRecord()->params.empty());
        for (const auto& [name, value] : c.stored) {
            SCOPED_TRACE(name.toStdString());
            const auto record = newest(name);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->second, value);
            EXPECT_GE(record->first, before);
            EXPECT_LE(record->first, after);
        }
        // Each expected name is looked for first, then the total is compared. Together they rule
        // out a missing creation line as well as an extra one, for instance for Kitchen or Empty,
        // which exist already.
        for (const QString& name : c.created)
            EXPECT_TRUE(log.containsPart(QStringLiteral("creating new entry for ") + name)) << name.toStdString();
        EXPECT_EQ(log.countPart(QStringLiteral("creating new entry for ")), c.created.size());
    }
}

// After this machine's clock goes back, a script's values are dated before
// the unit's last record (stored while the clock was ahead) and are
// refused; the first is told, with the unit's name and both dates.
TEST_F(SuiteTest, AddDataAfterTheClockWentBackIsRefusedAndTold)
{
    // One hour in seconds, far more than the test needs to run, so each AdDt below is dated before
    // this record.
    const double ahead = DateValue::Now().TotalSeconds() + 3600;
    kitchen->AppendDatapoint(ahead, 5, false);  // stored while the clock was an hour ahead
    log.lines.clear();
    // Eight attempts with the values 6 to 13. Only the refusal of the first, the 6, may reach the
    // log, so a script that goes on sending can't fill it.
    for (int i = 0; i < 8; ++i) {
        AppleEvent e = event("AdDt");
        e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
        e.SetDoubleParam(QStringLiteral("Valu"), 6 + i);
        // A refused value still counts as handled: the script sees neither an error nor a reason,
        // and the log line is the sole account of it.
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("AdDt"), e));
    }
    // The record stored while the clock was ahead must still be the last one, which shows that
    // none of the eight values was written behind it.
    EXPECT_EQ(newest(QStringLiteral("Kitchen")), (std::optional<Record>{{ahead, 5}}));
    EXPECT_EQ(log.countPart(QStringLiteral("Kitchen: refusing the value 6 dated ")), 1)
        << log.messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.countPart(QStringLiteral(", earlier than the unit's last record, dated ") +
                            DateValue(ahead).SQLDateTime()),
              1);
    EXPECT_EQ(log.countPart(QStringLiteral("refusing the value")), 1);
}

// The list holds 40 new names and one known one. Saving once per new unit would replace the files
// 40 times over, so the test counts file replacements and list signals and expects the whole event
// to cost one round of each.
TEST_F(SuiteTest, AddDataSavesItsNewNamesOnceAndBeforeItReplies)
{
    AppleEventDescList list;
    for (int i = 0; i < 40; ++i) {
        list.AppendString(QStringLiteral("Sensor ") + QString::number(i));
        list.AppendDouble(i);
    }
    list.AppendString(QStringLiteral("Kitchen"));
    list.AppendDouble(5);
    // Both files exist, so each save is one exchange.
    catalogue.gIndexHasChanges = true;
    catalogue.SaveIndex();
    catalogue.SaveReapIndex();
    int replacements = 0;
    // Stands in for the file exchange and counts its calls. Returning EINVAL makes the save fall
    // back to a rename, so the files on disk still receive the new contents that are read back
    // below.
    fileLayer.exchange = [&](const QString&, const QString&) {
        ++replacements;
        return EINVAL;  // renamed over instead
    };
    int rebuilt = 0;
    // The receiver that the connection is tied to; when it is destroyed the connection ends. It is
    // declared after the counter that the lambda refers to and is therefore destroyed before it.
    QObject listWindow;
    QObject::connect(&catalogue.events(), &UnitEvents::unitListChanged, &listWindow, [&] { ++rebuilt; });
    AppleEvent e = event("AdDt");
    e.SetDescListParam(QStringLiteral("----"), list);
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("AdDt"), e));

    // On return, before any later turn: the catalogue and the reap index were
    // each replaced once and hold every new name.
    EXPECT_EQ(replacements, 2);
    // One signal for 40 new units: a window that rebuilds its list on unitListChanged does so once
    // per event, not once per name.
    EXPECT_EQ(rebuilt, 1);
    const QByteArray catalogueFile = catalogueBytes();
    for (int i = 0; i < 40; ++i) {
        // Looks for the name with its length byte in front. Without that byte "Sensor 1" would
        // also be found inside "Sensor 12"; with it, the search is for an 8 followed by the name,
        // while the longer name is stored behind a 9.
        const QByteArray name = "Sensor " + QByteArray::number(i);
        EXPECT_TRUE(catalogueFile.contains(char(name.size()) + name)) << i;
    }
    // Lets work that was put off until a later turn of the event loop run. The counts must stay
    // the same, otherwise part of the saving would have happened after the reply.
    spinEventLoop(20);
    EXPECT_EQ(replacements, 2);
    EXPECT_EQ(rebuilt, 1);
    // Opens the catalogue again from what is on disk. The 2 units of the fixture and the 40 new
    // ones make 42; Kitchen in the list adds none.
    restart(false);
    EXPECT_EQ(catalogue.GetDatabaseCount(), 42);
}

// The pairs are stored one after another and nothing is taken back on failure. A script that gets
// the error must reckon with the pairs in front of the bad one having been stored already.
TEST_F(SuiteTest, AddDataThatFailsHalfWayKeepsTheValuesStoredBefore)
{
    AppleEventDescList inner;
    inner.AppendInteger(1);
    AppleEventDescList list;
    list.AppendString(QStringLiteral("Kitchen"));
    list.AppendDouble(9);
    list.AppendString(QStringLiteral("Empty"));
    // A list stands where the value for Empty belongs. It can't be read as a number, so the second
    // pair throws after the first, Kitchen with 9, is done.
    list.AppendDesc(inner.ToDesc());
    AppleEvent e = event("AdDt");
    e.SetDescListParam(QStringLiteral("----"), list);
    EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("AdDt"), e),
                 ScriptArgumentError);
    EXPECT_EQ(newest(QStringLiteral("Kitchen"))->second, 9);
    EXPECT_EQ(newest(QStringLiteral("Empty")), std::nullopt);
}

// MRnt accepts the unit's name or its id written as text, so "Kitchen" and "11" must lead to the
// same last record, B + 240.
TEST_F(SuiteTest, LastRecordDateByNameOrIdAndNoReplyWithoutRecords)
{
    for (const char* key : {"Kitchen", "11"}) {
        SCOPED_TRACE(key);
        AppleEvent e = event("MRnt");
        e.SetStringParam(QStringLiteral("----"), QLatin1String(key));
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRnt"), e));
        ASSERT_NE(directObject(e), nullptr);
        EXPECT_EQ(dateIn(*directObject(e)), B + 240);
    }
    // A unit without records is handled but replies nothing, so a script can tell "no date yet"
    // from a unit that doesn't exist, for which the handler returns false.
    AppleEvent none = event("MRnt");
    none.SetStringParam(QStringLiteral("----"), QStringLiteral("Empty"));
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRnt"), none));
    EXPECT_TRUE(none.ReplyRecord()->params.empty());

    AppleEvent unknown = event("MRnt");
    unknown.SetStringParam(QStringLiteral("----"), QStringLiteral("Attic"));
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRnt"), unknown));
    // Here the whole line is compared, message and code, and it must be the only one. The message
    // ends without a closing quote; the other tests search for a part of the line and wouldn't
    // notice a change there.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], (LogLine{QStringLiteral("unable to find a unit named \"Attic"), QStringLiteral("kwBl")}));
}

// In Rcnt the unit's name is in "kFor" and the direct object is the number of records, the other
// way round from most events of the suite.
TEST_F(SuiteTest, RecentRecordsComeOldestFirstAsDateAndDoublePairs)
{
    AppleEvent e = event("Rcnt");
    e.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Kitchen"));
    e.SetStringParam(QStringLiteral("----"), QStringLiteral("3"));  // a number given as text
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), e));
    ASSERT_NE(directObject(e), nullptr);
    // The three newest of five are the dates B + 120, B + 180 and B + 240, in that order: the
    // records are chosen from the end of the file but listed oldest first.
    EXPECT_EQ(recordsIn(*directObject(e)), std::vector<Record>(kKitchen.begin() + 2, kKitchen.end()));

    AppleEvent all = event("Rcnt");
    all.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Kitchen"));
    // More than the unit holds is no error; the reply is simply all five records.
    all.SetIntegerParam(QStringLiteral("----"), 1000);
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), all));
    EXPECT_EQ(recordsIn(*directObject(all)), kKitchen);

    AppleEvent unknown = event("Rcnt");
    unknown.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Attic"));
    unknown.SetStringParam(QStringLiteral("----"), QStringLiteral("3"));
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), unknown));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit named \"Attic")));
    EXPECT_TRUE(unknown.ReplyRecord()->params.empty());

    // A count of 0 or less asks for nothing: an empty list.
    for (const qint64 count : {qint64(0), qint64(-1)}) {
        SCOPED_TRACE(count);
        AppleEvent none = event("Rcnt");
        none.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Kitchen"));
        none.SetIntegerParam(QStringLiteral("----"), count);
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), none));
        // The reply must have a direct object that is a list with no items. That is not the same
        // as the unknown unit above, where no reply is made at all.
        ASSERT_NE(directObject(none), nullptr);
        EXPECT_TRUE(recordsIn(*directObject(none)).empty());
    }
}

// Another program cuts bytes off the unit's data file, or adds some, while
// the unit is open: "Rcnt" and "Qury" reply whole records only, not records
// read across the record boundaries (dates of 1904 or of the year
// 31,690,642, values near 1e300).
TEST_F(SuiteTest, RecentRecordsAndQueriesOfAFileChangedByAnotherProgramAreWholeRecords)
{
    // Both changes are smaller than one record. Five bytes cut off spoil the fifth record and
    // leave 4 whole ones; seven bytes added leave all 5 whole with a remainder behind them that
    // must not be read as a sixth.
    const struct {
        qint64 change;  // bytes added (cut off when negative)
        size_t whole;
    } cases[] = {{-5, 4}, {7, 5}};
    // Raised before use, so the two cases get the ids 21 and 22 and units of their own; nothing
    // cached for the first case can help or harm the second.
    double id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const QString name = QStringLiteral("Pantry %1").arg(++id);
        const auto unit = addUnit(id, name, kKitchen);
        // Asks for the three newest records of this case's unit. It gives an empty vector when
        // there is no reply, so a failure shows as a wrong result instead of a null pointer being
        // followed.
        auto recent = [&] {
            AppleEvent e = event("Rcnt");
            e.SetStringParam(QStringLiteral("kFor"), name);
            e.SetIntegerParam(QStringLiteral("----"), 3);
            EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), e));
            return directObject(e) ? recordsIn(*directObject(e)) : std::vector<Record>{};
        };
        // The first read has to come before the file is changed. It puts the block in the cache,
        // so the second call succeeds only if the reader notices that the file no longer matches
        // what it holds.
        EXPECT_EQ(recent().size(), 3u);  // its last block cached
        QByteArray bytes = encodeRecords(kKitchen);
        if (c.change < 0)
            bytes.chop(-c.change);
        else
            bytes.append(QByteArray(int(c.change), '\x41'));
        // Writes the data file directly, past the store, while the unit is still open. This is
        // what a second program would do.
        writeAll(dataPath(id), bytes);
        const std::vector<Record> whole(kKitchen.begin(), kKitchen.begin() + qsizetype(c.whole));

        // With 4 whole records the last three are the dates B + 60 to B + 180; with 5 they are B +
        // 120 to B + 240.
        EXPECT_EQ(recent(), std::vector<Record>(whole.end() - 3, whole.end()));
        AppleEvent query = event("Qury");
        query.SetStringParam(QStringLiteral("----"), name);
        query.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
        // An end well past the last record at B + 240, so the range itself leaves nothing out and
        // any record that is absent was dropped because of the file's state.
        query.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 3600));
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), query));
        ASSERT_NE(directObject(query), nullptr);
        EXPECT_EQ(recordsIn(*directObject(query)), whole);
        EXPECT_TRUE(log.containsPart(QStringLiteral("not a whole number of records")));
    }
}

// Both ends of the range are included: from B + 60 to B + 180 gives the records at B + 60, B + 120
// and B + 180, positions 1 to 3.
TEST_F(SuiteTest, QueryRepliesWithTheRecordsBetweenBothDates)
{
    AppleEvent e = event("Qury");
    e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B + 60));
    e.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 180));
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), e));
    EXPECT_EQ(recordsIn(*directObject(e)), std::vector<Record>(kKitchen.begin() + 1, kKitchen.begin() + 4));

    AppleEvent noEnd = event("Qury");
    noEnd.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    noEnd.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    noEnd.SetStringParam(QStringLiteral("EndD"), QStringLiteral("tomorrow"));  // not a date
    // A date that is absent or unreadable makes Qury return false and log a line. MRpt treats a
    // bad start date differently and throws, so the two events can't share one check without
    // changing an answer.
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), noEnd));
    EXPECT_TRUE(log.containsPart(QStringLiteral("both starting and ending dates are required for running a query")));
    EXPECT_TRUE(noEnd.ReplyRecord()->params.empty());

    // This request has no dates either, yet the log names the unit: the unit is looked up before
    // the dates are examined.
    AppleEvent unknown = event("Qury");
    unknown.SetStringParam(QStringLiteral("----"), QStringLiteral("Attic"));
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), unknown));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit named \"Attic")));
}

// An event that the socket server carries leaves its list of records to be
// made after the handler returns, on another thread; the reply, and the
// bytes that go to the script, are those made on the main thread.
TEST_F(SuiteTest, RecordRepliesLeftToBeMadeLaterAreTheSameReplies)
{
    const auto recent = [] {
        AppleEvent e = event("Rcnt");
        e.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Kitchen"));
        e.SetIntegerParam(QStringLiteral("----"), 4);
        return e;
    };
    const auto between = [] {
        AppleEvent e = event("Qury");
        e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
        e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B + 60));
        e.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 180));
        return e;
    };
    // A count of 0 takes the same path. Its empty list is also left to be made later, so
    // HasRepliesToMake must be true even when there is nothing to put in.
    const auto empty = [] {
        AppleEvent e = event("Rcnt");
        e.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Kitchen"));
        e.SetIntegerParam(QStringLiteral("----"), 0);
        return e;
    };
    // The three lambdas have different types, and a braced list needs one, so each is wrapped in a
    // std::function.
    for (const auto& make : {std::function<AppleEvent()>(recent), std::function<AppleEvent()>(between),
                             std::function<AppleEvent()>(empty)}) {
        // Two separate events are built from the same recipe, since an event keeps its reply. One
        // is answered at once and serves as the pattern for the other.
        AppleEvent now = make();
        AppleEvent later = make();
        SCOPED_TRACE(now.EventID().toStdString());
        // Must be set before the handler runs, because the handler decides then whether to build
        // the list or leave it.
        later.SetRepliesMadeLater(true);
        ASSERT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), now.EventID(), now));
        ASSERT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), later.EventID(), later));
        EXPECT_FALSE(now.HasRepliesToMake());
        ASSERT_TRUE(later.HasRepliesToMake());
        // Until MakeReplies has run there is no direct object, so a caller that sends the reply
        // too early would send it without its records.
        EXPECT_EQ(directObject(later), nullptr);
        // Starts at -1 so that a thread that never set it can't be mistaken for one that left out
        // 0 replies.
        int leftOut = -1;
        std::thread maker([&] { leftOut = later.MakeReplies(); });
        // The join comes before any look at leftOut or the reply. It makes the thread's writes
        // visible here, and the event itself is not used by two threads at once.
        maker.join();
        EXPECT_EQ(leftOut, 0);
        ASSERT_NE(directObject(later), nullptr);
        EXPECT_EQ(*later.ReplyRecord(), *now.ReplyRecord());
        // Equal records could still differ once encoded, so the bytes are compared as well. Both
        // answers get the same status, which leaves the reply as the only possible source of a
        // difference.
        AEWireFormat::Answer a, b;
        a.status = b.status = AEWireFormat::Status::Handled;
        a.reply = *now.ReplyRecord();
        b.reply = *later.ReplyRecord();
        EXPECT_EQ(AEWireFormat::EncodeAnswer(b), AEWireFormat::EncodeAnswer(a));
    }
}

// With "SavF" the records go to a text file and the reply is the index of the last line: 2 for
// three records, -1 for none. A script gets the number of lines by adding 1.
TEST_F(SuiteTest, QueryToAFileWritesOneLinePerRecordAndRepliesTheLastIndex)
{
    const QString file = path(QStringLiteral("query.txt"));
    // Gives the first query something to replace. The second case then starts from the first one's
    // three lines and must leave the file empty, so appending or skipping the write would show.
    writeAll(file, "old contents\n");
    struct Case {
        const char* name;
        double start, end;
        // Positions in kKitchen of the first record expected and of the one after the last; equal
        // positions mean no lines.
        size_t from, to;
        qint32 reply;
    };
    const Case cases[] = {
        {"three records", B + 60, B + 180, 1, 4, 2},
        {"no records: an empty file replaces the old one", B + 1000, B + 2000, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppleEvent e = event("Qury");
        e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
        e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(c.start));
        e.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(c.end));
        e.SetFolderItemParam(QStringLiteral("SavF"), FolderItem(file));
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), e));
        ASSERT_NE(directObject(e), nullptr);
        EXPECT_EQ(directObject(e)->descriptorType, typeSInt32);
        EXPECT_EQ(numberIn(*directObject(e)), c.reply);
        QByteArray expected;
        // The expected text uses the same QueryTextLine as the handler, so this test settles which
        // records are written, in what order and with which line ending. The form of a line has
        // its own test further down.
        for (size_t i = c.from; i < c.to; ++i)
            expected +=
                AppleScriptSupport::QueryTextLine(DateValue(kKitchen[i].first), kKitchen[i].second).toUtf8() + '\n';
        EXPECT_EQ(readAll(file), expected);
    }

    // The folder in this path doesn't exist. The event is not handled and replies nothing,
    // although the unit and both dates are good.
    AppleEvent nowhere = event("Qury");
    nowhere.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    nowhere.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    nowhere.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 240));
    nowhere.SetFolderItemParam(QStringLiteral("SavF"), FolderItem(path(QStringLiteral("missing/query.txt"))));
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), nowhere));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to create a file reference based on the passed info")));
    EXPECT_TRUE(nowhere.ReplyRecord()->params.empty());
}

// The lines are first written to a hidden file in the same folder whose name starts with
// ".query-", and that file takes the place of the old one only when it is complete. Each case
// breaks this at a different step; the old file must stay as it was and the hidden one must be
// gone.
TEST_F(SuiteTest, AQueryFileThatCannotBeWrittenWholeKeepsThePreviousFileAndRaises)
{
    const QString file = path(QStringLiteral("query.txt"));
    const QByteArray previous = "the previous query's lines, kept whole\n";
    const struct {
        const char* name;
        // Runs the query while its fault is in force and lifts the fault again before returning,
        // so the checks that follow work on a file system that behaves normally.
        std::function<void(const std::function<void()>& handle)> underFault;
    } cases[] = {
        {"the lines never reach the disk",
         [this](const std::function<void()>& handle) {
             // Fails the sync for the temporary query file alone; other files sync as usual, so
             // the error can come from no other step.
             fileLayer.sync = [](const QString& p) {
                 return QFileInfo(p).fileName().startsWith(QLatin1String(".query-")) ? EIO : 0;
             };
             handle();
             // Reached only because the callback catches the refusal itself. If the exception
             // passed through here, the failing sync would stay in place for the next case.
             fileLayer.sync = nullptr;
         }},
        {"a write that stops short",
         [](const std::function<void()>& handle) {
             // The limit lasts as long as this object, that is, until the query has returned.
             const testsupport::FileSizeLimit cap(30);  // below the three lines, above nothing written here
             handle();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the fault begins. The text is 39 bytes long, so under the size limit of
        // 30 it could not be written whole either.
        writeAll(file, previous);
        AppleEvent e = event("Qury");
        e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
        e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B + 60));
        e.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 180));
        e.SetFolderItemParam(QStringLiteral("SavF"), FolderItem(file));
        std::string raised;
        // The refusal is caught inside the callback, not around underFault, so that each case gets
        // to its own clean-up.
        c.underFault([&] {
            try {
                HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), e);
            } catch (const ScriptArgumentError& failure) {
                raised = failure.what();
            }
        });
        // Calling rfind with position 0 can match at the very start only, so this checks that the
        // message begins with these words.
        EXPECT_EQ(raised.rfind("Qury: unable to write the query file: ", 0), 0u) << raised;
        EXPECT_NE(raised.find(QFileInfo(file).absolutePath().toStdString()), std::string::npos) << raised;
        EXPECT_EQ(readAll(file), previous);
        // QDir::Hidden is needed because names that begin with a dot are hidden on Unix. Without
        // it the list would be empty even if a temporary file had been left behind.
        EXPECT_EQ(QDir(path(QString())).entryList(QStringList{QStringLiteral(".query-*")}, QDir::Files | QDir::Hidden),
                  QStringList{});
    }
}

// The part before the comma is built from DateValue's own texts, so what the table fixes is the
// number: 1/3 stops after ten digits, 5 has no trailing point, and 1234567.125 is written out
// without an exponent or grouping.
TEST(QueryTextLine, ValuesKeepUpToTenDecimalsWithAPointAndNoBarePoint)
{
    const DateValue date(2024, 5, 1, 13, 4, 5);
    const QString prefix = date.ShortDate() + QLatin1Char(' ') + date.LongTime() + QLatin1Char(',');
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {21.5, "21.5"},   {5, "5"},
        {0, "0"},         {0.5, "0.5"},
        {-0.25, "-0.25"}, {1.0 / 3, "0.3333333333"},
        {-7, "-7"},       {1234567.125, "1234567.125"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppleScriptSupport::QueryTextLine(date, c.value), prefix + QLatin1String(c.text)) << c.value;
}

TEST_F(SuiteTest, RepliesOfRecordsAreBounded)
{
    // One record more than a reply may hold, one second apart from B on. The limit can then be
    // tested from both sides with real records instead of a request that the unit could not fill
    // anyway.
    const auto many = ascending(size_t(AppleScriptSupport::kMaxReplyRecords) + 1, B, 1);
    addUnit(20, QStringLiteral("Busy"), many);
    AppleEvent e = event("Qury");
    e.SetStringParam(QStringLiteral("----"), QStringLiteral("Busy"));
    // The range covers the whole unit, so the query would yield one record too many. It is refused
    // outright rather than cut to the limit, and nothing is replied.
    e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    e.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 1e9));
    EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Qury"), e),
                 ScriptArgumentError);
    EXPECT_TRUE(e.ReplyRecord()->params.empty());

    AppleEvent recent = event("Rcnt");
    recent.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Busy"));
    recent.SetIntegerParam(QStringLiteral("----"), AppleScriptSupport::kMaxReplyRecords + 1);
    EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), recent),
                 ScriptArgumentError);
    // The refused event is used again with exactly the limit. It succeeds, so the limit itself is
    // allowed and a refusal leaves nothing behind in the event that would spoil a second try.
    recent.SetIntegerParam(QStringLiteral("----"), AppleScriptSupport::kMaxReplyRecords);
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Rcnt"), recent));
    EXPECT_EQ(directObject(recent)->items.size(), AppleScriptSupport::kMaxReplyRecords);

    // While other scripts' answers wait to be read, the socket has less
    // room: a reply that cannot fit is refused before it is made, one that
    // fits is made.
    AppleEvent last = event("Rcnt");
    last.SetStringParam(QStringLiteral("kFor"), QStringLiteral("Busy"));
    last.SetIntegerParam(QStringLiteral("----"), 1000);
    AppleEvent range = event("Qury");
    range.SetStringParam(QStringLiteral("----"), QStringLiteral("Busy"));
    // The records run from B to B + size - 1, so starting at B + size - 1000 leaves exactly 1000
    // of them, the same number that the Rcnt request asks for.
    range.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B + double(many.size()) - 1000));
    range.SetDescParam(QStringLiteral("EndD"), *OSAComponent::MakeDateDesc(B + 1e9));
    for (AppleEvent* e2 : {&last, &range}) {
        SCOPED_TRACE(e2->EventID().toStdString());
        // One byte less than 1000 records are reckoned to need. The check works with
        // kReplyBytesPerRecord times the count, so it can refuse before any record is put into a
        // reply; with that one byte more, below, the same event goes through.
        e2->SetReplyRoom(1000 * AppleScriptSupport::kReplyBytesPerRecord - 1);
        EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), e2->EventID(), *e2),
                     ScriptArgumentError);
        EXPECT_TRUE(e2->ReplyRecord()->params.empty());
        e2->SetReplyRoom(1000 * AppleScriptSupport::kReplyBytesPerRecord);
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), e2->EventID(), *e2));
        EXPECT_EQ(directObject(*e2)->items.size(), 1000);
    }
}

// Porch was on from an hour ago until half an hour ago, so in a window of 60 minutes it was on for
// 1800 of 3600 seconds, which is 50 percent.
TEST_F(SuiteTest, DutyCycleOverTheLastMinutes)
{
    const double now = DateValue::Now().TotalSeconds();
    addUnit(30, QStringLiteral("Porch"), {{now - 3600, 1}, {now - 1800, 0}});
    AppleEvent e = event("Dtcy");
    e.SetStringParam(QStringLiteral("----"), QStringLiteral("Porch"));
    e.SetIntegerParam(QStringLiteral("kFor"), 60);
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Dtcy"), e));
    ASSERT_NE(directObject(e), nullptr);
    EXPECT_EQ(directObject(e)->descriptorType, typeIEEE64BitFloatingPoint);
    // The handler reads the clock later than the test did, and each second of delay moves the
    // window on and takes 1/36 of a percent off the result. A tolerance of 0.2 covers about seven
    // seconds.
    EXPECT_NEAR(numberIn(*directObject(e)), 50, 0.2);

    AppleEvent unknown = event("Dtcy");
    unknown.SetStringParam(QStringLiteral("----"), QStringLiteral("Attic"));
    unknown.SetIntegerParam(QStringLiteral("kFor"), 60);
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Dtcy"), unknown));
    // Unlike MRnt, Rcnt and Qury, this event writes no log line for an unknown unit.
    EXPECT_TRUE(log.lines.empty());

    // A negative window holds no record: 100 when the last value is on
    // (Kitchen's), 0 when it is off (Porch's).
    for (const auto& [unit, expected] : {std::pair{"Kitchen", 100.0}, std::pair{"Porch", 0.0}}) {
        SCOPED_TRACE(unit);
        AppleEvent negative = event("Dtcy");
        negative.SetStringParam(QStringLiteral("----"), QLatin1String(unit));
        negative.SetIntegerParam(QStringLiteral("kFor"), -5);
        EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Dtcy"), negative));
        ASSERT_NE(directObject(negative), nullptr);
        EXPECT_EQ(numberIn(*directObject(negative)), expected);
    }

    AppleEvent tooLong = event("Dtcy");
    tooLong.SetStringParam(QStringLiteral("----"), QStringLiteral("Porch"));
    // One minute below the lowest window allowed. The bound holds for negative windows too, so the
    // size of the number is checked and not merely whether it is too large.
    tooLong.SetIntegerParam(QStringLiteral("kFor"), -UnitStatistics::kMaxWindowMinutes - 1);
    EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("Dtcy"), tooLong),
                 ScriptArgumentError);
}

// "Cont" is the index of the last bucket, so 4 asks for five buckets. With 60 seconds each from B,
// every Kitchen record falls into a bucket of its own. A bucket counts its records with a nonzero
// value, so 2.5 counts as 1 and not as 2.5.
TEST_F(SuiteTest, MotionReportRepliesOneIntegerPerBucket)
{
    AppleEvent e = event("MRpt");
    e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    e.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    e.SetIntegerParam(QStringLiteral("Resl"), 60);
    e.SetIntegerParam(QStringLiteral("Cont"), 4);
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRpt"), e));
    ASSERT_NE(directObject(e), nullptr);
    // Held as doubles because numberIn returns them; small whole numbers compare exactly.
    std::vector<double> counts;
    for (const AEDesc& item : directObject(e)->items)
        counts.push_back(numberIn(item));
    EXPECT_EQ(counts, (std::vector<double>{1, 0, 1, 0, 1}));

    AppleEvent unknown = event("MRpt");
    unknown.SetStringParam(QStringLiteral("----"), QStringLiteral("Attic"));
    unknown.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    unknown.SetIntegerParam(QStringLiteral("Resl"), 60);
    unknown.SetIntegerParam(QStringLiteral("Cont"), 4);
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRpt"), unknown));
    EXPECT_TRUE(unknown.ReplyRecord()->params.empty());

    AppleEvent tooMany = event("MRpt");
    tooMany.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    tooMany.SetDescParam(QStringLiteral("Strt"), *OSAComponent::MakeDateDesc(B));
    tooMany.SetIntegerParam(QStringLiteral("Resl"), 1);
    // 2 to the power of 40 has 32 zero bits at its low end, so cut down to 32 bits it would become
    // 0 and look acceptable. The refusal shows that the full 64-bit number is checked, and before
    // room for so many buckets is asked for.
    tooMany.SetIntegerParam(QStringLiteral("Cont"), qint64(1) << 40);
    EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("MRpt"), tooMany),
                 ScriptArgumentError);
}

// Every parameter an event needs, left out, given as what it cannot be
// read as, or outside the values its event answers, is refused before any
// work, with a message that names the event, the parameter and what it may
// be; nothing is stored, replied or logged.
TEST_F(SuiteTest, MissingOrWronglyTypedParametersAreRefusedByName)
{
    using Params = std::function<void(AppleEvent&)>;
    // This helper and the next three return functions that set one parameter, so a case can list
    // what its request contains. They capture by value because the returned function is run long
    // after the helper has ended; the captured pointers lead to string literals, which last.
    const auto text = [](const char* keyword, const char* value) {
        return [=](AppleEvent& e) { e.SetStringParam(QLatin1String(keyword), QLatin1String(value)); };
    };
    const auto integer = [](const char* keyword, qint64 value) {
        return [=](AppleEvent& e) { e.SetIntegerParam(QLatin1String(keyword), value); };
    };
    const auto date = [](const char* keyword) {
        return [=](AppleEvent& e) { e.SetDescParam(QLatin1String(keyword), *OSAComponent::MakeDateDesc(B)); };
    };
    // The three items turn up in the message as "a list of 3 items".
    const auto list = [](const char* keyword) {
        return [=](AppleEvent& e) {
            AppleEventDescList l;
            l.AppendString(QStringLiteral("a"));
            l.AppendString(QStringLiteral("b"));
            l.AppendString(QStringLiteral("c"));
            e.SetDescListParam(QLatin1String(keyword), l);
        };
    };
    struct Case {
        const char* id;
        std::vector<Params> params;
        const char* says;
    };
    // Each message names the first problem found, which makes the order of checks part of what is
    // tested. The Dtcy case for Attic reports the minutes and not the unknown unit, so ranges are
    // checked before the unit is looked up. The text "31622400001" is first read as a number and
    // then refused for its size.
    const Case cases[] = {
        {"MRpt",
         {text("----", "Kitchen"), integer("Resl", 60), integer("Cont", 4)},
         "MRpt: the start date (\"Strt\") is missing"},
        {"MRpt",
         {text("----", "Kitchen"), text("Strt", "yesterday"), integer("Resl", 60), integer("Cont", 4)},
         "MRpt: the start date (\"Strt\") must be a date; \"yesterday\" is not one"},
        {"MRpt",
         {date("Strt"), integer("Resl", 60), integer("Cont", 4)},
         "MRpt: the unit's name or id (\"----\") is missing"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Cont", 4)},
         "MRpt: the seconds per bucket (\"Resl\") is missing"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), text("Resl", "a minute"), integer("Cont", 4)},
         "MRpt: the seconds per bucket (\"Resl\") must be a whole number; \"a minute\" is not one"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Resl", 60)},
         "MRpt: the number of buckets (\"Cont\") is missing"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Resl", 60), date("Cont")},
         "MRpt: the number of buckets (\"Cont\") must be a whole number; a date is not one"},
        {"MRnt", {}, "MRnt: the unit's name or id (\"----\") is missing"},
        {"MRnt", {date("----")}, "MRnt: the unit's name or id (\"----\") must be a text; a date is not one"},
        {"Rcnt", {integer("----", 3)}, "Rcnt: the unit's name (\"kFor\") is missing"},
        {"Rcnt", {text("kFor", "Kitchen")}, "Rcnt: the number of records (\"----\") is missing"},
        {"Rcnt",
         {text("kFor", "Kitchen"), text("----", "three")},
         "Rcnt: the number of records (\"----\") must be a whole number; \"three\" is not one"},
        {"Qury", {date("Strt"), date("EndD")}, "Qury: the unit's name (\"----\") is missing"},
        {"GGDa", {}, "GGDa: the graph's name (\"----\") is missing"},
        {"GGDa",
         {text("----", "Kitchen"), text("MWdt", "wide")},
         "GGDa: the width (\"MWdt\") must be a whole number; \"wide\" is not one"},
        {"GGDa",
         {text("----", "Kitchen"), list("MHgt")},
         "GGDa: the height (\"MHgt\") must be a whole number; a list of 3 items is not one"},
        {"Dtcy", {integer("kFor", 60)}, "Dtcy: the unit's name (\"----\") is missing"},
        {"Dtcy", {text("----", "Kitchen")}, "Dtcy: the number of minutes (\"kFor\") is missing"},
        {"Dtcy",
         {text("----", "Kitchen"), text("kFor", "an hour")},
         "Dtcy: the number of minutes (\"kFor\") must be a whole number; \"an hour\" is not one"},
        {"AdDt", {text("Valu", "1")}, "AdDt: the unit's name, or a list of names and values (\"----\") is missing"},
        {"AdDt",
         {text("----", "Kitchen"), text("Valu", "warm")},
         "AdDt: the value (\"Valu\") must be a number; \"warm\" is not one"},
        // Whole numbers outside what their events answer.
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Resl", 60), integer("Cont", -5)},
         "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; -5 is not"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Resl", 60), integer("Cont", 2000000)},
         "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; 2000000 is not"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), integer("Resl", 0), integer("Cont", 4)},
         "MRpt: the seconds per bucket (\"Resl\") must be from 1 to 31622400000; 0 is not"},
        {"MRpt",
         {text("----", "Kitchen"), date("Strt"), text("Resl", "31622400001"), integer("Cont", 4)},
         "MRpt: the seconds per bucket (\"Resl\") must be from 1 to 31622400000; 31622400001 is not"},
        {"Dtcy",
         {text("----", "Kitchen"), integer("kFor", 99999999999)},
         "Dtcy: the number of minutes (\"kFor\") must be from -527040000 to 527040000; 99999999999 is not"},
        {"Dtcy",
         {text("----", "Attic"), integer("kFor", -527040001)},
         "Dtcy: the number of minutes (\"kFor\") must be from -527040000 to 527040000; -527040001 is not"},
        {"GGDa",
         {text("----", "Kitchen"), integer("MWdt", -5), integer("MHgt", 0)},
         "GGDa: the width (\"MWdt\") must be from 0 to 8192; -5 is not"},
        {"GGDa",
         {text("----", "Kitchen"), integer("MHgt", 100000)},
         "GGDa: the height (\"MHgt\") must be from 0 to 8192; 100000 is not"},
    };
    // Present so that a GGDa request that slipped past the checks would reach a graph model and be
    // counted. Without a registry the event would end as not handled, for another reason.
    FakeGraphRegistry graphs(catalogue);
    int pictures = 0;
    // Counts the call and reports success in one expression, since the counter is above 0 after
    // the first increment.
    graphs.getGraph = [&](AppleEvent&) { return ++pictures > 0; };
    const auto before = recordsOnDisk(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        log.lines.clear();
        AppleEvent e = event(c.id);
        for (const Params& p : c.params)
            p(e);
        try {
            HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QLatin1String(c.id), e);
            // Reached only when the handler returned instead of throwing, whatever it returned.
            ADD_FAILURE() << "not refused";
        } catch (const ScriptArgumentError& error) {
            // The whole message is compared, as this is the text a script's author gets to read.
            EXPECT_EQ(QString::fromUtf8(error.what()), QLatin1String(c.says));
        }
        EXPECT_TRUE(e.ReplyRecord()->params.empty());
        EXPECT_TRUE(log.lines.empty()) << log.messages().join(QLatin1Char('\n')).toStdString();
    }
    // A value wrongly accepted by AdDt might still be in memory, so it is brought to the file
    // before the records are compared with the earlier ones.
    kitchen->Flush();
    EXPECT_EQ(recordsOnDisk(11), before);
    EXPECT_EQ(pictures, 0);
    // Still the two units of the fixture: no refused request created one.
    EXPECT_EQ(catalogue.GetDatabaseCount(), 2);
}

TEST_F(SuiteTest, GraphEventsGoToTheGraphModelWithinBounds)
{
    // Sent before a registry exists, when there is nobody to answer for graphs. The order matters,
    // as the registry made below serves the rest of the test.
    AppleEvent unset = event("GGLs");
    EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("GGLs"), unset));

    int pictures = 0;
    FakeGraphRegistry graphs(catalogue);
    // Takes the place of the graph model and puts its own bytes into the reply. Finding "png"
    // there later proves that the event was passed on and the reply left as the model made it.
    graphs.getGraph = [&](AppleEvent& e) {
        ++pictures;
        OSAComponent::AEPutDescIntoReply(e, OSAComponent::MakeAEDesc(QStringLiteral("tdta"), QByteArray("png")));
        return true;
    };
    graphs.getGraphList = [](AppleEvent& e) {
        AppleEventDescList names;
        names.AppendString(QStringLiteral("Kitchen"));
        e.ReplyDescList(names);
        return true;
    };
    AppleEvent list = event("ggls");
    EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("ggls"), list));
    EXPECT_EQ(directObject(list)->items.size(), 1);

    struct Case {
        qint64 width, height;
        bool allowed;
    };
    // 0 is allowed for either side and 8192 is the largest size accepted. The height of 2 to the
    // power of 33 has only zero bits in its low half; cut to 32 bits it would pass as 0, so its
    // refusal proves that the check uses the full number.
    const Case cases[] = {
        {0, 0, true},     {300, 0, true},   {8192, 8192, true},          {-1, 0, false},
        {0, -600, false}, {8193, 0, false}, {0, qint64(1) << 33, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        AppleEvent e = event("GGDa");
        e.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
        e.SetIntegerParam(QStringLiteral("MWdt"), c.width);
        e.SetIntegerParam(QStringLiteral("MHgt"), c.height);
        // The counter runs on through all cases, so each compares it with its own starting value:
        // one more for an allowed size, unchanged for a refused one.
        const int before = pictures;
        if (c.allowed) {
            EXPECT_TRUE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("GGDa"), e));
            EXPECT_EQ(directObject(e)->data, QByteArray("png"));
            EXPECT_EQ(pictures, before + 1);
        } else {
            EXPECT_THROW(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("GGDa"), e),
                         ScriptArgumentError);
            EXPECT_EQ(pictures, before);
        }
    }
}

// A request that names what is not there, or asks what cannot be answered
// as asked, says so to the script in plain words, with the answer its event
// has always given: "not handled" with the reason, or a refusal (the
// failure answer) that is no fault of the program's. Log lines the events
// always wrote stay; nothing else is logged, but for the store's own
// account of a unit it cannot read.
TEST_F(SuiteTest, RequestsThatCannotBeAnsweredSayWhy)
{
    // A unit whose data file cannot be read: a folder stands in its place.
    const auto cellar = addUnit(13, QStringLiteral("Cellar"), kKitchen);
    // The files are closed first, so the unit can't go on reading through a handle to the file
    // that is about to be removed.
    cellar->CloseFiles();
    ASSERT_TRUE(QFile::remove(dataPath(13)));
    // Creating a subfolder creates the folder above it as well, so the data file's path now names
    // a folder that isn't empty, and opening it as a file must fail.
    ASSERT_TRUE(QDir().mkpath(dataPath(13) + QStringLiteral("/records")));
    // Blocks still in the cache could answer the events without touching the disk, and the unit
    // would seem readable.
    cellar->blockCache()->ClearDiskCache(cellar.get());

    using Params = std::function<void(AppleEvent&)>;
    const auto text = [](const char* keyword, const QString& value) {
        return [=](AppleEvent& e) { e.SetStringParam(QLatin1String(keyword), value); };
    };
    const auto integer = [](const char* keyword, qint64 value) {
        return [=](AppleEvent& e) { e.SetIntegerParam(QLatin1String(keyword), value); };
    };
    // Takes the seconds as an argument, unlike the helper of the same name in the test before,
    // because queries here need a start and an end that differ.
    const auto date = [](const char* keyword, double seconds) {
        return [=](AppleEvent& e) { e.SetDescParam(QLatin1String(keyword), *OSAComponent::MakeDateDesc(seconds)); };
    };
    const auto file = [](const QString& where) {
        return [=](AppleEvent& e) { e.SetFolderItemParam(QStringLiteral("SavF"), FolderItem(where)); };
    };
    // This folder is never created; the last checks make sure that the events didn't create it
    // either.
    const QString missing = path(QStringLiteral("missing"));
    // The two ways to turn a request down: the handler returns false and leaves its reason in the
    // event, or it throws and the reason is the exception's text.
    enum Answer { NotHandled, Refused };
    struct Case {
        const char* id;
        std::vector<Params> params;
        Answer answer;
        QString says;
        const char* logged;  // a part of the line logged; none: nothing logged
    };
    // The same condition can lead to different answers, and the table pins down which. A unit
    // without records is a refusal for Dtcy but not handled for MRpt, and the unreadable Cellar is
    // refused by Qury, Rcnt and Dtcy while MRpt again says not handled. No graph registry exists
    // in this test, hence "no graphs are loaded".
    const std::vector<Case> cases = {
        {"MRnt",
         {text("----", "Attic")},
         NotHandled,
         "no unit has the name or id \"Attic\"",
         "unable to find a unit named \"Attic"},
        {"Rcnt",
         {text("kFor", "Attic"), integer("----", 3)},
         NotHandled,
         "no unit is named \"Attic\"",
         "unable to find a unit named \"Attic"},
        {"Qury",
         {text("----", "Attic"), date("Strt", B), date("EndD", B + 60)},
         NotHandled,
         "no unit is named \"Attic\"",
         "unable to find a unit named \"Attic"},
        {"Dtcy", {text("----", "Attic"), integer("kFor", 60)}, NotHandled, "no unit is named \"Attic\"", nullptr},
        {"MRpt",
         {text("----", "Attic"), date("Strt", B), integer("Resl", 60), integer("Cont", 4)},
         NotHandled,
         "no unit has the name or id \"Attic\"",
         "unable to find a unit named \"Attic\""},
        {"MRpt",
         {text("----", "Empty"), date("Strt", B), integer("Resl", 60), integer("Cont", 4)},
         NotHandled,
         "unit \"Empty\" has no records to count, or they cannot be read now",
         nullptr},
        {"Qury",
         {text("----", "Kitchen"), date("Strt", B)},
         NotHandled,
         "the end date (\"EndD\") is missing; a query needs both dates",
         "both starting and ending dates are required for running a query"},
        {"Qury",
         {text("----", "Kitchen"), date("EndD", B)},
         NotHandled,
         "the start date (\"Strt\") is missing; a query needs both dates",
         "both starting and ending dates are required for running a query"},
        {"Qury",
         {text("----", "Kitchen"), date("Strt", B), text("EndD", "tomorrow")},
         NotHandled,
         "the end date (\"EndD\") must be a date; \"tomorrow\" is not one; a query needs both dates",
         "both starting and ending dates are required for running a query"},
        {"Qury",
         {text("----", "Kitchen"), date("Strt", B), date("EndD", B + 60), file(missing + "/query.txt")},
         NotHandled,
         "the folder \"" + missing + "\" of the text file to write (\"SavF\") does not exist",
         "unable to create a file reference based on the passed info"},
        {"Qury",
         {text("----", "Kitchen"), date("Strt", B), date("EndD", B + 60), text("SavF", "query.txt")},
         NotHandled,
         "the text file to write (\"SavF\") must be a file; \"query.txt\" is not one",
         "unable to create a file reference based on the passed info"},
        {"GGLs", {}, NotHandled, "no graphs are loaded", nullptr},
        {"GGDa", {text("----", "Kitchen")}, NotHandled, "no graphs are loaded", nullptr},
        {"Zzzz",
         {},
         NotHandled,
         "Vemo has no event \"Zzzz\"; its events are AdDt, MRpt, MRnt, Rcnt, Qury, GGDa, GGLs, Dtcy",
         nullptr},
        {"Dtcy", {text("----", "Empty"), integer("kFor", 60)}, Refused, "Dtcy: unit \"Empty\" has no records", nullptr},
        {"Qury",
         {text("----", "Cellar"), date("Strt", B), date("EndD", B + 600)},
         Refused,
         "Qury: the records of unit \"Cellar\" cannot be read now; Vemo's log says why",
         "getCacheForReading"},
        {"Rcnt",
         {text("kFor", "Cellar"), integer("----", 3)},
         Refused,
         "Rcnt: the records of unit \"Cellar\" cannot be read now; Vemo's log says why",
         "getDiskBlock"},
        {"MRpt",
         {text("----", "Cellar"), date("Strt", B), integer("Resl", 60), integer("Cont", 4)},
         NotHandled,
         "unit \"Cellar\" has no records to count, or they cannot be read now",
         "exception in MoveToNearestDate for unit: Cellar"},
        {"Dtcy",
         {text("----", "Cellar"), integer("kFor", 60)},
         Refused,
         "Dtcy: the records of unit \"Cellar\" cannot be read now; Vemo's log says why",
         "getCacheForReading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        log.lines.clear();
        AppleEvent e = event(c.id);
        for (const Params& p : c.params)
            p(e);
        QString said;
        try {
            // When the handler throws, the next two lines are skipped and the catch block records
            // the reason, so each case ends with exactly one text in said, whichever way it went.
            EXPECT_FALSE(HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QLatin1String(c.id), e));
            // Fails a case that should have been refused but came back as a plain false.
            EXPECT_EQ(c.answer, NotHandled) << "not refused";
            said = e.NotHandledReason();
        } catch (const ScriptArgumentError& refusal) {
            EXPECT_EQ(c.answer, Refused) << "refused";
            said = QString::fromUtf8(refusal.what());
        }
        EXPECT_EQ(said, c.says);
        EXPECT_TRUE(e.ReplyRecord()->params.empty());
        // Where no text is given the log must be empty. Where one is given, only that part is
        // looked for, since the store may write further lines about a unit it can't read.
        if (c.logged)
            EXPECT_TRUE(log.containsPart(QLatin1String(c.logged))) << log.messages().join('\n').toStdString();
        else
            EXPECT_TRUE(log.lines.empty()) << log.messages().join('\n').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // "SavF" was given as the bare text "query.txt" in one case. This makes sure it wasn't taken
    // as a path relative to the current folder and written there.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("query.txt"))));
}
