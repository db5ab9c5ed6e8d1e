// Remote queries end to end: a client's "Vemo"/"QSQr" through the fake host
// to a unit with records, and the "QSRq" reply (or none) that comes back.

#include "HostLinkTestSupport.h"

#include "store/UnitStatistics.h"
#include "store/cVemoQuery.h"

#include <QFile>

#include <limits>

namespace {

using namespace hostlinktest;

constexpr double kUnitID = 4242;

class RemoteQueries : public HostLinkTest {
protected:
    void SetUp() override
    {
        HostLinkTest::SetUp();
        host = std::make_unique<FakeHost>();
        host->answerUnitRequests = false;
        startLink(*host);
        ASSERT_TRUE(waitUntil([&] { return state() == QuenstarTargetModule::kReady; }));
        unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Furnace"), kUnitID);
        // Ten records a minute apart, ending 30 minutes ago; every other one
        // on, the newest of value 9 and the oldest of value -4.
        now = DateValue::Now().TotalSeconds();
        for (int i = 0; i < 10; ++i) {
            const double value = i == 9 ? 9 : i == 0 ? -4 : (i % 2);
            unit->AppendDatapoint(now - 1800 - 60 * (9 - i), value, false);
        }
    }
    void TearDown() override
    {
        host.reset();
        unit.reset();
        HostLinkTest::TearDown();
    }

    // The reply to a request, or null when none came.
    std::shared_ptr<cTargetCommand> ask(const CXMLRef& request, double target = kUnitID, int waitMs = 2000)
    {
        const quint32 id = host->SendQuery(target, request);
        std::shared_ptr<cTargetCommand> reply;
        waitUntil(
            [&] {
                for (const auto& p : host->received)
                    if (p->Command == QStringLiteral("QSRq") && p->PacketID == id)
                        reply = p;
                return reply != nullptr;
            },
            waitMs);
        return reply;
    }

    static CXMLRef request(std::initializer_list<std::pair<const char*, QString>> keys)
    {
        auto doc = std::make_shared<CXML>();
        for (const auto& [k, v] : keys)
            doc->SetStringValue(QLatin1String(k), v);
        return doc;
    }

    std::unique_ptr<FakeHost> host;
    IndexSupport::UnitRef unit;
    double now = 0;
};

TEST_F(RemoteQueries, StatisticsReplyWithTheirPayloadTypes)
{
    const struct {
        const char* type;
        const char* hours;
        const char* dataType;
        double expected;
    } cases[] = {
        // One hour reaches back over all ten records: a window read as one
        // minute would hold none of them.
        {"count", "1", "Doub", 5},  // records 1, 3, 5, 7, 9 are on
        {"MAX", "1", "Doub", 9},
        {"min", "1", "Doub", -4},
        {"count", "0", "Doub", 0},
    };
    for (const auto& c : cases) {
        const auto reply =
            ask(request({{"type", QLatin1String(c.type)}, {"hours", QLatin1String(c.hours)}, {"tag", "17"}}));
        ASSERT_TRUE(reply) << c.type;
        EXPECT_EQ(reply->DataType, QLatin1String(c.dataType)) << c.type;
        EXPECT_EQ(std::get<double>(reply->GetData()), c.expected) << c.type << " hours " << c.hours;
        ASSERT_TRUE(reply->keyedData);
        EXPECT_EQ(reply->keyedData->GetDoubleValue(QStringLiteral("tag")), 17);
        EXPECT_EQ(reply->keyedData->GetStringValue(QStringLiteral("type")), QLatin1String(c.type));
        EXPECT_EQ(reply->TargetClassID, 77);  // back to the client
    }
    const auto max = ask(request({{"type", "max"}, {"hours", "1"}}));
    EXPECT_EQ(max->keyedData->GetDoubleValue(QStringLiteral("when")), now - 1800);
}

TEST_F(RemoteQueries, RuntimeIsAFourByteIntegerAndCountAnEightByteDouble)
{
    const auto runtime = ask(request({{"type", "runtime"}, {"hours", "2"}}));
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->DataType, QStringLiteral("Inte"));
    EXPECT_EQ(runtime->TheData->Size(), 4);
    // On from the newest record (value 9) to now, plus four one-minute runs.
    EXPECT_NEAR(std::get<qint32>(runtime->GetData()), 1800 + 4 * 60, 5);
    const auto count = ask(request({{"type", "count"}}));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->TheData->Size(), 8);
}

TEST_F(RemoteQueries, RecentRecordsComeBackAsAQueryResult)
{
    // Without "type" the request is a query; "recent" wins over dates.
    const auto reply = ask(request({{"recent", "5"}, {"offset", "128"}, {"startDate", "1/1/2000 0:00:00"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->keyedData->GetStringValue(QStringLiteral("type")), QStringLiteral("query"));
    EXPECT_EQ(reply->DataType, QStringLiteral("bnry"));
    cVemoQuery result;
    result.LoadFromMemoryBlock(*reply->TheData);
    ASSERT_EQ(result.dateCache.size(), 5u);
    // Records 4 to 8 of the file: the five that end at byte 128.
    EXPECT_EQ(result.dateCache.front(), now - 1800 - 6 * 60);
    EXPECT_EQ(result.dateCache.back(), now - 1800 - 2 * 60);
    EXPECT_EQ(result.valueCache.back(), 1);
}

// Bytes cut off the unit's data file (or added to it) by another program
// while the unit is open: the host's "recent" query gets whole records only.
TEST_F(RemoteQueries, RecentRecordsOfAFileChangedByAnotherProgramAreWholeRecords)
{
    const QString path = unit->MyDataFolderitem->NativePath();
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_EQ(before.size(), 160);
    const struct {
        qint64 change;
        int whole;
    } cases[] = {{7, 10}, {-5, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.change < 0 ? before.left(before.size() + c.change)
                                    : before + QByteArray(int(c.change), '\x41'));
        }
        const auto reply = ask(request({{"recent", "5"}}));
        ASSERT_TRUE(reply);
        cVemoQuery result;
        result.LoadFromMemoryBlock(*reply->TheData);
        ASSERT_EQ(result.dateCache.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            const int record = c.whole - 5 + i;
            EXPECT_EQ(result.dateCache[size_t(i)], now - 1800 - 60 * (9 - record)) << i;
            EXPECT_EQ(result.valueCache[size_t(i)], record == 9 ? 9 : record == 0 ? -4 : (record % 2)) << i;
        }
    }
    EXPECT_TRUE(log.containsPart(QStringLiteral("not a whole number of records")));
}

TEST_F(RemoteQueries, DateRangeQueryAndInfo)
{
    const DateValue from(now - 1800 - 120), to(now - 1800);
    const auto reply = ask(request({{"type", "Query"}}));  // no dates: refused
    EXPECT_FALSE(reply);
    EXPECT_TRUE(log.containsPart(QStringLiteral("a valid start and end date were not included in the query request")));

    auto ranged = std::make_shared<CXML>();
    ranged->SetDate(QStringLiteral("startDate"), from);
    ranged->SetDate(QStringLiteral("endDate"), to);
    const auto r = ask(ranged);
    ASSERT_TRUE(r);
    cVemoQuery result;
    result.LoadFromMemoryBlock(*r->TheData);
    EXPECT_EQ(result.dateCache.size(), 3u);

    const auto info = ask(request({{"type", "info"}}));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->DataType.trimmed().isEmpty());
    EXPECT_EQ(info->keyedData->GetIntegerValue(QStringLiteral("count"), -1), 10);

    // A unit without records has no dates to report (not 1904).
    catalogue.MakeNewDatabaseWithName(QStringLiteral("Attic"), kUnitID + 1);
    const auto empty = ask(request({{"type", "info"}}), kUnitID + 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->keyedData->GetIntegerValue(QStringLiteral("count"), -1), 0);
    EXPECT_FALSE(empty->keyedData->ObjectExists(QStringLiteral("first")));
    EXPECT_FALSE(empty->keyedData->ObjectExists(QStringLiteral("last")));
}

// A negative window holds no record and a negative count asks for none:
// the answers stand on the last value (9, on), as scripts and clients expect.
// A window too long to compute is still refused.
TEST_F(RemoteQueries, NegativeWindowsAndCountsGetHarmlessAnswers)
{
    const struct {
        const char* type;
        double expected;
    } cases[] = {{"duty", 100}, {"count", 0}, {"average", 9}, {"min", 9}, {"max", 9}};
    for (const auto& c : cases) {
        const auto reply = ask(request({{"type", QLatin1String(c.type)}, {"hours", "-2"}}));
        ASSERT_TRUE(reply) << c.type;
        EXPECT_EQ(std::get<double>(reply->GetData()), c.expected) << c.type;
    }
    const auto min = ask(request({{"type", "min"}, {"hours", "-2"}}));
    ASSERT_TRUE(min);
    EXPECT_EQ(min->keyedData->GetDoubleValue(QStringLiteral("when")), now - 1800);

    const auto recent = ask(request({{"recent", "-3"}}));
    ASSERT_TRUE(recent);
    cVemoQuery result;
    result.LoadFromMemoryBlock(*recent->TheData);
    EXPECT_TRUE(result.dateCache.empty());
    EXPECT_FALSE(result.queryStartDate.has_value());

    EXPECT_FALSE(ask(request({{"type", "duty"}, {"hours", "-999999999999"}}), kUnitID, 300));
}

TEST_F(RemoteQueries, FailedRequestsAreLoggedAndGetNoReply)
{
    const struct {
        const char* what;
        CXMLRef request;
        double target;
        const char* line;
    } cases[] = {
        {"unknown unit", request({{"type", "max"}}), 1, "unit requested in run query command cannot be found"},
        {"no keyed data", nullptr, kUnitID, "there is no keyed data in the query request so it cannot be run"},
        {"unknown type", request({{"type", "median"}}), kUnitID, "unknown query type specified (median)"},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_FALSE(ask(c.request, c.target, 300)) << c.what;
        EXPECT_TRUE(log.containsPart(QLatin1String(c.line))) << c.what;
    }
}

TEST(RemoteQueryWindow, HoursAreConvertedToMinutesWithoutWrapping)
{
    EXPECT_EQ(QSSupport::QueryWindowMinutes(24), 1440);
    EXPECT_EQ(QSSupport::QueryWindowMinutes(0), 0);
    EXPECT_LT(QSSupport::QueryWindowMinutes(-1), 0);
    EXPECT_GT(QSSupport::QueryWindowMinutes(std::numeric_limits<qint64>::max()), UnitStatistics::kMaxWindowMinutes);
    EXPECT_LT(QSSupport::QueryWindowMinutes(std::numeric_limits<qint64>::min()), -UnitStatistics::kMaxWindowMinutes);
}

}  // namespace
