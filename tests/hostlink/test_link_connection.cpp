// The link against a fake host on loopback: greeting and both handshakes,
// the remote log, values arriving into the store, keep-alive, and the
// faults: silence, drops, refusals, broken framing, failing packets, quit.

#include "HostLinkTestSupport.h"

#include "core/App.h"
#include "core/ProgramVersion.h"
#include "hostlink/RawTargetCommand.h"
#include "platform/Baton.h"
#include "platform/cThread.h"

#include <algorithm>

#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

namespace {

using namespace hostlinktest;

const QString kSysm = QStringLiteral("Sysm");

class LinkConnection : public HostLinkTest {
protected:
    bool waitReady()
    {
        return waitUntil([&] { return state() == QuenstarTargetModule::kReady; });
    }
};

TEST_F(LinkConnection, ReadyHandshakeGreetsThenSendsIdentityAndUnitRequest)
{
    FakeHost host(FakeHost::Handshake::Ready);
    startLink(host);
    EXPECT_EQ(state(), QuenstarTargetModule::kConnecting);
    ASSERT_TRUE(waitReady());
    ASSERT_TRUE(waitUntil([&] { return host.Count(kSysm, QStringLiteral("RULs")) == 1; }));
    EXPECT_EQ(host.greeting, QByteArray("targeting:999\r"));
    ASSERT_GE(host.received.size(), 2u);
    EXPECT_EQ(host.received[0]->Command, QStringLiteral("Rsys"));
    EXPECT_EQ(host.received[1]->Command, QStringLiteral("RULs"));

    const CXMLRef identity = std::get<CXMLRef>(host.received[0]->GetData());
    EXPECT_EQ(identity->GetStringValue(QStringLiteral("Name")), QStringLiteral("Vemo"));
    // The minor number of the version the build was made with.
    EXPECT_EQ(identity->GetStringValue(QStringLiteral("Version")),
              QString::fromLatin1(ProgramVersion::kText).split(QLatin1Char('.')).value(1));
    const double id = identity->GetDoubleValue(QStringLiteral("UniqueID"));
    EXPECT_NE(id, 0);
    // The new id was kept in the preferences and saved with them.
    EXPECT_EQ(programState.PrefRoot->GetDoubleValue(QStringLiteral("UniqueID")), id);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Preferences"))));

    // A second start carries the same identity.
    link.QuenStartTarget();
    ASSERT_TRUE(waitUntil([&] { return host.Count(kSysm, QStringLiteral("Rsys")) == 2; }));
    EXPECT_EQ(std::get<CXMLRef>(host.Last(kSysm, QStringLiteral("Rsys"))->GetData())
                  ->GetDoubleValue(QStringLiteral("UniqueID")),
              id);
    EXPECT_EQ(host.Connections(), 2);
}

TEST_F(LinkConnection, PasswordHandshakeReplaysHeldLinesInOrderWithOrdinaryColour)
{
    FakeHost host(FakeHost::Handshake::Password);
    host.password = QStringLiteral("secret");
    link.QuenstarXML = std::make_shared<CXML>();
    link.QuenstarXML->SetStringValue(QStringLiteral("QuenstarPassword"), QStringLiteral("secret"));

    Globals::WriteLog(QStringLiteral("early error"), Globals::kError);
    startLink(host);
    ASSERT_TRUE(waitReady());
    ASSERT_TRUE(waitUntil([&] { return host.LogLines().size() >= 4; }));

    const auto spas = host.Last(kSysm, QStringLiteral("Spas"));
    ASSERT_TRUE(spas);
    EXPECT_EQ(std::get<QString>(spas->GetData()), QStringLiteral("secret"));
    EXPECT_EQ(spas->TargetNameForm, QStringLiteral("ID  "));

    EXPECT_EQ(
        host.LogLines(),
        (QStringList{QStringLiteral("kwBlearly error"), QStringLiteral("kwBlsending authentication"),
                     QStringLiteral("kwBlsending authentication..."), QStringLiteral("kwBlpassword OK sending data")}));
    EXPECT_TRUE(Globals::gLog.startupLogInfo.isEmpty());
    // The replay follows the identity and the unit-list request.
    int firstLog = -1, rul = -1;
    for (int i = 0; i < int(host.received.size()); ++i) {
        if (host.received[i]->Command == QStringLiteral("WLog") && firstLog < 0)
            firstLog = i;
        if (host.received[i]->Command == QStringLiteral("RULs"))
            rul = i;
    }
    EXPECT_LT(rul, firstLog);
}

TEST_F(LinkConnection, WrongPasswordLeavesTheLinkAuthenticatingAndLinesHeld)
{
    FakeHost host(FakeHost::Handshake::Password);
    host.password = QStringLiteral("secret");  // the program has none
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return host.Count(kSysm, QStringLiteral("Spas")) == 1; }));
    EXPECT_EQ(std::get<QString>(host.Last(kSysm, QStringLiteral("Spas"))->GetData()), QString());
    EXPECT_EQ(state(), QuenstarTargetModule::kAuthenticating);
    Globals::WriteLog(QStringLiteral("not yet"), Globals::kOrdinary);
    EXPECT_TRUE(Globals::gLog.startupLogInfo.contains(QStringLiteral("not yet")));
    EXPECT_EQ(host.Count(kSysm, QStringLiteral("WLog")), 0);
}

TEST_F(LinkConnection, LogLineWhileReadyIsOneWLogPacketColourThenText)
{
    FakeHost host;
    startLink(host);
    ASSERT_TRUE(waitReady());
    Globals::WriteLog(QStringLiteral("disk full"), Globals::kError);
    ASSERT_TRUE(waitUntil([&] { return host.LogLines().contains(QStringLiteral("kwRddisk full")); }));
    EXPECT_EQ(host.Last(kSysm, QStringLiteral("WLog"))->DataType, QStringLiteral("Stng"));
}

TEST_F(LinkConnection, UnitListValuesAreStored)
{
    FakeHost host;
    host.units = {{101, QStringLiteral("Porch Light"), 1.0, QStringLiteral("3/4/2024 10:00:00")},
                  {102, QStringLiteral("Hall Motion"), 0.0, QStringLiteral("3/4/2024 10:05:00")}};
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    for (double id : {101.0, 102.0}) {
        const auto unit = catalogue.GetDatabaseByID(id);
        ASSERT_TRUE(unit) << id;
        EXPECT_EQ(unit->RecordCount, 1u);
        EXPECT_TRUE(unit->isInQuenstar);
    }
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->LastRecordDate->TotalSeconds(),
              DateValue(2024, 3, 4, 10, 0, 0).TotalSeconds());
    EXPECT_FALSE(link.InitialLoading);
    EXPECT_TRUE(log.containsPart(QStringLiteral("Ready...")));

    // A later change of one unit arrives on its own.
    host.SendUnitList({{101, QStringLiteral("Porch Light"), 0.0, QStringLiteral("3/4/2024 11:00:00")}});
    ASSERT_TRUE(waitUntil([&] { return catalogue.GetDatabaseByID(101)->RecordCount == 2; }));
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->CurrentValue(), 0.0);
}

namespace {

struct ClockCase {
    const char* name;
    int units;
    // The lists sent after the first, each at a date with the value it gives.
    std::vector<std::pair<QString, double>> lists;
    quint32 stored;  // records each unit holds afterwards
    QString told;    // how the first refusal begins
};

std::vector<std::pair<QString, double>> clockLists(int count, const QString& dayAndTime, double firstValue)
{
    std::vector<std::pair<QString, double>> out;
    for (int s = 0; s < count; ++s)
        out.emplace_back(dayAndTime.arg(s, 2, 10, QLatin1Char('0')), firstValue + s);
    return out;
}

const QString kToldAfterAnHourBack =
    QStringLiteral("Sensor 0: refusing the value 100 dated 2024-03-04 09:00:00, earlier than the "
                   "unit's last record, dated 2024-03-04 10:00:00");
const ClockCase kClockCases[] = {
    {"an_hour_back_10_units", 10, clockLists(3, QStringLiteral("3/4/2024 09:00:%1"), 100), 1, kToldAfterAnHourBack},
    {"an_hour_back_1000_units", 1000, clockLists(3, QStringLiteral("3/4/2024 09:00:%1"), 100), 1, kToldAfterAnHourBack},
    {"a_day_ahead_then_right_10_units", 10,
     [] {
         auto both = clockLists(8, QStringLiteral("3/5/2024 10:00:%1"), 1);
         for (const auto& list : clockLists(23, QStringLiteral("3/4/2024 10:01:%1"), 100))
             both.push_back(list);
         return both;
     }(),
     9,
     QStringLiteral("Sensor 0: refusing the value 100 dated 2024-03-04 10:01:00, earlier than the unit's last "
                    "record, dated 2024-03-05 10:00:07")},
};

class ClockPutBack : public LinkConnection, public ::testing::WithParamInterface<ClockCase> {};

}  // namespace

// A clock put back: the host's put back an hour, or run a day ahead for 8 s
// and put right, which leaves every unit a record dated a day ahead. Every
// unit refuses the values after it until their dates pass its last
// record's. The home is told once, at the first refusal, naming its unit
// and both dates; every other refusal, of any unit, is only counted, so the
// lines do not grow with the units. (It was a line in full for each unit:
// 10 lines for 10 units, 1,000 for 1,000, and as many count lines a minute
// later.)

TEST_P(ClockPutBack, IsToldOnceForTheWholeHome)
{
    const ClockCase& c = GetParam();
    const auto list = [&](const QString& when, double value) {
        QList<FakeHost::Unit> out;
        for (int i = 0; i < c.units; ++i)
            out.append({301.0 + i, QStringLiteral("Sensor %1").arg(i), value, when});
        return out;
    };
    FakeHost host;
    host.units = list(QStringLiteral("3/4/2024 10:00:00"), 0);
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }, 30000));
    for (const auto& [when, value] : c.lists)
        host.SendUnitList(list(when, value));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto last = catalogue.GetDatabaseByID(301.0 + c.units - 1);
            return last && last->unitXML &&
                   last->unitXML->GetDoubleValue(QStringLiteral("Value")) == c.lists.back().second;
        },
        30000));
    spinEventLoop(100);
    QStringList lines;
    for (const QString& line : host.LogLines())
        if (line.contains(QStringLiteral(": refusing the value")) || line.contains(QStringLiteral("refused since")))
            lines.append(line);
    ASSERT_EQ(lines.size(), 1) << lines.size()
                               << " lines, the first: " << lines.mid(0, 3).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(c.told)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("further refusals, of this unit or any other, are counted")));
    for (const int i : {0, c.units - 1})
        EXPECT_EQ(catalogue.GetDatabaseByID(301.0 + i)->RecordCount, c.stored) << "nothing refused is stored";
}

INSTANTIATE_TEST_SUITE_P(Homes, ClockPutBack, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Units that carry a value but no "LastActivity" give no date to store the
// value at: nothing is stored for them, list after list, and the link
// stays up on its one connection. A later list with dates stores as usual.
TEST_F(LinkConnection, UnitsWithAValueButNoActivityStoreNothingAndTheLinkStaysUp)
{
    FakeHost host;
    host.units = {{101, QStringLiteral("Porch Light"), 1.0, QStringLiteral("3/4/2024 10:00:00")}};
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady && catalogue.GetDatabaseByID(101); }));
    const CXMLRef kept = catalogue.GetDatabaseByID(101)->unitXML;

    const QList<FakeHost::Unit> undated = {{101, QStringLiteral("Porch Light"), 0.0, QString()},
                                           {102, QStringLiteral("Hall Motion"), 1.0, QString()},
                                           {103, QStringLiteral("Garage Door"), 1.0, QString()}};
    const qint64 packetsBefore = link.QuenstarSocket->InCount;
    for (int i = 0; i < 5; ++i)
        host.SendUnitList(undated);
    ASSERT_TRUE(waitUntil([&] { return link.QuenstarSocket && link.QuenstarSocket->InCount == packetsBefore + 5; }));
    // Longer than a reconnection takes: a dropped link would be back by now.
    spinEventLoop(3 * link.timings.reconnectMs);
    EXPECT_EQ(host.Connections(), 1);
    EXPECT_FALSE(link.ReconnectPending());
    EXPECT_EQ(state(), QuenstarTargetModule::kReady);
    EXPECT_TRUE(link.QuenstarSocket->IsConnected());
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->RecordCount, 1u);
    EXPECT_EQ(catalogue.GetDatabaseByID(101)->unitXML, kept);
    for (double id : {102.0, 103.0}) {
        const auto unit = catalogue.GetDatabaseByID(id);
        ASSERT_TRUE(unit) << id;
        EXPECT_TRUE(unit->isInQuenstar) << id;
        EXPECT_EQ(unit->RecordCount, 0u) << id;
        EXPECT_FALSE(unit->unitXML) << id;
    }

    host.SendUnitList({{102, QStringLiteral("Hall Motion"), 1.0, QStringLiteral("3/4/2024 11:00:00")}});
    ASSERT_TRUE(waitUntil([&] { return catalogue.GetDatabaseByID(102)->RecordCount == 1; }));
    EXPECT_EQ(host.Connections(), 1);
}

// The same with a host whose only unit lists are undated: one sent before
// the handshake, "RULs" left unanswered, and more lists once the link is
// ready, some of them long enough to be applied in turns. Nothing is
// stored, the link is marked ready by the first list, and it stays up on
// its one connection.
TEST_F(LinkConnection, OnlyUndatedUnitListsStoreNothingAndTheLinkStaysUp)
{
    struct Case {
        const char* name;
        int units;
        QString targetName;
        // Each case has units of its own: those of a stopped link stay
        // marked present.
        double firstID;
    };
    for (const Case& c : {Case{"three units", 3, {}, 500}, Case{"a list applied in turns", 2500, {}, 1000},
                          Case{"units of another program", 3, QStringLiteral("Other"), 4000}}) {
        SCOPED_TRACE(c.name);
        FakeHost host(FakeHost::Handshake::Silent);
        host.answerUnitRequests = false;
        QList<FakeHost::Unit> undated;
        for (int i = 0; i < c.units; ++i)
            undated.append({c.firstID + i, QStringLiteral("Unit %1").arg(c.firstID + i), double(i % 2), QString(),
                            std::nullopt, c.targetName});
        startLink(host);
        ASSERT_TRUE(waitUntil([&] { return host.Connected() && !host.greeting.isEmpty(); }));
        host.SendUnitList(undated);
        ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
        host.SendSystem(QStringLiteral("Asys"));
        ASSERT_TRUE(waitReady());
        for (int i = 0; i < 4; ++i)
            host.SendUnitList(undated);
        ASSERT_TRUE(waitUntil([&] { return link.QuenstarSocket && link.QuenstarSocket->InCount == 6; }, 20000));
        // Longer than a reconnection takes: a dropped link would be back by now.
        spinEventLoop(3 * link.timings.reconnectMs);
        EXPECT_EQ(host.Connections(), 1);
        EXPECT_FALSE(link.ReconnectPending());
        EXPECT_EQ(state(), QuenstarTargetModule::kReady);
        ASSERT_TRUE(link.QuenstarSocket);
        EXPECT_TRUE(link.QuenstarSocket->IsConnected());
        EXPECT_EQ(host.Count(kSysm, QStringLiteral("RULs")), 1);
        for (const FakeHost::Unit& u : undated) {
            const auto unit = catalogue.GetDatabaseByID(u.id);
            ASSERT_TRUE(unit) << u.id;
            EXPECT_TRUE(unit->isInQuenstar) << u.id;
            EXPECT_EQ(unit->RecordCount, 0u) << u.id;
            EXPECT_FALSE(unit->unitXML) << u.id;
        }
        link.QuenStopTarget();
        spinEventLoop(20);
    }
}

TEST_F(LinkConnection, OnePingFollowsSilenceAndNoMoreUntilDataArrive)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());
    ASSERT_TRUE(waitUntil([&] { return host.Count(kSysm, QStringLiteral("Ping")) == 1; }, 10000));
    spinEventLoop(3 * link.timings.pingMs);
    EXPECT_EQ(host.Count(kSysm, QStringLiteral("Ping")), 1);
    // Data re-arm the ping.
    host.SendSystem(QStringLiteral("Ping"));
    ASSERT_TRUE(waitUntil([&] { return host.Count(kSysm, QStringLiteral("Ping")) == 2; }, 10000));
}

TEST_F(LinkConnection, DroppedConnectionMarksUnitsAbsentAndReconnects)
{
    FakeHost host;
    host.units = {{7, QStringLiteral("Lamp"), 1.0, QStringLiteral("3/4/2024 10:00:00")}};
    int redraws = 0;
    QObject listener;
    QObject::connect(&catalogue.events(), &UnitEvents::unitListRedraw, &listener, [&] { ++redraws; });
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    const auto lamp = catalogue.GetDatabaseByID(7);
    ASSERT_TRUE(lamp->isInQuenstar);
    const int redrawsBefore = redraws;

    host.Drop();
    ASSERT_TRUE(waitUntil([&] { return !lamp->isInQuenstar; }));
    EXPECT_GT(redraws, redrawsBefore);
    // The ready state outlives the error until the link starts again.
    EXPECT_EQ(state(), QuenstarTargetModule::kReady);
    EXPECT_TRUE(link.ReconnectPending());

    ASSERT_TRUE(waitUntil([&] { return host.Connections() == 2 && lamp->isInQuenstar; }));
    EXPECT_EQ(state(), QuenstarTargetModule::kReady);
}

TEST_F(LinkConnection, RefusedConnectionIsRetriedUntilTheHostListens)
{
    FakeHost host;
    host.StopListening();
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ReconnectPending(); }));
    EXPECT_EQ(state(), QuenstarTargetModule::kConnecting);
    spinEventLoop(2 * link.timings.reconnectMs);
    EXPECT_EQ(host.Connections(), 0);
    ASSERT_TRUE(host.Listen());
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(host.Connections(), 1);
}

TEST_F(LinkConnection, BadLengthAfterAGoodPacketHandlesItThenClosesAndReconnects)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());

    cTargetCommand list;
    list.TargetClassType = kSysm;
    list.Command = QStringLiteral("SULs");
    list.SetDataFromPlist(
        FakeHost::UnitListDocument({{9, QStringLiteral("Fan"), 1.0, QStringLiteral("1/2/2024 3:04:05")}}));
    QByteArray broken(5, 'T');
    broken.replace(1, 4, QByteArray(4, '\0'));
    host.SendRaw(list.MakeRawCommandString() + broken + QByteArray(60, 'x'));

    ASSERT_TRUE(waitUntil([&] { return log.containsPart(QStringLiteral("bad Quenstar target packet length of 0")); }));
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("bad Quenstar target packet length of 0 clearing buffer of suspect data.")));
    ASSERT_TRUE(catalogue.GetDatabaseByID(9));
    EXPECT_EQ(catalogue.GetDatabaseByID(9)->RecordCount, 1u);
    EXPECT_EQ(link.QuenstarSocket->buffer.BufferedBytes(), 0);
    // The link does not stay dead.
    ASSERT_TRUE(waitUntil([&] { return host.Connections() == 2; }));
    ASSERT_TRUE(waitReady());
}

// The length field is a signed number on the wire, and the line gives it
// as such: a field of all ones is -1, not 4294967295.
TEST_F(LinkConnection, BadLengthLineGivesTheFieldAsASignedNumber)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());
    struct Case {
        quint32 field;
        QString shown;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, QStringLiteral("-1")},
        {0x80000000u, QStringLiteral("-2147483648")},
        // Too short and too long stay refused as before.
        {quint32(RawTargetCommand::kFixedPartLength - 1), QString::number(RawTargetCommand::kFixedPartLength - 1)},
        {RawTargetCommand::kMaxPacketLength + 1, QString::number(RawTargetCommand::kMaxPacketLength + 1)},
    };
    int connections = host.Connections();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QByteArray prefix(5, 'T');
        qToLittleEndian(c.field, prefix.data() + 1);
        host.SendRaw(prefix + QByteArray(40, 'x'));
        const QString line = QStringLiteral("bad Quenstar target packet length of ") + c.shown +
                             QStringLiteral(" clearing buffer of suspect data.");
        ASSERT_TRUE(waitUntil([&] { return log.containsPart(line); }));
        ASSERT_TRUE(waitUntil([&] { return host.Connections() == connections + 1; }));
        ASSERT_TRUE(waitReady());
        connections = host.Connections();
    }
    EXPECT_FALSE(log.containsPart(QStringLiteral("length of 4294967295")));
}

TEST_F(LinkConnection, FailingPacketsDoNotHoldBackThePacketsBehindThem)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());

    // A unit list whose payload is no document (its handler raises), then
    // one whose compressed payload does not inflate, then one declaring
    // more plain bytes than a packet may hold, then a good one, all in one
    // write.
    cTargetCommand bad;
    bad.TargetClassType = kSysm;
    bad.Command = QStringLiteral("SULs");
    bad.SetDataFromString(QStringLiteral("not a unit list"));
    cTargetCommand undecodable;
    undecodable.TargetClassType = kSysm;
    undecodable.Command = QStringLiteral("SULs");
    undecodable.DataType = QStringLiteral("plst");
    undecodable.RawPacketFlags = 2;
    undecodable.TheData = std::make_shared<MemoryBlock>(QByteArray("\x10\x00\x00\x00garbage", 11));
    cTargetCommand oversized = undecodable;
    QByteArray declared(4, '\0');
    qToLittleEndian(quint32(256u << 20), declared.data());
    oversized.TheData = std::make_shared<MemoryBlock>(declared + QByteArray("\x78\x9c", 2));
    cTargetCommand good;
    good.TargetClassType = kSysm;
    good.Command = QStringLiteral("SULs");
    good.SetDataFromPlist(
        FakeHost::UnitListDocument({{11, QStringLiteral("Heater"), 3.0, QStringLiteral("1/2/2024 3:04:05")}}));
    const int before = int(link.QuenstarSocket->InCount);
    host.SendRaw(bad.MakeRawCommandString() + undecodable.MakeRawCommandString() + oversized.MakeRawCommandString() +
                 good.MakeRawCommandString());

    ASSERT_TRUE(waitUntil([&] { return catalogue.GetDatabaseByID(11) != nullptr; }));
    EXPECT_TRUE(log.containsPart(QStringLiteral("HandleIncomingCommand Sysm/SULs")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("could not be decoded")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("declares 268435456 plain bytes, above the limit of 67108864")));
    EXPECT_EQ(link.QuenstarSocket->InCount, before + 1);
    EXPECT_TRUE(link.QuenstarSocket->IsConnected());
}

// A unit list of more empty children than a packet's document may hold is
// refused in one line when its handler decodes it: nothing of it is
// applied, no stack is logged, and the packets behind it are handled.
TEST_F(LinkConnection, ElementBombIsRefusedInOneLineAndTheLinkGoesOn)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());

    const QByteArray bomb = UnitListPacket(EmptyChildren(RawTargetCommand::kMaxDocumentElements + 1));
    cTargetCommand good;
    good.TargetClassType = kSysm;
    good.Command = QStringLiteral("SULs");
    good.SetDataFromPlist(
        FakeHost::UnitListDocument({{11, QStringLiteral("Heater"), 3.0, QStringLiteral("1/2/2024 3:04:05")}}));
    log.clear();
    host.SendRaw(bomb + good.MakeRawCommandString());

    ASSERT_TRUE(waitUntil([&] { return catalogue.GetDatabaseByID(11) != nullptr; }, 30000));
    EXPECT_EQ(catalogue.GetDatabaseCount(), 1);
    EXPECT_EQ(log.countPart(QStringLiteral("refused a Quenstar target packet Sysm/SULs: the keyed document of packet "
                                           "SULs holds more than 500000 elements")),
              1);
    // That line and the good list's "Ready...", nothing else.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(link.QuenstarSocket->IsConnected());
}

// A host that stops reading is dropped once what waits to be written passes
// the bound, instead of the program holding everything it sends; the link
// then comes back as after any lost connection.
TEST_F(LinkConnection, AHostThatStopsReadingIsDroppedAtTheOutgoingBound)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());
    link.limits.maxOutgoingBytes = 1 << 20;
    host.StopReading();

    // Incompressible, so that each packet is as large on the wire.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    cTargetCommand picture = hostPacket(QStringLiteral("Grph"), QStringLiteral("SGph"));
    picture.SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(noise));
    const quint64 generation = link.QuenstarSocket->Generation;
    int sent = 0;
    // The kernel's buffers take some megabytes first; 100 MB is far more.
    for (; sent < 400 && link.QuenstarSocket && link.QuenstarSocket->IsConnected(); ++sent) {
        link.QSSendCommand(picture);
        spinEventLoop(1);
    }
    EXPECT_LT(sent, 400);
    EXPECT_EQ(log.countPart(QStringLiteral("the Quenstar host reads nothing: ")), 1);
    EXPECT_TRUE(link.ReconnectPending());
    ASSERT_TRUE(waitUntil([&] { return host.Connections() == 2; }));
    ASSERT_TRUE(waitReady());
    EXPECT_NE(link.QuenstarSocket->Generation, generation);
}

TEST_F(LinkConnection, StopDuringAPendingReconnectConnectsNoMore)
{
    FakeHost host;
    host.StopListening();
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ReconnectPending(); }));
    link.QuenStopTarget();
    EXPECT_FALSE(link.ReconnectPending());
    host.Listen();
    spinEventLoop(3 * link.timings.reconnectMs);
    EXPECT_EQ(host.Connections(), 0);
    EXPECT_FALSE(link.QuenstarSocket);
}

TEST_F(LinkConnection, QuitSendsTheLastLineThenStopsTheLinkForGood)
{
    FakeHost host;
    host.answerUnitRequests = false;
    const auto part = HostLinkStartup::Install(link);
    App::Parts parts;
    parts.hostLink = part.get();
    App app(parts, programState);
    app.parts.hostLink->start();
    link.QuenStopTarget();
    startLink(host);
    ASSERT_TRUE(waitReady());

    app.Event_Close();
    EXPECT_FALSE(link.QuenstarSocket);
    ASSERT_TRUE(waitUntil([&] { return host.LogLines().contains(QStringLiteral("kwBlShutting Down...")); }));
    ASSERT_TRUE(waitUntil([&] { return !host.Connected(); }));
    spinEventLoop(3 * link.timings.reconnectMs);
    EXPECT_EQ(host.Connections(), 1);
}

TEST_F(LinkConnection, MetaUnitPacketsGoOutThroughTheLink)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());
    metadata::Report value;
    value.kind = metadata::Report::Kind::Value;
    value.unitID = 31;
    value.value = 12.5;
    catalogue.events().RaiseMetaUnitReport(value);
    metadata::Report definition;
    definition.kind = metadata::Report::Kind::Definition;
    definition.unitID = 32;
    definition.definition = std::make_shared<CXML>();
    definition.definition->Name = QStringLiteral("Unit");
    definition.definition->SetStringValue(QStringLiteral("DeviceType"), QStringLiteral("Hit Count"));
    definition.metaType = QStringLiteral("Hit Count");
    definition.linkedUnitName = QStringLiteral("Door");
    catalogue.events().RaiseMetaUnitReport(definition);

    ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Unit"), QStringLiteral("NoOp")) == 1; }));
    const auto sent = host.Last(QStringLiteral("Unit"), QStringLiteral("UCsv"));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->TargetClassID, 31);
    EXPECT_EQ(std::get<double>(sent->GetData()), 12.5);
    // The definition travels as a unit list of one entry, then its
    // properties as keyed data of the meta unit.
    const auto list = host.Last(QStringLiteral("Sysm"), QStringLiteral("SULs"));
    ASSERT_TRUE(list);
    const CXMLRef entries = std::get<CXMLRef>(list->GetData());
    ASSERT_TRUE(entries->GetContainer(QStringLiteral("Unit"), 1));
    EXPECT_EQ(entries->GetContainer(QStringLiteral("Unit"), 1)->GetStringValue(QStringLiteral("DeviceType")),
              QStringLiteral("Hit Count"));
    const auto properties = host.Last(QStringLiteral("Unit"), QStringLiteral("NoOp"));
    EXPECT_EQ(properties->TargetClassID, 32);
    ASSERT_TRUE(properties->keyedData);
    EXPECT_EQ(properties->keyedData->GetStringValue(QStringLiteral("UPV0")), QStringLiteral("Hit Count"));
    EXPECT_EQ(properties->keyedData->GetStringValue(QStringLiteral("UPV1")), QStringLiteral("Door"));
}

// A link that has gone leaves the program's log behind it: later lines are
// held as while there is no link, and only the link still listening sends
// the meta units' reports.
TEST_F(LinkConnection, ALinkThatHasGoneHoldsLaterLinesAndSendsNoReports)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());
    {
        QuenstarLink other{catalogue};
        other.ConnectToProgram();
    }
    Globals::WriteLog(QStringLiteral("after the other link went"), Globals::kOrdinary);
    EXPECT_TRUE(Globals::gLog.startupLogInfo.contains(QStringLiteral("after the other link went")));

    metadata::Report report;
    report.kind = metadata::Report::Kind::Value;
    report.unitID = 31;
    report.value = 4;
    emit catalogue.events().metaUnitReport(report);
    ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Unit"), QStringLiteral("UCsv")) == 1; }));
    spinEventLoop(100);
    EXPECT_EQ(host.Count(QStringLiteral("Unit"), QStringLiteral("UCsv")), 1);
}

TEST_F(LinkConnection, SendWhileNotConnectedWritesNothing)
{
    link.QuenstarPipeCriticalSection.reset();
    cTargetCommand p = hostPacket(kSysm, QStringLiteral("Ping"));
    link.QSSendCommand(p);
    EXPECT_FALSE(link.QuenstarPipeCriticalSection);
    Globals::WriteLog(QStringLiteral("held while no socket"), Globals::kOrdinary);
    EXPECT_TRUE(Globals::gLog.startupLogInfo.contains(QStringLiteral("held while no socket")));
}

// A worker that sends numbered packets, yielding between them.
class SendingThread : public cThread {
public:
    SendingThread(QuenstarLink& link, int count) : mLink(link), mCount(count) {}
    std::atomic<bool> done{false};

protected:
    void Run() override
    {
        for (int i = 0; i < mCount; ++i) {
            cTargetCommand p;
            p.TargetClassType = QStringLiteral("Grph");
            p.Command = QStringLiteral("SGph");
            p.SetDataFromInteger(i);
            mLink.QSSendCommand(p);
            YieldToNextThread();
        }
        done = true;
    }

private:
    QuenstarLink& mLink;
    int mCount;
};

TEST_F(LinkConnection, WorkerPacketsReachTheHostWholeAndInOrder)
{
    FakeHost host;
    host.answerUnitRequests = false;
    startLink(host);
    ASSERT_TRUE(waitReady());

    constexpr int kPackets = 200;
    SendingThread worker(link, kPackets);
    worker.Start();
    // The main thread sends at the same time.
    for (int i = 0; i < 20; ++i) {
        Globals::WriteLog(QStringLiteral("main ") + QString::number(i), Globals::kOrdinary);
        spinEventLoop(1);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return worker.done && host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")) == kPackets; }));
    ASSERT_TRUE(waitUntil([&] { return host.LogLines().size() == 20; }));
    int next = 0;
    for (const auto& p : host.received) {
        if (p->Command == QStringLiteral("SGph")) {
            EXPECT_EQ(std::get<qint32>(p->GetData()), next++);
        }
    }
    waitUntil([&] { return worker.State() == cThread::ThreadState::NotRunning; });
}

// A unit list of many new units takes seconds to apply. It is applied in
// turns, with the main thread's events served in between (the keep-alive
// timer, scripts, windows), while the packets behind it wait their turn:
// they are applied after it, in order.
TEST_F(LinkConnection, ALongUnitListLetsTheMainThreadsEventsRunAndKeepsThePacketsOrder)
{
    FakeHost host;
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    constexpr int kUnits = 3 * QSSupport::UnitListWork::kUnitsPerTurn + 10;
    QList<FakeHost::Unit> list;
    for (int i = 0; i < kUnits; ++i)
        list.append({double(5000 + i), QStringLiteral("Sensor %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});

    // What an event of the main thread sees while the list is applied.
    std::vector<qint64> seen;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { seen.push_back(catalogue.GetDatabaseCount()); });
    tick.start(0);
    host.SendUnitList(list);
    // Behind it: a change of the first unit, and of the last.
    host.SendUnitList({{5000, QStringLiteral("Sensor 0"), 2.0, QStringLiteral("3/4/2024 11:00:00")},
                       {double(5000 + kUnits - 1), QStringLiteral("Sensor %1").arg(kUnits - 1), 3.0,
                        QStringLiteral("3/4/2024 11:00:00")}});
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto last = catalogue.GetDatabaseByID(5000 + kUnits - 1);
            return last && last->RecordCount == 2;
        },
        120000));
    tick.stop();

    EXPECT_EQ(catalogue.GetDatabaseCount(), kUnits);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](qint64 n) { return n > 0 && n < kUnits; }))
        << "no event ran while the list was applied";
    const auto first = catalogue.GetDatabaseByID(5000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->RecordCount, 2u);
    EXPECT_EQ(first->CurrentValue(), 2.0);
    EXPECT_FALSE(link.ApplyingInTurns());
    EXPECT_FALSE(link.InitialLoading);
}

// The link stopped (the quit) while a list is applied in turns: the units
// made so far stay in the catalogue's file; the rest of the list is dropped.
TEST_F(LinkConnection, AStopDuringALongUnitListKeepsTheUnitsMadeSoFar)
{
    FakeHost host;
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    constexpr int kUnits = 4 * QSSupport::UnitListWork::kUnitsPerTurn;
    QList<FakeHost::Unit> list;
    for (int i = 0; i < kUnits; ++i)
        list.append({double(7000 + i), QStringLiteral("Meter %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});
    host.SendUnitList(list);
    ASSERT_TRUE(waitUntil([&] { return link.ApplyingInTurns(); }, 60000));
    link.QuenStopTarget();
    EXPECT_FALSE(link.ApplyingInTurns());
    const qint64 made = catalogue.GetDatabaseCount();
    EXPECT_GT(made, 0);
    EXPECT_LT(made, kUnits);

    catalogue.ResetCatalogue();
    catalogue.gIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kCatalogueFileName));
    catalogue.LoadDatabase();
    EXPECT_EQ(catalogue.GetDatabaseCount(), made);
}

// The host goes away while its list is applied in turns: the rest of the
// list belongs to the dead connection. It marks no unit present, and it makes
// nothing ready.
TEST_F(LinkConnection, ALostConnectionEndsALongUnitList)
{
    FakeHost host;
    constexpr int kUnits = 5 * QSSupport::UnitListWork::kUnitsPerTurn;
    for (int i = 0; i < kUnits; ++i)
        host.units.append(
            {double(9000 + i), QStringLiteral("Probe %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});
    // No new connection comes to drop the list in its place.
    link.timings.reconnectMs = 600000;
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ApplyingInTurns(); }, 60000));
    host.StopListening();
    host.Drop();
    ASSERT_TRUE(waitUntil([&] { return !link.ApplyingInTurns() && link.ReconnectPending(); }, 60000));
    spinEventLoop(50);

    int present = 0;
    for (int i = 0; i < kUnits; ++i)
        if (const auto unit = catalogue.GetDatabaseByID(9000 + i); unit && unit->isInQuenstar)
            ++present;
    EXPECT_EQ(present, 0);
    EXPECT_FALSE(link.ConnectionReady);
    EXPECT_FALSE(log.containsPart(QStringLiteral("Ready...")));
}

// The link stopped during the first turn of a long list (here by a handler
// of the turn's own log line): the rest of the list is not taken on.
TEST_F(LinkConnection, AStopDuringTheFirstTurnOfALongUnitListDropsTheRest)
{
    FakeHost host;
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    constexpr int kUnits = 3 * QSSupport::UnitListWork::kUnitsPerTurn;
    // An id-less unit first: its line is logged at once, inside the turn.
    QList<FakeHost::Unit> list{{0, QStringLiteral("Nameless"), 1.0, QStringLiteral("3/4/2024 10:00:00")}};
    for (int i = 0; i < kUnits; ++i)
        list.append({double(9000 + i), QStringLiteral("Probe %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});
    bool stopped = false;
    log.onLine = [&](const QString& message) {
        if (!stopped && message.contains(QStringLiteral("has no usable id"))) {
            stopped = true;
            link.QuenStopTarget();
        }
    };
    host.SendUnitList(list);
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
    EXPECT_FALSE(link.ApplyingInTurns());
    spinEventLoop(300);
    EXPECT_FALSE(link.ApplyingInTurns());
    EXPECT_LT(catalogue.GetDatabaseCount(), kUnits);
}

// A graph service whose end of a connection fails.
class FailingGraphService : public HostLinkGraphs::GraphRequests {
public:
    void HandleSubscribeToGraphList(cTargetCommand&) override {}
    void HandleUnSubscribeFromGraphList(cTargetCommand&) override {}
    void HandleSubscribeToGraph(cTargetCommand&) override {}
    void HandleUNSubscribeToGraph(cTargetCommand&) override {}
    void HandleRequestForGraph(cTargetCommand&) override {}
    void HandleGraphEditCommand(cTargetCommand&) override {}
    void HostConnectionEnded() override { throw std::runtime_error("the graph clients could not be told"); }
};

// The stop at quit fails part-way: the socket goes all the same, so nothing
// the host sends afterwards is applied after the data were committed.
TEST_F(LinkConnection, AStopThatRaisesStillClosesTheSocket)
{
    FakeHost host;
    FailingGraphService graphs;
    QuenstarLink failing(catalogue, &graphs);
    failing.timings = link.timings;
    programState.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
    programState.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
    failing.QuenStartTarget();
    ASSERT_TRUE(waitUntil([&] { return failing.ConnectionReady; }));

    EXPECT_ANY_THROW(failing.QuenStopTarget());
    EXPECT_FALSE(failing.QuenstarSocket);
    EXPECT_FALSE(failing.ReconnectPending());
    host.SendUnitList({{31, QStringLiteral("Late"), 1.0, QStringLiteral("3/4/2024 10:00:00")}});
    spinEventLoop(300);
    EXPECT_FALSE(catalogue.GetDatabaseByID(31));
}

// While a long list is applied in turns the bytes the host sends on are left
// in the socket: the host is slowed by TCP as it was while the list held the
// main thread, instead of its bytes piling up in memory. They are read, and
// applied in order, once the list is done.
TEST_F(LinkConnection, BytesSentBehindALongUnitListWaitInTheSocket)
{
    FakeHost host;
    startLink(host);
    ASSERT_TRUE(waitUntil([&] { return link.ConnectionReady; }));
    constexpr int kUnits = 5 * QSSupport::UnitListWork::kUnitsPerTurn;
    QList<FakeHost::Unit> list;
    for (int i = 0; i < kUnits; ++i)
        list.append({double(5000 + i), QStringLiteral("Gauge %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});
    // 16 MiB of packets nobody handles, then a change of the list's last unit.
    cTargetCommand filler;
    filler.TargetClassType = QStringLiteral("Nobo");
    filler.Command = QStringLiteral("Fill");
    // Text that does not compress: packets go compressed.
    QString noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(51);
    for (QChar& c : noise)
        c = QLatin1Char(char('0' + random.bounded(64)));
    filler.SetDataFromString(noise);
    const QByteArray fillerBytes = filler.MakeRawCommandString();
    cTargetCommand change;
    change.TargetClassType = kSysm;
    change.Command = QStringLiteral("SULs");
    change.SetDataFromPlist(
        FakeHost::UnitListDocument({{double(5000 + kUnits - 1), QStringLiteral("Gauge %1").arg(kUnits - 1), 2.0,
                                     QStringLiteral("3/4/2024 11:00:00")}}));

    qint64 mostHeld = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (link.ApplyingInTurns() && link.QuenstarSocket)
            mostHeld = std::max(mostHeld, link.QuenstarSocket->buffer.BufferedBytes());
    });
    tick.start(0);
    host.SendUnitList(list);
    ASSERT_TRUE(waitUntil([&] { return link.ApplyingInTurns(); }, 60000));
    for (qint64 sent = 0; sent < 16 * 1024 * 1024; sent += fillerBytes.size())
        host.SendRaw(fillerBytes);
    host.SendRaw(change.MakeRawCommandString());
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto last = catalogue.GetDatabaseByID(5000 + kUnits - 1);
            return last && last->RecordCount == 2;
        },
        120000));
    tick.stop();
    EXPECT_LT(mostHeld, 2 * 1024 * 1024);
    EXPECT_EQ(catalogue.GetDatabaseByID(5000 + kUnits - 1)->CurrentValue(), 2.0);
    EXPECT_FALSE(link.ApplyingInTurns());
    EXPECT_TRUE(link.QuenstarSocket->IsConnected());
}

// A list that fails part-way keeps the renames made before the failure in
// the catalogue's file, as a list that ends well does.
TEST_F(LinkConnection, AUnitListThatFailsPartWayKeepsItsRenames)
{
    const auto listPacket = [](const QList<FakeHost::Unit>& units) {
        cTargetCommand packet = hostPacket(kSysm, QStringLiteral("SULs"));
        packet.SetDataFromPlist(FakeHost::UnitListDocument(units));
        return roundTrip(packet);
    };
    cTargetCommand first = listPacket({{21, QStringLiteral("Old Name"), 1.0, QStringLiteral("3/4/2024 10:00:00")}});
    QSSupport::QSGotUnitUpdate(link, first);
    ASSERT_TRUE(catalogue.GetDatabaseByID(21));

    // The rename, then a unit whose line fails.
    cTargetCommand second = listPacket({{21, QStringLiteral("New Name"), 1.0, QStringLiteral("3/4/2024 10:00:00")},
                                        {0, QStringLiteral("Nameless"), 1.0, QStringLiteral("3/4/2024 10:00:00")}});
    log.onLine = [](const QString& message) {
        if (message.contains(QStringLiteral("has no usable id")))
            throw std::runtime_error("the log failed");
    };
    EXPECT_ANY_THROW(QSSupport::QSGotUnitUpdate(link, second));
    log.onLine = nullptr;

    catalogue.ResetCatalogue();
    catalogue.gIndexFile = FolderItem(dir.filePath(UnitCatalogueFormat::kCatalogueFileName));
    catalogue.LoadDatabase();
    const auto unit = catalogue.GetDatabaseByID(21);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->name, QStringLiteral("New Name"));
}

// A list dropped part-way whose closing lines fail with something that is
// not a std::exception: one line says so, and the program goes on.
TEST_F(LinkConnection, AnUnusualFailureWhileDroppingAListIsLogged)
{
    QList<FakeHost::Unit> units{{0, QStringLiteral("Nameless"), 1.0, QStringLiteral("3/4/2024 10:00:00")},
                                {0, QStringLiteral("Nameless too"), 1.0, QStringLiteral("3/4/2024 10:00:00")}};
    for (int i = 0; i < 2 * QSSupport::UnitListWork::kUnitsPerTurn; ++i)
        units.append({double(3000 + i), QStringLiteral("Cell %1").arg(i), 1.0, QStringLiteral("3/4/2024 10:00:00")});
    cTargetCommand packet = hostPacket(kSysm, QStringLiteral("SULs"));
    packet.SetDataFromPlist(FakeHost::UnitListDocument(units));
    cTargetCommand parsed = roundTrip(packet);
    auto work = std::make_unique<QSSupport::UnitListWork>(link, parsed);
    ASSERT_FALSE(work->RunTurn());

    // The count of refused units is logged when the list is dropped.
    log.onLine = [](const QString& message) {
        if (message.contains(QStringLiteral("more units of this packet")))
            throw 7;
    };
    work.reset();
    log.onLine = nullptr;
    EXPECT_TRUE(log.containsPart(QStringLiteral("QSGotUnitUpdate saving a unit list left unfinished")));
}

}  // namespace
