// Meta units: every kind over a fixed clock, the minute schedule, the
// source-unit hooks of "Hit Count" and "Duty Cycle Of Last Cycle", and the
// failures that must not spread (a statistic that fails, a missing source).

#include "test_catalogue_support.h"

#include "store/UnitEvents.h"
#include "store/UnitStatistics.h"
#include "store/cMetaDataUnit.h"

#include "tests/support/FakeServices.h"

#include <cmath>

using namespace cattest;

namespace {

// Divisible by 60 (58333333 times 60), so kNow + 59 is still in the same minute and kNow + 60
// starts the next one. The schedule cases below count on that.
constexpr double kNow = 3499999980.0;  // the start of a minute

// Drives a metadata object by hand: a test sends a definition, moves the fake clock, calls
// calculateAllOnMinute() or appends a value to the source unit, then reads what arrived in `sent`.
// Reports come back through the catalogue's events, so a second metadata object built on the same
// catalogue is heard here too.
class MetaUnitTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // `listener` is the context object, so the connection ends with it. Emitter and listener
        // share the test's thread, which makes the call direct: `sent` is filled by the time the
        // call that caused the report returns.
        QObject::connect(&catalogue.events(), &UnitEvents::metaUnitReport, &listener,
                         [this](const metadata::Report& r) { sent.push_back(r); });
        // Records at -50, -33 and -16 minutes: on, off, on.
        source = makeUnit(QStringLiteral("Furnace"), 1, {{kNow - 3000, 1}, {kNow - 2000, 0}, {kNow - 1000, 1}});
        // Reloads the unit from its files without committing first. The reference taken before the
        // reload belongs to the old catalogue contents, so `source` has to be fetched again by id.
        restart(false);
        source = catalogue.GetDatabaseByID(1);
    }

    // Builds the XML a host would send. The default value of -1 differs from the results expected
    // in these tests, so a first computation counts as a change and is reported; a result equal to
    // the held value sends nothing.
    CXMLRef definition(double id, const QString& kind, double unitID, qint64 interval = 1, double value = -1)
    {
        auto d = std::make_shared<CXML>();
        d->Name = QStringLiteral("Unit");
        d->SetDoubleValue(QStringLiteral("UniqueID"), id);
        d->SetStringValue(QStringLiteral("Name"), QStringLiteral("meta ") + kind);
        d->SetDoubleValue(QStringLiteral("Value"), value);
        // An empty kind leaves the key out altogether, which is how the DutyCycleByDefault case
        // reaches the default.
        if (!kind.isEmpty())
            d->SetStringValue(QStringLiteral("DeviceType"), kind);
        d->SetDoubleValue(QStringLiteral("unitID"), unitID);
        d->SetIntegervalue(QStringLiteral("interval"), interval);
        // Has to equal the 60 that statistic() and the Runtime case pass, since the kind tests
        // compare the two results exactly. It must also reach back 50 minutes, or the oldest
        // source record drops out and the hit count is no longer 2.
        d->SetIntegervalue(QStringLiteral("timeFrame"), 60);
        return d;
    }

    // Null for an id that is not registered; the deletion test relies on this.
    std::shared_ptr<cMetaDataUnit> meta(double id) { return metaUnits.metaUnitIndexByID->value(id); }

    // The values sent for one meta unit, in order of arrival. Definition reports are left out, so
    // an empty result means that no value was sent, not that nothing was sent.
    std::vector<double> reportedValues(double id) const
    {
        std::vector<double> out;
        for (const auto& r : sent)
            if (r.kind == metadata::Report::Kind::Value && r.unitID == id)
                out.push_back(r.value);
        return out;
    }

    // Sets the meta units' clock.
    void setNow(double seconds) { clock.now = DateValue(seconds); }
    double now() const { return clock.now.TotalSeconds(); }

    // Must stay above `metaUnits`: members are built in the order they are declared, and
    // `metaUnits` takes this clock in its constructor. It reads the clock anew at each use, which
    // is why setNow() takes effect.
    testsupport::FakeClock clock{DateValue(kNow)};
    metadata metaUnits{clock, catalogue};
    QObject listener;
    std::vector<metadata::Report> sent;
    IndexSupport::UnitRef source;
};

// `expected` is a function and not a number because the parameters are built before any fixture
// runs, when the source unit does not exist yet.
struct KindCase {
    const char* label;
    QString kind;
    std::function<double(cDatabase&)> expected;
};

class MetaUnitKindTest : public MetaUnitTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MetaUnitKindTest, AFirstDefinitionComputesAndReportsItsKind)
{
    const KindCase& c = GetParam();
    // Worked out from the same unit, time frame and time as the meta unit will use, so the doubles
    // can be compared for equality without a tolerance.
    const double expected = c.expected(*source);
    metaUnits.receivedQuenstarMetaUnit(definition(500, c.kind, 1));
    ASSERT_NE(meta(500), nullptr);
    EXPECT_EQ(reportedValues(500), std::vector<double>{expected});
    EXPECT_EQ(meta(500)->value, expected);
}

// Gives the statistics that share this signature the fixture's time frame and a clock fixed at
// kNow. Runtime does not return a double, so its case calls it directly and converts the result.
double statistic(double (*f)(cDatabase&, qint64, const UnitStatistics::Clock&), cDatabase& unit)
{
    return f(unit, 60, [] { return kNow; });
}

// The hit count is 2 because the records at -50 and -16 minutes are on and the one at -33 is off.
// "max value" is in lower case on purpose: kinds are matched without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MetaUnitKindTest,
    ::testing::Values(
        KindCase{"HitCount", QStringLiteral("Hit Count"), [](cDatabase&) { return 2.0; }},
        KindCase{"MaxValue", QStringLiteral("max value"), [](cDatabase&) { return 1.0; }},
        KindCase{"MinValue", QStringLiteral("Min Value"), [](cDatabase&) { return 0.0; }},
        KindCase{"Average", QStringLiteral("Average Value"),
                 [](cDatabase& u) { return statistic(UnitStatistics::Average, u); }},
        KindCase{"DutyCycle", QStringLiteral("Duty Cycle"),
                 [](cDatabase& u) { return statistic(UnitStatistics::DutyCycle, u); }},
        KindCase{"DutyCycleByDefault", QString(), [](cDatabase& u) { return statistic(UnitStatistics::DutyCycle, u); }},
        KindCase{"Runtime", QStringLiteral("Runtime"),
                 [](cDatabase& u) { return double(UnitStatistics::Runtime(u, 60, [] { return kNow; })); }},
        KindCase{"LastCycle", QStringLiteral("Duty Cycle Of Last Cycle"),
                 [](cDatabase& u) { return UnitStatistics::DutyCycleLastCycleOnly(u); }}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.label); });

TEST_F(MetaUnitTest, MemoryUsageNeedsNoSourceUnit)
{
    // 123456789 bytes divided by 1048576 is 117.7376, reported as 117.74 after rounding to two
    // places. No unit has id 777, so the value can't have come from a source.
    metadata measured(clock, catalogue, [] { return 123456789.0; });
    measured.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Memory Usage"), 777));
    EXPECT_EQ(reportedValues(500), std::vector<double>{117.74});
}

TEST_F(MetaUnitTest, AnUnknownKindIsLoggedAndReportsZero)
{
    LogCapture log;
    auto d = definition(500, QStringLiteral("Bogus"), 1);
    // DeviceType says "Bogus" and metaType says "Bogus Kind"; the log line must quote the latter.
    // The -1 of the definition gives way to 0, which is why a report is expected at all.
    d->SetStringValue(QStringLiteral("metaType"), QStringLiteral("Bogus Kind"));
    metaUnits.receivedQuenstarMetaUnit(d);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unknown meta data type specified (Bogus Kind)")));
    EXPECT_EQ(reportedValues(500), std::vector<double>{0});
}

TEST_F(MetaUnitTest, AFailingStatisticIsLoggedAndSkippedWhileTheOthersGoOn)
{
    // A unit without records, on which an average can't be computed.
    makeUnit(QStringLiteral("Never Used"), 2);
    LogCapture log;
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Average Value"), 2));
    metaUnits.receivedQuenstarMetaUnit(definition(501, QStringLiteral("Max Value"), 2));
    metaUnits.receivedQuenstarMetaUnit(definition(502, QStringLiteral("Hit Count"), 1));
    ASSERT_NE(meta(500), nullptr);
    // Still the value that came with the definition: a failed computation neither replaces it nor
    // reports.
    EXPECT_EQ(meta(500)->value, -1);
    EXPECT_TRUE(reportedValues(500).empty());
    EXPECT_EQ(reportedValues(502), std::vector<double>{2});
    EXPECT_TRUE(log.containsPart(QStringLiteral("could not be computed")));

    // The minute schedule meets the failure again and still reaches the rest.
    sent.clear();
    setNow(kNow + 60);
    metaUnits.calculateAllOnMinute();
    EXPECT_TRUE(reportedValues(500).empty());
    // The hit count is still 2 a minute later, so no report would be sent for it. The time of its
    // last computation is what shows that the schedule got past the failing unit.
    EXPECT_EQ(meta(502)->mLastCalculateTime, kNow + 60);
}

TEST_F(MetaUnitTest, AMissingSourceUnitIsLoggedOncePerInterval)
{
    LogCapture log;
    // Logs the first line at kNow. The tick at +30 s falls within the one-minute interval and logs
    // nothing; the tick at +90 s is due again and logs the second, which makes two.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Duty Cycle"), 99));
    setNow(now() + 30);
    metaUnits.calculateAllOnMinute();
    setNow(now() + 60);
    metaUnits.calculateAllOnMinute();
    EXPECT_EQ(log.countPart(QStringLiteral("unit referenced in meta data unit meta Duty Cycle is linked to a unit that "
                                           "no longer exists")),
              2);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MetaUnitTest, ARepeatedDefinitionUpdatesNameAndValueOnly)
{
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Max Value"), 1));
    sent.clear();
    auto again = definition(500, QStringLiteral("Max Value"), 1, 1, 42);
    again->SetStringValue(QStringLiteral("Name"), QStringLiteral("Renamed"));
    // Kind, source and interval are unchanged, so nothing is computed. A computation would have
    // turned the 42 back into 1 and reported it.
    metaUnits.receivedQuenstarMetaUnit(again);
    EXPECT_EQ(meta(500)->name, QStringLiteral("Renamed"));
    EXPECT_EQ(meta(500)->value, 42);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MetaUnitTest, ANewIntervalComputesAtOnceThenFollowsTheNewSchedule)
{
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Max Value"), 1, 5));
    // Only the interval (5 to 3) and the value differ, and the new interval is enough to start a
    // computation. The first reported 1 stems from the definition before, measured against its -1.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Max Value"), 1, 3, 7));
    // Computed at once (1 differs from the host's 7) and sent.
    EXPECT_EQ(reportedValues(500), (std::vector<double>{1, 1}));
    // The host's value is taken first; the computation then replaces it.
    EXPECT_EQ(meta(500)->value, 1);
}

// `ticks` and `computed` are read in step and need the same length. Ticks are offsets from kNow,
// not from each other, but each one meets the state that the ticks before it left behind.
struct ScheduleCase {
    const char* label;
    qint64 interval;
    std::vector<double> ticks;  // seconds after kNow
    std::vector<bool> computed;
};

class MetaUnitScheduleTest : public MetaUnitTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(MetaUnitScheduleTest, TheMinuteTickComputesWhenTheIntervalHasPassed)
{
    // Computes at kNow, which is the time the first tick is measured from.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Max Value"), 1, GetParam().interval));
    for (size_t i = 0; i < GetParam().ticks.size(); ++i) {
        setNow(kNow + GetParam().ticks[i]);
        meta(500)->value = -5;  // any computation then reports
        sent.clear();
        metaUnits.calculateAllOnMinute();
        EXPECT_EQ(!sent.empty(), GetParam().computed[i]) << "tick " << i;
    }
}

// With an interval of two minutes, 61 s is too early and 121 s is due; counted from there, 181 s
// is too early and 241 s due. With the clock set back nothing is computed and the last time stays
// as it was, so +60 s is due again, one minute after kNow.
INSTANTIATE_TEST_SUITE_P(
    Schedule, MetaUnitScheduleTest,
    ::testing::Values(ScheduleCase{"everyTickAtZero", 0, {1, 2, 61}, {true, true, true}},
                      ScheduleCase{"twoMinutes", 2, {61, 121, 181, 241}, {false, true, false, true}},
                      // The seconds of the last computation are dropped: 59 s
                      // into the minute still counts from its start.
                      ScheduleCase{"fromTheMinuteStart", 1, {59, 60, 119}, {false, true, false}},
                      ScheduleCase{"clockSetBack", 1, {-600, -60, 60}, {false, false, true}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.label); });

TEST_F(MetaUnitTest, AHitCountFollowsEveryStoredValueAndKeepsItsSchedule)
{
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Hit Count"), 1, 1, 0));
    // Despite its name, this list also holds Hit Count meta units. It is the link by which a
    // stored value reaches them.
    ASSERT_EQ(source->dutyCycleLastCycleMetaUnits.size(), 1);
    const std::optional<double> scheduled = meta(500)->mLastCalculateTime;
    sent.clear();
    setNow(kNow + 10);
    source->AppendDatapoint(kNow + 5, 1, false);
    EXPECT_EQ(reportedValues(500), std::vector<double>{3});
    // A computation set off by a stored value must leave the scheduled time alone; otherwise a
    // busy source would keep pushing the minute schedule back.
    EXPECT_EQ(meta(500)->mLastCalculateTime, scheduled);
    // An off value does not change the count: nothing is sent.
    sent.clear();
    source->AppendDatapoint(kNow + 6, 0, false);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MetaUnitTest, TwoLastCycleMetaUnitsShareOneComputationPerStoredValue)
{
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Duty Cycle Of Last Cycle"), 1));
    metaUnits.receivedQuenstarMetaUnit(definition(501, QStringLiteral("Duty Cycle Of Last Cycle"), 1));
    sent.clear();
    source->AppendDatapoint(kNow + 5, 0, false);
    // Taken after the append, so that it includes the new off record, as the reported values must.
    const double expected = UnitStatistics::DutyCycleLastCycleOnly(*source);
    EXPECT_EQ(reportedValues(500), std::vector<double>{expected});
    EXPECT_EQ(reportedValues(501), std::vector<double>{expected});
    // The minute schedule computes nothing for this kind.
    sent.clear();
    // Ten minutes on, an interval of one minute is long overdue, so the silence comes from the
    // kind and not from the time.
    setNow(now() + 600);
    metaUnits.calculateAllOnMinute();
    EXPECT_TRUE(sent.empty());
}

TEST_F(MetaUnitTest, TheStartUpHooksGiveALastCycleMetaUnitItsSourcesDutyCycle)
{
    // No hook of the test's own: the one the store installs at start-up.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Duty Cycle Of Last Cycle"), 1));
    sent.clear();
    // The three newest records: off at -2000 s, on at -1000 s, off at +5 s.
    source->AppendDatapoint(kNow + 5, 0, false);
    // On from -1000 s to +5 s is 1005 s, out of a cycle of 2005 s from -2000 s: 50.12 percent,
    // reported with one decimal as 50.1.
    EXPECT_EQ(reportedValues(500), std::vector<double>{50.1});
}

TEST_F(MetaUnitTest, ADefinitionBeforeItsSourceExistsLinksOnTheNextOne)
{
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Hit Count"), 2, 1, 0));
    EXPECT_TRUE(sent.empty());
    auto later = makeUnit(QStringLiteral("Later"), 2, {{kNow - 100, 1}});
    later->loadFromFolder(catalogue.state().gDatabaseFolder);
    // The same definition word for word. A repeat normally computes nothing, but this meta unit
    // has no source yet, so it is linked now and computes: one on record gives 1, which differs
    // from the 0 sent along.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Hit Count"), 2, 1, 0));
    EXPECT_EQ(later->dutyCycleLastCycleMetaUnits.size(), 1);
    EXPECT_EQ(reportedValues(500), std::vector<double>{1});
}

TEST_F(MetaUnitTest, MovingToAnotherSourceOrDeletingLeavesTheOldList)
{
    makeUnit(QStringLiteral("Other"), 2);
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Hit Count"), 1));
    ASSERT_EQ(source->dutyCycleLastCycleMetaUnits.size(), 1);
    // Same meta unit id, other source. It has to leave the first unit's list as it joins the
    // second, or values stored in "Furnace" would still drive it.
    metaUnits.receivedQuenstarMetaUnit(definition(500, QStringLiteral("Hit Count"), 2));
    EXPECT_TRUE(source->dutyCycleLastCycleMetaUnits.isEmpty());
    EXPECT_EQ(catalogue.GetDatabaseByID(2)->dutyCycleLastCycleMetaUnits.size(), 1);

    metaUnits.unitDeletedByHost(500);
    EXPECT_EQ(meta(500), nullptr);
    EXPECT_TRUE(catalogue.GetDatabaseByID(2)->dutyCycleLastCycleMetaUnits.isEmpty());
    metaUnits.unitDeletedByHost(12345);  // not a meta unit: nothing
}

TEST_F(MetaUnitTest, MetaUnitsLeaveTheirSourceUnitsWhenTheirObjectGoes)
{
    {
        // Lives in its own block so that it is destroyed while the catalogue, the source unit and
        // the listener carry on.
        metadata shortLived(clock, catalogue);
        shortLived.receivedQuenstarMetaUnit(definition(600, QStringLiteral("Hit Count"), 1));
        shortLived.receivedQuenstarMetaUnit(definition(601, QStringLiteral("Duty Cycle Of Last Cycle"), 1));
        ASSERT_EQ(source->dutyCycleLastCycleMetaUnits.size(), 2);
    }
    // The source unit outlives them: its appends must not reach them.
    EXPECT_TRUE(source->dutyCycleLastCycleMetaUnits.isEmpty());
    sent.clear();
    source->AppendDatapoint(kNow + 5, 0, false);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MetaUnitTest, SetupAsNewDefinesTheUnitInTheHost)
{
    auto m = std::make_shared<cMetaDataUnit>(metaUnits);
    // The empty name asks for the default one, built from the source's name. The 1 is the source
    // unit's id and the 24 appears as hours in the description.
    m->setupAsNew(QString(), QStringLiteral("Runtime"), 1, 24, 5, 0);
    ASSERT_GT(m->uniqueID, 0);
    EXPECT_EQ(meta(m->uniqueID), m);
    EXPECT_EQ(m->name, QStringLiteral("unnamed meta data unit for \"Furnace\""));
    EXPECT_EQ(m->myXML->GetStringValue(QStringLiteral("Description")),
              QStringLiteral("VEMO Runtime for the last 24 hours of unit: Furnace"));
    EXPECT_EQ(m->myXML->GetStringValue(QStringLiteral("Suffix")), QStringLiteral(" seconds"));
    // The kind is not stored under DeviceType here; the report carries it in metaType.
    EXPECT_FALSE(m->myXML->ObjectExists(QStringLiteral("DeviceType")));
    EXPECT_FALSE(m->mLastCalculateTime.has_value());
    ASSERT_EQ(sent.size(), 1u);  // a new object computes without sending
    EXPECT_EQ(sent[0].kind, metadata::Report::Kind::Definition);
    ASSERT_TRUE(sent[0].definition);
    EXPECT_NE(sent[0].definition, m->myXML);  // a copy, as it was when reported
    EXPECT_EQ(sent[0].definition->Name, QStringLiteral("Unit"));
    EXPECT_EQ(sent[0].definition->GetStringValue(QStringLiteral("Description")),
              QStringLiteral("VEMO Runtime for the last 24 hours of unit: Furnace"));
    EXPECT_EQ(sent[0].unitID, m->uniqueID);
    EXPECT_EQ(sent[0].metaType, QStringLiteral("Runtime"));
    EXPECT_EQ(sent[0].linkedUnitName, QStringLiteral("Furnace"));

    // Unit 99 does not exist. Creating a meta unit on a missing source throws, whereas a
    // definition received from the host for such a source is logged and kept.
    EXPECT_THROW(std::make_shared<cMetaDataUnit>(metaUnits)->setupAsNew(QStringLiteral("x"), QStringLiteral("Runtime"),
                                                                        99, 1, 1, 0),
                 std::exception);
}

}  // namespace
