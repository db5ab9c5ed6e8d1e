// Appending values: filters, overwrite and refusal, index nodes, the
// notifications an append sends, and the faults of a failed node write.

#include "StoreTestSupport.h"

#include "store/AppendFailureReport.h"
#include "store/RepeatReport.h"
#include "store/OpenUnitFiles.h"
#include "store/UnitStatistics.h"
#include "tests/store/FakeStoreLinks.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/UnitEventLog.h"

#include "platform/DescriptorLimit.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

constexpr double kId = 1234;
constexpr double kT0 = 3.0e9;

class AppendTest : public StoreTest {};

struct FilterCase {
    const char* what;
    std::function<void(CXML&)> settings;
    double value;
    bool stored;
    const char* alwaysLogged;  // part of a line logged even with debug off
};

TEST_F(AppendTest, FiltersDecideWhatIsStored)
{
    const std::vector<FilterCase> cases = {
        {"disabled unit", [](CXML& s) { s.SetBooleanValue("Enabled", false); }, 5, false, nullptr},
        {"ignore off drops 0", [](CXML& s) { s.SetBooleanValue("IgnoreOff", true); }, 0, false, nullptr},
        {"ignore off keeps 0.5", [](CXML& s) { s.SetBooleanValue("IgnoreOff", true); }, 0.5, true, nullptr},
        {"below minimum",
         [](CXML& s) {
             s.SetBooleanValue("UseMinValue", true);
             s.SetDoubleValue("MinValue", 10);
         },
         9.99, false, "Lamp: value of 9.99 is less than minimum setting of 10"},
        {"equal to minimum",
         [](CXML& s) {
             s.SetBooleanValue("UseMinValue", true);
             s.SetDoubleValue("MinValue", 10);
         },
         10, true, nullptr},
        {"minimum without a key refuses negatives", [](CXML& s) { s.SetBooleanValue("UseMinValue", true); }, -1, false,
         "is less than minimum setting of "},
        {"above maximum",
         [](CXML& s) {
             s.SetBooleanValue("UseMaxValue", true);
             s.SetDoubleValue("MaxValue", 5);
         },
         5.01, false, "Lamp: value of 5.01 is greater than maximum setting of 5"},
        {"equal to maximum",
         [](CXML& s) {
             s.SetBooleanValue("UseMaxValue", true);
             s.SetDoubleValue("MaxValue", 5);
         },
         5, true, nullptr},
        {"not a number", [](CXML&) {}, std::nan(""), false, "refusing a value that is not a finite number"},
        {"infinite", [](CXML&) {}, std::numeric_limits<double>::infinity(), false, "not a finite number"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        auto unit = loadUnit(kId);
        c.settings(*unit->MyXML);
        LogCapture log;
        unit->AppendDatapoint(kT0, c.value, false);
        EXPECT_EQ(unit->RecordCount, c.stored ? 1u : 0u);
        EXPECT_EQ(recordsOnDisk(kId).size(), c.stored ? 1u : 0u);
        if (c.alwaysLogged)
            EXPECT_TRUE(log.containsPart(QString::fromUtf8(c.alwaysLogged)));
        else
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().message.toStdString();
    }
}

// An append keeps what it read of the filter settings until they change:
// every kind of change between two appends must reach the next one.
TEST_F(AppendTest, SettingsChangedBetweenAppendsFilterTheNextAppend)
{
    struct Step {
        const char* what;
        std::function<void(cDatabase&)> change;
        double value;
        bool stored;
    };
    auto replaced = [](std::vector<std::pair<const char*, const char*>> values) {
        return [values](cDatabase& unit) {
            auto doc = std::make_shared<CXML>();
            for (const auto& [key, value] : values)
                doc->SetStringValue(QString::fromUtf8(key), QString::fromUtf8(value));
            unit.MyXML = doc;
        };
    };
    const std::vector<Step> steps = {
        {"no settings", [](cDatabase&) {}, 0, true},
        {"disabled", [](cDatabase& u) { u.MyXML->SetBooleanValue("Enabled", false); }, 1, false},
        {"enabled again", [](cDatabase& u) { u.MyXML->SetBooleanValue("Enabled", true); }, 2, true},
        {"minimum set",
         [](cDatabase& u) {
             u.MyXML->SetBooleanValue("UseMinValue", true);
             u.MyXML->SetDoubleValue("MinValue", 10);
         },
         3, false},
        {"minimum lowered", [](cDatabase& u) { u.MyXML->SetDoubleValue("MinValue", 2); }, 4, true},
        {"minimum key removed", [](cDatabase& u) { u.MyXML->removeObject("UseMinValue"); }, 1, true},
        {"another document", replaced({{"UseMaxValue", "True"}, {"MaxValue", "5"}}), 6, false},
        {"its values dropped", [](cDatabase& u) { u.MyXML->DeleteObjects(); }, 7, true},
        {"ignore off", replaced({{"IgnoreOff", "True"}}), 0, false},
        {"no document at all", [](cDatabase& u) { u.MyXML.reset(); }, 0, true},
    };
    auto unit = loadUnit(kId);
    double date = kT0;
    quint32 stored = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*unit);
        unit->AppendDatapoint(date, step.value, false);
        date += 1;
        stored += step.stored ? 1 : 0;
        EXPECT_EQ(unit->RecordCount, stored);
        EXPECT_EQ(recordsOnDisk(kId).size(), size_t(stored));
    }
}

TEST_F(AppendTest, FirstValueWritesRecordAndNodeZero)
{
    auto unit = loadUnit(kId);
    unit->AppendDatapoint(kT0, 1, false);
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{kT0, 1}}));
    EXPECT_EQ(indexOnDisk(kId), std::vector<double>{kT0});
    EXPECT_EQ(unit->RecordCount, 1u);
    ASSERT_TRUE(unit->LastRecordDate.has_value());
    EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), kT0);
    // The first record is the unit's first date too, not a date in 1904.
    ASSERT_TRUE(unit->FirstRecordDate.has_value());
    EXPECT_EQ(unit->FirstRecordDate->TotalSeconds(), kT0);
    EXPECT_EQ(unit->CurrentValue(), 1);
    // The record is on disk (above) and the files stay open for the next
    // append, in the bounded set.
    EXPECT_TRUE(unit->DataStream && unit->IndexStream);
    EXPECT_TRUE(OpenUnitFiles::isKept(unit.get()));
}

// Units' files stay open between appends, at most the bound at once. A home
// of more units than the bound that takes values in turn keeps the same
// units open round after round: closing the least recently appended unit
// for each newcomer would close, at every value, the unit asked for next.
// The others are opened for their value and closed after it, and no record
// is lost or doubled.
TEST_F(AppendTest, AFullSetKeepsItsUnitsOpenWhenTheHomeTakesValuesInTurn)
{
    const OpenUnitFiles::ScopedBound bound(2);
    const std::vector<double> ids{11, 12, 13};
    std::vector<std::unique_ptr<cDatabase>> units;
    for (double id : ids)
        units.push_back(loadUnit(id));
    std::vector<std::vector<Record>> expected(ids.size());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (size_t i = 0; i < units.size(); ++i) {
            const Record value{kT0 + round, double(10 * round) + double(i)};
            units[i]->AppendDatapoint(value.first, value.second, false);
            expected[i].push_back(value);
            // Once every unit took a value, the unit asked for next has its
            // files open, except the one outside the set.
            const size_t next = (i + 1) % units.size();
            if (round > 0 || next == 0) {
                EXPECT_EQ(bool(units[next]->DataStream), next != 2) << "before the value of " << ids[next];
            }
        }
        EXPECT_TRUE(OpenUnitFiles::isKept(units[0].get()));
        EXPECT_TRUE(OpenUnitFiles::isKept(units[1].get()));
        EXPECT_FALSE(OpenUnitFiles::isKept(units[2].get()));
        EXPECT_FALSE(units[2]->DataStream || units[2]->IndexStream);
        EXPECT_EQ(OpenUnitFiles::keptCount(), 2);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(recordsOnDisk(ids[i]), expected[i]) << ids[i];
}

// A unit that takes values more often than the full set's least recently
// appended unit takes that unit's place; one that takes them as often does
// not. Anyone else who opens a unit's files owns them, and a unit that goes
// away leaves the set.
TEST_F(AppendTest, AUnitTakingValuesMoreOftenTakesThePlaceOfTheLeastRecentlyAppended)
{
    const OpenUnitFiles::ScopedBound bound(2);
    std::vector<std::unique_ptr<cDatabase>> units;
    for (double id : {11.0, 12.0, 13.0})
        units.push_back(loadUnit(id));
    units[0]->AppendDatapoint(kT0, 1, false);
    units[1]->AppendDatapoint(kT0, 2, false);
    // 13's first and second values: asked for as often as 11 (once before),
    // it stays outside and its files are closed after each value.
    units[2]->AppendDatapoint(kT0, 3, false);
    units[2]->AppendDatapoint(kT0 + 1, 4, false);
    EXPECT_FALSE(OpenUnitFiles::isKept(units[2].get()));
    EXPECT_FALSE(units[2]->DataStream || units[2]->IndexStream);
    EXPECT_TRUE(units[0]->DataStream && units[1]->DataStream);
    // The third: more often than 11, whose files are closed.
    units[2]->AppendDatapoint(kT0 + 2, 5, false);
    EXPECT_TRUE(OpenUnitFiles::isKept(units[2].get()));
    EXPECT_TRUE(units[2]->DataStream && units[2]->IndexStream);
    EXPECT_FALSE(OpenUnitFiles::isKept(units[0].get()));
    EXPECT_FALSE(units[0]->DataStream || units[0]->IndexStream);
    EXPECT_TRUE(OpenUnitFiles::isKept(units[1].get()));
    EXPECT_EQ(OpenUnitFiles::keptCount(), 2);
    units[0]->AppendDatapoint(kT0 + 1, 6, false);
    EXPECT_EQ(recordsOnDisk(11), (std::vector<Record>{{kT0, 1}, {kT0 + 1, 6}}));
    EXPECT_EQ(recordsOnDisk(12), (std::vector<Record>{{kT0, 2}}));
    EXPECT_EQ(recordsOnDisk(13), (std::vector<Record>{{kT0, 3}, {kT0 + 1, 4}, {kT0 + 2, 5}}));
    units[2]->ReOpenFiles();
    EXPECT_FALSE(OpenUnitFiles::isKept(units[2].get()));
    units[0]->AppendDatapoint(kT0 + 2, 7, false);
    units[0]->AppendDatapoint(kT0 + 3, 8, false);
    EXPECT_TRUE(units[2]->DataStream);
    units[1].reset();
    EXPECT_EQ(OpenUnitFiles::keptCount(), 1);
}

// Units that took a value and went quiet gave up their places to none: the
// counts of asks decay to 0 between the values of a unit asked for once a
// round, a tie refused every newcomer, and the quiet units held the full set
// for good while the active ones opened and closed their files at every
// value. A newcomer asked for again since the set's least recently appended
// unit was last asked for takes its place on a tie.
TEST_F(AppendTest, UnitsThatWentQuietGiveTheirPlacesToUnitsTakingValuesInTurn)
{
    constexpr int kBound = 64;
    const OpenUnitFiles::ScopedBound bound(kBound);
    double nextId = 1000;
    for (const int active : {32, 64, 100}) {
        SCOPED_TRACE(active);
        std::vector<std::unique_ptr<cDatabase>> quietUnits, activeUnits;
        for (int i = 0; i < kBound; ++i)
            quietUnits.push_back(loadUnit(nextId++));
        for (int i = 0; i < active; ++i)
            activeUnits.push_back(loadUnit(nextId++));
        for (auto& unit : quietUnits)
            unit->AppendDatapoint(kT0, 1, false);
        const int keptActive = std::min(active, kBound);
        for (int round = 0; round <= 20; ++round) {
            for (auto& unit : activeUnits)
                unit->AppendDatapoint(kT0 + round, round, false);
            if (round < 2)
                continue;
            int kept = 0;
            for (auto& unit : activeUnits)
                kept += OpenUnitFiles::isKept(unit.get()) ? 1 : 0;
            int quietKept = 0;
            for (auto& unit : quietUnits)
                quietKept += OpenUnitFiles::isKept(unit.get()) ? 1 : 0;
            ASSERT_EQ(kept, keptActive) << "round " << round;
            ASSERT_EQ(quietKept, kBound - keptActive) << "round " << round;
        }
        EXPECT_EQ(OpenUnitFiles::keptCount(), kBound);
        EXPECT_EQ(recordsOnDisk(nextId - 1).size(), 21u);
    }
}

// A unit opened beside the full set for one value opens its index file only
// where the value starts an index node: the node is written, and an index
// file that went missing is made again from the records.
TEST_F(AppendTest, AUnitOpenedBesideTheFullSetWritesTheNodeItsValueStarts)
{
    struct Case {
        const char* what;
        bool removeIndex;
    };
    for (const Case c : {Case{"index file there", false}, Case{"index file removed", true}}) {
        SCOPED_TRACE(c.what);
        const OpenUnitFiles::ScopedBound bound(1);
        std::vector<Record> records = ascending(UnitFileFormat::kRecordsPerBlock);
        writeUnitFiles(13, records);
        auto kept = loadUnit(11);
        auto beside = loadUnit(13);
        kept->AppendDatapoint(kT0, 1, false);
        if (c.removeIndex) {
            ASSERT_TRUE(QFile::remove(indexPath(13)));
        }
        const Record value{records.back().first + 60, 9};
        beside->AppendDatapoint(value.first, value.second, false);
        records.push_back(value);
        EXPECT_FALSE(OpenUnitFiles::isKept(beside.get()));
        EXPECT_FALSE(beside->DataStream || beside->IndexStream);
        EXPECT_TRUE(OpenUnitFiles::isKept(kept.get()));
        EXPECT_EQ(recordsOnDisk(13), records);
        EXPECT_EQ(indexOnDisk(13), indexFor(records));
        EXPECT_EQ(beside->IndexDate.size(), 2);
    }
}

// The soft descriptor limit set for the object's lifetime (the hard limit
// stays).
class ScopedSoftLimit {
public:
    explicit ScopedSoftLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = std::min(soft, m_previous.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedSoftLimit() { ::setrlimit(RLIMIT_NOFILE, &m_previous); }
    ScopedSoftLimit(const ScopedSoftLimit&) = delete;
    ScopedSoftLimit& operator=(const ScopedSoftLimit&) = delete;

private:
    rlimit m_previous{};
};

// Where the descriptor limit has room, every unit of the catalogue keeps its
// files open: a home of more units than the limit's share (at most 256)
// appends with no open or close per value. Under 1,024 the set keeps that
// share, the same units for every value, and the others are opened for
// their value and closed after it.
TEST_F(AppendTest, EveryUnitOfTheCatalogueStaysOpenWhereTheLimitHasRoom)
{
    struct Case {
        rlim_t softLimit;
        int kept;  // of the 300 units, after every unit took a value
    };
    constexpr int kUnits = 300;
    for (const Case c : {Case{4096, kUnits}, Case{1024, 128}}) {
        SCOPED_TRACE(c.softLimit);
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max < c.softLimit)
            GTEST_SKIP() << "the hard descriptor limit is below " << c.softLimit;
        const ScopedSoftLimit soft(c.softLimit);
        // The set asks the lowered limit afresh.
        const OpenUnitFiles::ScopedBound followTheLimit(0);
        catalogue.ResetCatalogue();
        std::vector<std::shared_ptr<cDatabase>> units;
        units.reserve(kUnits);
        for (int i = 0; i < kUnits; ++i)
            units.push_back(addUnit(100 + i, QStringLiteral("Unit %1").arg(i), {}));
        // However much room is left beyond them, the set holds the units there are.
        EXPECT_EQ(std::min(OpenUnitFiles::unitBound(), kUnits), c.kept);
        for (const auto& unit : units)
            unit->AppendDatapoint(kT0, 1, false);
        EXPECT_EQ(OpenUnitFiles::keptCount(), c.kept);
        // A second value for every unit: where all stayed open, none is
        // closed (nor reopened); else the same units stay open.
        for (const auto& unit : units)
            unit->AppendDatapoint(kT0 + 1, 2, false);
        EXPECT_EQ(OpenUnitFiles::keptCount(), c.kept);
        // The units that took the first values.
        int open = 0;
        for (int i = 0; i < c.kept; ++i)
            open += units[size_t(i)]->DataStream && units[size_t(i)]->IndexStream ? 1 : 0;
        EXPECT_EQ(open, c.kept);
        EXPECT_EQ(recordsOnDisk(100), (std::vector<Record>{{kT0, 1}, {kT0 + 1, 2}}));
        EXPECT_EQ(recordsOnDisk(100 + kUnits - 1), (std::vector<Record>{{kT0, 1}, {kT0 + 1, 2}}));
        units.clear();
        catalogue.ResetCatalogue();
        EXPECT_EQ(OpenUnitFiles::keptCount(), 0);
    }
}

// Every cold read, every pass of the read set's closing loop and, once the
// unit set is full, every append of a unit it does not hold needs the
// limit: it is asked once, and again only where the limit is said to have
// changed. At 2,048 the shares are 256 and the units' room (2,048 - 1,024 -
// 256) / 2.
TEST(OpenUnitFilesTest, TheLimitIsAskedOnce)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 2048)
        GTEST_SKIP() << "the hard descriptor limit is below 2048";
    const ScopedSoftLimit high(2048);
    const OpenUnitFiles::ScopedBound followTheLimit(0);
    EXPECT_EQ(OpenUnitFiles::readBound(), 256);
    EXPECT_EQ(OpenUnitFiles::unitBound(), 384);
    const ScopedSoftLimit low(1024);
    EXPECT_EQ(OpenUnitFiles::readBound(), 256);
    EXPECT_EQ(OpenUnitFiles::unitBound(), 384);
    const OpenUnitFiles::ScopedBound askAgain(0);
    EXPECT_EQ(OpenUnitFiles::readBound(), 128);
    EXPECT_EQ(OpenUnitFiles::unitBound(), 128);
}

// Start-up raises the soft limit to the hard one, and the open set follows
// the raised limit; where the hard limit is the usual 1,024 too, nothing can
// be raised and the set keeps the share of that limit. Each case lowers the
// hard limit, which no process can raise again, so it runs in a child.
TEST(DescriptorLimitTest, StartUpRaisesTheSoftLimitTheOpenSetFollowsAndChildrenStartUnderTheOldOne)
{
    struct Case {
        rlim_t soft, hard;
        qint64 raised;
        int boundFor3000;  // units kept open for a catalogue of 3,000
    };
    const Case cases[] = {
        {1024, 8192, 8192, 3000},  // (8,192 - 1,024 - 256) / 2 = 3,456 units of room
        {1024, 4096, 4096, 1408},  // room for 1,408 units only
        {1024, 1024, 1024, 128},   // cannot be raised: the share of 1,024, / 8
        {512, 512, 512, 64},
    };
    rlimit ours{};
    ::getrlimit(RLIMIT_NOFILE, &ours);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hard);
        if (ours.rlim_max < c.hard)
            continue;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit set{c.soft, c.hard};
            int failed = 0;
            if (::setrlimit(RLIMIT_NOFILE, &set) != 0)
                failed = 1;
            else if (DescriptorLimit::RaiseToHardLimit() != c.raised || DescriptorLimit::Current() != c.raised)
                failed = 2;
            else if (const OpenUnitFiles::ScopedBound followTheLimit(0);
                     std::min(OpenUnitFiles::unitBound(), 3000) != c.boundFor3000)
                failed = 3;
            if (failed == 0) {
                // A program the recorder runs starts under the limit it
                // started with.
                const pid_t grandchild = ::fork();
                if (grandchild == 0) {
                    DescriptorLimit::RestoreForChild();
                    rlimit now{};
                    ::getrlimit(RLIMIT_NOFILE, &now);
                    ::_exit(now.rlim_cur == c.soft && now.rlim_max == c.hard ? 0 : 1);
                }
                int grandchildStatus = 0;
                if (grandchild < 0 || ::waitpid(grandchild, &grandchildStatus, 0) != grandchild ||
                    !WIFEXITED(grandchildStatus) || WEXITSTATUS(grandchildStatus) != 0)
                    failed = 4;
            }
            ::_exit(failed);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: limit not set, 2: not raised as expected, 3: wrong bound, 4: a child keeps the raised limit";
    }
}

TEST_F(AppendTest, SameDateOverwritesOrIgnoresAndEarlierDateIsRefused)
{
    auto unit = loadUnit(kId);
    UnitEventLog events(catalogue.events());
    unit->AppendDatapoint(kT0, 1, false);
    unit->AppendDatapoint(kT0 + 60, 2, false);
    events.records.clear();

    unit->AppendDatapoint(kT0 + 60, 2, false);  // same date, same value
    EXPECT_EQ(events.records.size(), 0u);
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u);

    unit->AppendDatapoint(kT0 + 60, 7, false);  // same date, new value
    EXPECT_EQ(events.records.size(), 1u);
    EXPECT_EQ(recordsOnDisk(kId), (std::vector<Record>{{kT0, 1}, {kT0 + 60, 7}}));
    EXPECT_EQ(unit->RecordCount, 2u);
    EXPECT_EQ(unit->CurrentValue(), 7);

    unit->AppendDatapoint(kT0 + 59, 3, true);  // one second early
    EXPECT_EQ(recordsOnDisk(kId).size(), 2u);
    EXPECT_FALSE(unit->DataStream) << "closed even when asked to stay open";

    unit->AppendDatapoint(kT0 + 60.5, 4, false);  // equality is exact
    EXPECT_EQ(recordsOnDisk(kId).size(), 3u);
}

// A value dated before the unit's last record is refused: the stored dates
// are local wall times and ascend. Refusals came without a word unless the
// unit's debug flag was on, so after a clock was put back (by hand, by a
// time server, or in the repeated hour of a change from daylight-saving
// time) a unit stored nothing for an hour or a day and nobody knew why. The
// first refusal is told with the unit's name, both dates and why, whatever
// the switches; the rest are counted; the detail line of each refusal
// still follows the unit's own flag.
TEST_F(AppendTest, ValuesDatedBeforeTheLastRecordAreRefusedAndTheFirstIsTold)
{
    const double day = 86400;
    const double dstStart = DateValue(2026, 10, 25, 2, 0, 0).TotalSeconds();
    struct Case {
        const char* what;
        double last;                // the unit's last record
        std::vector<double> dates;  // the values that follow, each refused
        bool unitFlag;
        bool programSwitch;
    };
    std::vector<double> dayAhead;  // 23 updates once the clock is put right
    for (int i = 0; i < 23; ++i)
        dayAhead.push_back(kT0 + 10 + i);
    std::vector<double> hourBack;  // 8 updates after a correction of an hour
    for (int i = 0; i < 8; ++i)
        hourBack.push_back(kT0 - 3600 + 60 * i);
    std::vector<double> repeatedHour;  // 02:00 to 02:30 a second time
    for (int i = 0; i <= 30; ++i)
        repeatedHour.push_back(dstStart + 60 * i);
    const Case cases[] = {
        {"a day ahead put right", kT0 + day + 7, dayAhead, false, false},
        {"an hour back", kT0, hourBack, false, false},
        {"the repeated hour of daylight saving", dstStart + 59 * 60, repeatedHour, false, false},
        {"the program-wide switch on", kT0, {kT0 - 1, kT0 - 2, kT0 - 3}, false, true},
        {"the unit's flag on", kT0, {kT0 - 1, kT0 - 2, kT0 - 3}, true, false},
    };
    double id = kId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto unit = loadUnit(++id);
        unit->AppendDatapoint(c.last, 1, false);
        unit->DEBUGAddDatapoint = c.unitFlag;
        const testsupport::LogSwitch program(Globals::gLog.LogTargetCommands, c.programSwitch);
        LogCapture log;
        for (const double date : c.dates)
            unit->AppendDatapoint(date, 3, false);
        const QString told = QStringLiteral("Lamp: refusing the value 3 dated ") +
                             DateValue(c.dates.front()).SQLDateTime() +
                             QStringLiteral(", earlier than the unit's last record, dated ") +
                             DateValue(c.last).SQLDateTime();
        EXPECT_EQ(log.countPart(QStringLiteral("Lamp: refusing the value")), 1);
        EXPECT_EQ(log.countPart(told), 1) << log.messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.containsPart(QStringLiteral("daylight-saving")));
        // Within the minute the rest are only counted.
        EXPECT_EQ(log.countPart(QStringLiteral("more value")), 0);
        EXPECT_EQ(log.countPart(QStringLiteral("out of sequence date for unit \"Lamp\" ignored. LastRecordDate is: ")),
                  c.unitFlag ? int(c.dates.size()) : 0);
        if (c.unitFlag) {
            const QString last = DateValue(kT0).ShortDate() + QLatin1Char(' ') + DateValue(kT0).LongTime();
            const QString added = DateValue(kT0 - 1).ShortDate() + QLatin1Char(' ') + DateValue(kT0 - 1).LongTime();
            EXPECT_TRUE(
                log.contains(QStringLiteral("out of sequence date for unit \"Lamp\" ignored. LastRecordDate is: ") +
                             last + QStringLiteral(" date being added is: ") + added));
        }
        EXPECT_EQ(Globals::gLog.LogTargetCommands, c.programSwitch) << "the switch is put back";
        // Nothing refused was stored, and the unit stores again past its last date.
        EXPECT_EQ(recordsOnDisk(id), (std::vector<Record>{{c.last, 1}}));
        unit->AppendDatapoint(c.last + 1, 4, false);
        EXPECT_EQ(recordsOnDisk(id).size(), 2u);
    }
}

TEST_F(AppendTest, IndexNodesAtEveryFiveHundredthRecord)
{
    for (size_t count : {499u, 500u, 501u, 1000u, 1001u}) {
        SCOPED_TRACE(count);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        auto unit = loadUnit(kId);
        const std::vector<Record> records = ascending(count);
        for (const Record& r : records)
            unit->AppendDatapoint(r.first, r.second, true);
        unit->CloseFiles();
        const std::vector<double> expected = indexFor(records);
        EXPECT_EQ(indexOnDisk(kId), expected);
        EXPECT_EQ(std::vector<double>(unit->IndexDate.begin(), unit->IndexDate.end()), expected);
        EXPECT_EQ(recordsOnDisk(kId), records);
    }
}

TEST_F(AppendTest, FailedNodeWriteCountsTheRecordAndNeverDuplicatesANode)
{
    const std::vector<Record> records = ascending(500);
    writeUnitFiles(kId, records);
    auto unit = loadUnit(kId);
    // The index file cannot be opened for writing: a folder stands in its place.
    QFile::remove(indexPath(kId));
    ASSERT_TRUE(QDir().mkdir(indexPath(kId)));
    LogCapture log;
    unit->AppendDatapoint(kT0 + 500 * 60, 9, false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("AddDatapoint (Lamp) 3.2: check for index node")));
    EXPECT_EQ(unit->RecordCount, 501u) << "the record is in the file, so it is counted";
    EXPECT_EQ(recordsOnDisk(kId).size(), 501u);

    ASSERT_TRUE(QDir().rmdir(indexPath(kId)));
    writeAll(indexPath(kId), encodeIndex(indexFor(records)));
    unit->AppendDatapoint(kT0 + 501 * 60, 10, false);
    std::vector<Record> all = recordsOnDisk(kId);
    ASSERT_EQ(all.size(), 502u);
    EXPECT_EQ(indexOnDisk(kId), indexFor(all));
    EXPECT_EQ(unit->IndexDate.size(), 2);
}

TEST_F(AppendTest, NotificationsReachWindowsGraphsAndMetaUnits)
{
    auto unit = loadUnit(kId);
    UnitEventLog events(catalogue.events());
    std::vector<QString> graphCalls;
    FakeGraphRegistry graphs(catalogue);
    unit->catalogue = catalogue.handle();  // the graphs hear of the catalogue's units
    graphs.count = [] { return 3; };
    graphs.exists = [](int i) { return i != 2; };  // deleted while the loop yielded
    graphs.dataHasUpdated = [&](int i, cDatabase& u) {
        graphCalls.push_back(QStringLiteral("G%1 %2").arg(i).arg(u.CurrentValue()));
    };
    struct Meta : DependentMetaUnit {
        QString kind;
        std::vector<double> values;
        std::optional<double> last = 123.0;
        int calculations = 0;
        std::optional<double> lastDuringCalculate;
        QString DeviceType() const override { return kind; }
        void updateValue(double v) override { values.push_back(v); }
        std::optional<double> lastCalculateTime() const override { return last; }
        void setLastCalculateTime(std::optional<double> d) override { last = d; }
        void calculate(bool) override
        {
            ++calculations;
            lastDuringCalculate = last;
        }
    };
    auto duty1 = std::make_shared<Meta>();
    duty1->kind = QStringLiteral("duty cycle of last cycle");
    auto duty2 = std::make_shared<Meta>();
    duty2->kind = QStringLiteral("Duty Cycle Of Last Cycle");
    auto hits = std::make_shared<Meta>();
    hits->kind = QStringLiteral("Hit Count");
    unit->dutyCycleLastCycleMetaUnits = {duty1, hits, duty2};

    LogCapture log;
    unit->AppendDatapoint(kT0, 3, false);
    EXPECT_EQ(events.records, (std::vector<std::pair<double, quint32>>{{kId, 1}}));
    EXPECT_EQ(graphCalls, (std::vector<QString>{QStringLiteral("G1 3"), QStringLiteral("G3 3")}));
    EXPECT_EQ(log.countPart(QStringLiteral("cDatabase:AppendDatapoint graph at index 2 is returned as nil.")), 1);
    // Both last-cycle meta units get the unit's own last-cycle duty cycle.
    const double duty = UnitStatistics::DutyCycleLastCycleOnly(*unit);
    EXPECT_EQ(duty1->values, std::vector<double>{duty});
    EXPECT_EQ(duty2->values, std::vector<double>{duty});
    EXPECT_EQ(hits->calculations, 1);
    EXPECT_FALSE(hits->lastDuringCalculate.has_value());
    EXPECT_EQ(hits->last, std::optional<double>(123.0));
}

TEST_F(AppendTest, DebugFlagSelectsDetailLinesAndTheSwitchIsRestored)
{
    auto unit = loadUnit(kId);
    unit->MyXML->SetBooleanValue("Enabled", false);
    const testsupport::LogSwitch restored(Globals::gLog.LogTargetCommands, true);
    {
        LogCapture log;
        unit->AppendDatapoint(kT0, 1, false);
        EXPECT_TRUE(log.lines.empty()) << "the unit's own flag, not the program-wide switch, selects detail lines";
    }
    EXPECT_TRUE(Globals::gLog.LogTargetCommands);
    Globals::gLog.LogTargetCommands = false;
    unit->DEBUGAddDatapoint = true;
    LogCapture log;
    unit->AppendDatapoint(kT0, 1, false);
    EXPECT_TRUE(log.containsPart(QStringLiteral("Lamp: not saving because the unit is disabled")));
    EXPECT_FALSE(Globals::gLog.LogTargetCommands);
}

TEST_F(AppendTest, AddingToAUnitWhoseFilesCannotBeOpenedIsLoggedNotThrown)
{
    auto unit = std::make_unique<cDatabase>();
    unit->UniqueID = kId;
    unit->name = QStringLiteral("Lamp");
    unit->MyXML = std::make_shared<CXML>();
    unit->MyDataFolderitem = std::make_shared<FolderItem>(path(QStringLiteral("missing/unit 1234.Vemod")));
    unit->MyIndexFolderitem = std::make_shared<FolderItem>(path(QStringLiteral("missing/unit 1234.Vemoi")));
    LogCapture log;
    EXPECT_NO_THROW(unit->AppendDatapoint(kT0, 1, false));
    EXPECT_TRUE(log.containsPart(QStringLiteral("FilePermissionsExceptions AddDatapoint (Lamp) ReOpenFiles")));
}

// On a full or read-only disk every value fails the same way. A line (and a
// stack) per value flooded the host's log; the first failure of each kind is
// told in one line, the rest are counted, and the append that goes through
// again says how many failed before it.
TEST_F(AppendTest, ADiskThatRefusesEveryValueIsToldOnceNotOnceAValue)
{
    writeUnitFiles(kId, ascending(10));
    auto unit = loadUnit(kId);
    const qint64 full = QFileInfo(dataPath(kId)).size();
    LogCapture log;
    {
        // The file can grow no further, as on a full disk.
        const testsupport::FileSizeLimit limit{rlim_t(full)};
        for (int i = 0; i < 300; ++i)
            unit->AppendDatapoint(kT0 + (10 + i) * 60, i, false);
    }
    EXPECT_EQ(unit->RecordCount, 10u);
    EXPECT_EQ(recordsOnDisk(kId).size(), 10u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].message.contains(QStringLiteral("AddDatapoint (Lamp) 3.1:writing new data to disk")));
    EXPECT_TRUE(log.lines[0].message.contains(QStringLiteral("the value is lost")));

    unit->AppendDatapoint(kT0 + 400 * 60, 1, false);
    EXPECT_EQ(unit->RecordCount, 11u);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].message, QStringLiteral("AddDatapoint (Lamp): appends go through again after 300 failed"));
}

// A date far ahead, once stored, refused every later value of its unit as
// out of sequence, without a word while the unit's debug flag was off. Such
// a value is refused, told once and then counted, and the unit records on.
TEST_F(AppendTest, AValueDatedFarAheadIsRefusedOnceToldAndTheUnitRecordsOn)
{
    const double now = DateValue::Now().TotalSeconds();
    const struct {
        const char* what;
        double date;
        bool refused;
    } cases[] = {
        {"year 9999", DateValue(9999, 12, 31, 23, 59, 59).TotalSeconds(), true},
        {"361 days ahead", now + 361 * 86400.0, true},
        {"the largest double", std::numeric_limits<double>::max(), true},
        {"359 days ahead", now + 359 * 86400.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeUnitFiles(kId, ascending(10));
        auto unit = loadUnit(kId);
        LogCapture log;
        unit->AppendDatapoint(c.date, 7, false);
        if (!c.refused) {
            EXPECT_EQ(recordsOnDisk(kId).size(), 11u);
            EXPECT_TRUE(log.lines.empty());
            continue;
        }
        EXPECT_EQ(recordsOnDisk(kId), ascending(10));
        EXPECT_EQ(unit->RecordCount, 10u);
        EXPECT_EQ(unit->LastRecordDate->TotalSeconds(), ascending(10).back().first);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("Lamp: refusing the value 7 dated ")))
            << log.lines[0].message.toStdString();
        EXPECT_TRUE(log.lines[0].message.contains(QStringLiteral("more than 360 days from now")));
        // Good values go on being stored; refusals among them add no line.
        for (int i = 0; i < 300; ++i) {
            unit->AppendDatapoint(c.date, 8, false);
            unit->AppendDatapoint(kT0 + (10 + i) * 60, i, false);
        }
        EXPECT_EQ(recordsOnDisk(kId).size(), 310u);
        EXPECT_EQ(unit->RecordCount, 310u);
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

// Refused values: the first told, the rest counted, a minute after the last
// line at the earliest and the wait doubling after each count line; an hour
// without refusals ends the episode, so the next is told in full again.
TEST(RepeatReport, TellsTheFirstRefusalAndCountsTheRestAtGrowingIntervals)
{
    RepeatReport report(cDatabase::futureRefusalTexts());
    const QString lamp = QStringLiteral("AddDatapoint (Lamp)");
    const QString line = QStringLiteral("Lamp: refusing the value 7");
    EXPECT_EQ(report.Happened(lamp, line, 1000),
              line + QStringLiteral("; further refusals, of this unit or any other, are counted in lines at waits "
                                    "doubling from a minute to an hour; after an hour without one, the next is told "
                                    "in full"));
    EXPECT_TRUE(report.Happened(lamp, line, 60999).isEmpty());
    EXPECT_EQ(report.Happened(lamp, line, 61000),
              QStringLiteral("AddDatapoint (Lamp): 2 more values refused since the last line (3 in all), "
                             "dated too far ahead"));
    // The next count line waits two minutes; one refusal is one value.
    EXPECT_TRUE(report.Happened(lamp, line, 180999).isEmpty());
    EXPECT_EQ(report.Happened(lamp, line, 181000),
              QStringLiteral("AddDatapoint (Lamp): 2 more values refused since the last line (5 in all), "
                             "dated too far ahead"));
    EXPECT_EQ(report.Happened(lamp, line, 421000),
              QStringLiteral("AddDatapoint (Lamp): 1 more value refused since the last line (6 in all), "
                             "dated too far ahead"));
    // Within the hour: counted on. After an hour without one: in full.
    const qint64 withinTheHour = 421000 + RepeatReport::kQuietSpellMs - 1;
    EXPECT_EQ(report.Happened(lamp, line, withinTheHour),
              QStringLiteral("AddDatapoint (Lamp): 1 more value refused since the last line (7 in all), "
                             "dated too far ahead"));
    const qint64 quiet = withinTheHour + RepeatReport::kQuietSpellMs;
    const QString again = report.Happened(lamp, line, quiet);
    EXPECT_TRUE(again.startsWith(line + QStringLiteral("; 8 values refused in all; further refusals")))
        << again.toStdString();
    EXPECT_TRUE(report.Happened(lamp, line, quiet + 1000).isEmpty());
    EXPECT_FALSE(report.Happened(lamp, line, quiet + 61000).isEmpty()) << "a minute's wait again after a full line";
}

// A clock put back makes every unit of the home refuse its next value at
// once, and refuse again after that: the home is told once in full and then
// counted, each count line naming how many units and the first of them, so
// the lines stay two however many units refuse. (A report per unit gave two
// lines for each unit: 2,000 for 1,000 units.) An episode begun anew after
// an hour's quiet names only the units met since.
TEST(RepeatReport, RefusalsOfAWholeHomeAreToldOnceAndCountedAcrossItsUnits)
{
    const auto subject = [](const QString& units) { return QStringLiteral("AddDatapoint (") + units + u')'; };
    const struct {
        int units;
        const char* named;
    } cases[] = {
        {1, "Unit 0"},
        {3, "Unit 0, Unit 1, Unit 2"},
        {10, "10 units: Unit 0, Unit 1, Unit 2 and 7 more"},
        {1000, "1000 units: Unit 0, Unit 1, Unit 2 and 997 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        UnitsRepeatReport report(cDatabase::earlyRefusalTexts());
        QStringList lines;
        const auto refuse = [&](int unit, qint64 now) {
            const QString name = QStringLiteral("Unit %1").arg(unit);
            const QString told = report.Happened(name, subject, name + QStringLiteral(": refusing"), now);
            if (!told.isEmpty())
                lines.append(told);
        };
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < c.units; ++i)
                refuse(i, round * 61'000 + i);
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(
            lines[0].startsWith(QStringLiteral("Unit 0: refusing; further refusals, of this unit or any other")))
            << lines[0].toStdString();
        EXPECT_EQ(lines[1].toStdString(),
                  QStringLiteral("AddDatapoint (%1): %2 more %3 refused since the last line (%4 in all), "
                                 "dated before the unit's last record")
                      .arg(QLatin1String(c.named))
                      .arg(c.units)
                      .arg(c.units == 1 ? QStringLiteral("value") : QStringLiteral("values"))
                      .arg(c.units + 1)
                      .toStdString());

        lines.clear();
        const qint64 quiet = 61'000 + c.units + RepeatReport::kQuietSpellMs;
        refuse(5, quiet);
        refuse(6, quiet + 61'000);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Unit 5: refusing; ")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("AddDatapoint (Unit 5, Unit 6): 1 more value refused")))
            << lines[1].toStdString();
    }
}

// A unit refusing a value a minute (the repeated hour of a daylight-saving
// change) makes a handful of lines in the hour, one refusing a value a
// second for a day (a clock a day ahead) not one a minute, and a host that
// mixes an old-dated value among its good ones every two minutes for a day
// no more; never two lines within a minute.
TEST(RepeatReport, LongRunsOfRefusalsMakeFewLines)
{
    const struct {
        const char* what;
        qint64 everyMs;
        qint64 count;
        int lines;
    } cases[] = {
        {"31 values a minute apart", 60'000, 31, 5},
        {"a value a second for a day", 1000, 86'400, 29},
        {"an old-dated value every two minutes among stored ones, for a day", 120'000, 720, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RepeatReport report(cDatabase::earlyRefusalTexts());
        int lines = 0;
        qint64 lastLine = -RepeatReport::kCountEveryMs;
        for (qint64 i = 0; i < c.count; ++i) {
            const qint64 now = i * c.everyMs;
            if (report.Happened(QStringLiteral("AddDatapoint (Lamp)"), QStringLiteral("Lamp: refusing"), now)
                    .isEmpty())
                continue;
            ++lines;
            EXPECT_GE(now - lastLine, RepeatReport::kCountEveryMs);
            lastLine = now;
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// A refusal only counted builds neither its line nor its subject: a clock
// put back refuses every value of every unit for up to an hour.
TEST(RepeatReport, BuildsALineOnlyWhenItIsGiven)
{
    RepeatReport report(cDatabase::earlyRefusalTexts());
    int lines = 0;
    int subjects = 0;
    int given = 0;
    for (qint64 now = 0; now < 3'600'000; now += 1000) {
        const QString told = report.Happened(
            [&] {
                ++subjects;
                return QStringLiteral("AddDatapoint (Lamp)");
            },
            [&] {
                ++lines;
                return QStringLiteral("Lamp: refusing");
            },
            now);
        given += told.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(lines + subjects, given);
    EXPECT_LT(given, 10);
}

// What one unit's failures make, in order: a line for the first of each
// kind, a count at most once a minute while they last, a line at the end.
TEST(AppendFailureReport, TellsEachKindOnceCountsOnceAMinuteAndTellsTheEnd)
{
    AppendFailureReport report;
    const QString lamp = QStringLiteral("Lamp");
    const QString write = QStringLiteral("3.1:writing new data to disk");
    const QString io = QStringLiteral("IOException");
    const auto failed = [&](const QString& step, const QString& type, qint64 ms) {
        return report.Failed(lamp, step, type, QStringLiteral("no space left"), false, ms);
    };
    EXPECT_TRUE(failed(write, io, 1000).startsWith(QStringLiteral("IOException AddDatapoint (Lamp) 3.1:")));
    EXPECT_TRUE(report.Failing());
    for (qint64 ms = 2000; ms < 60000; ms += 1000)
        EXPECT_TRUE(failed(write, io, ms).isEmpty()) << ms;
    // Another kind is told at once, with what was counted since the last line.
    const QString other = failed(QStringLiteral("ReOpenFiles"), QStringLiteral("RuntimeException"), 60500);
    EXPECT_TRUE(other.startsWith(QStringLiteral("RuntimeException AddDatapoint (Lamp) ReOpenFiles: no space left")));
    EXPECT_TRUE(other.contains(QStringLiteral("(58 more appends failed since the last line)")));
    EXPECT_TRUE(failed(write, io, 61000).isEmpty());
    EXPECT_TRUE(failed(write, io, 120000).isEmpty());
    EXPECT_EQ(failed(write, io, 120500),
              QStringLiteral("AddDatapoint (Lamp): 3 more appends failed since the last line (63 since appends "
                             "last went through)"));
    EXPECT_EQ(report.Succeeded(lamp), QStringLiteral("AddDatapoint (Lamp): appends go through again after 63 failed"));
    EXPECT_FALSE(report.Failing());
    EXPECT_TRUE(report.Succeeded(lamp).isEmpty());
    // A new run of failures is told afresh.
    EXPECT_FALSE(failed(write, io, 121000).isEmpty());
}

// A full disk fails the appends of every unit of the home: the count line
// says how many units failed and names the first of them, as the refusals'
// count lines do, and so does the line of the append that goes through
// again. (It named the unit whose failure came at the minute, another each
// time: "AddDatapoint (Soak 8): 30004 more appends failed since the last
// line", as if one unit had failed 30,000 times in a minute.)
TEST(AppendFailureReport, CountLinesOfAHomeSayHowManyUnitsFailedAndNameTheFirst)
{
    const struct {
        int units;
        const char* named;
        const char* wentThrough;
    } cases[] = {
        {1, "Unit 0", ""},
        {3, "Unit 0, Unit 1, Unit 2", ", of Unit 0, Unit 1, Unit 2"},
        {250, "250 units: Unit 0, Unit 1, Unit 2 and 247 more", ", of 250 units: Unit 0, Unit 1, Unit 2 and 247 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        AppendFailureReport report;
        QStringList lines;
        // Each unit fails once a second for two minutes, the units in turn.
        for (qint64 ms = 0; ms < 120'000; ms += 1000)
            for (int i = 0; i < c.units; ++i) {
                const QString told =
                    report.Failed(QStringLiteral("Unit %1").arg((i + ms / 1000) % c.units),
                                  QStringLiteral("3.1:writing new data to disk"), QStringLiteral("IOException"),
                                  QStringLiteral("No space left on device"), false, ms);
                if (!told.isEmpty())
                    lines.append(told);
            }
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("IOException AddDatapoint (Unit 0) 3.1:")))
            << lines[0].toStdString();
        const qint64 failures = 60LL * c.units;
        EXPECT_EQ(lines[1].toStdString(),
                  QStringLiteral("AddDatapoint (%1): %2 more appends failed since the last line (%3 since appends "
                                 "last went through)")
                      .arg(QLatin1String(c.named))
                      .arg(failures)
                      .arg(failures + 1)
                      .toStdString());
        EXPECT_EQ(report.Succeeded(QStringLiteral("Unit 0")).toStdString(),
                  QStringLiteral("AddDatapoint (Unit 0): appends go through again after %1 failed%2")
                      .arg(120LL * c.units)
                      .arg(QLatin1String(c.wentThrough))
                      .toStdString());
    }
}

}  // namespace
