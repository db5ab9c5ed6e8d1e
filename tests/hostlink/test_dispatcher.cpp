// Routing of host packets by class and command (letter case ignored), the
// commands the dispatcher carries out itself, and the ready replay.

#include "HostLinkTestSupport.h"

#include "core/CXMLErrors.h"
#include "platform/BinaryStream.h"

namespace {

using namespace hostlinktest;

// A graph service that remembers which handler saw the last packet.
class RecordingGraphService : public HostLinkGraphs::GraphRequests {
public:
    // Holds the four-letter code of the handler called last and stays null until one is called. A
    // null QString compares equal to "", so the tables below can write "" for a packet that
    // reached no handler.
    QString seen;
    void HandleSubscribeToGraphList(cTargetCommand&) override { seen = QStringLiteral("GGls"); }
    void HandleUnSubscribeFromGraphList(cTargetCommand&) override { seen = QStringLiteral("UGls"); }
    void HandleSubscribeToGraph(cTargetCommand&) override { seen = QStringLiteral("GGph"); }
    void HandleUNSubscribeToGraph(cTargetCommand&) override { seen = QStringLiteral("UGph"); }
    void HandleRequestForGraph(cTargetCommand&) override { seen = QStringLiteral("RGph"); }
    void HandleGraphEditCommand(cTargetCommand&) override { seen = QStringLiteral("Edit"); }
    // The end of a connection is no packet, so it must leave the recorded code alone.
    void HostConnectionEnded() override {}
};

// Tests that need a graph service go through routedTo, which builds a link of its own for each
// packet. The others use the fixture's link, which has no graph service.
class Dispatcher : public HostLinkTest {
protected:
    // Which graph-service handler saw the packet, "" when none.
    QString routedTo(cTargetCommand packet)
    {
        // A new service for each call keeps the code seen for one packet from being taken for the
        // next one's. It is declared before the link that holds its address, so it is destroyed
        // after that link.
        RecordingGraphService service;
        QuenstarLink withGraphs(catalogue, &service);
        cTargetCommand parsed = roundTrip(packet);
        withGraphs.HandleIncomingCommand(parsed);
        return service.seen;
    }
};

TEST_F(Dispatcher, GraphCommandsReachTheGraphServiceByClassAndCode)
{
    // The list commands GGls and UGls are taken under both Grph and Vemo; the other four need
    // Grph. Under Vemo, three of those four log a line, while Edit is dropped without one.
    // Messages are compared whole, so the space that ends the GGph message counts.
    const struct {
        const char* target;
        const char* command;
        const char* handler;  // "" : dropped
        const char* logLine;  // "" : nothing logged
    } cases[] = {
        {"Grph", "GGls", "GGls", ""},
        {"grph", "ggls", "GGls", ""},
        {"Vemo", "GGls", "GGls", ""},
        {"VEMO", "ugls", "UGls", ""},
        {"Grph", "UGls", "UGls", ""},
        {"Grph", "GGph", "GGph", ""},
        {"Grph", "UGph", "UGph", ""},
        {"Grph", "RGph", "RGph", ""},
        {"Grph", "Edit", "Edit", ""},
        {"Vemo", "Edit", "", ""},
        {"Vemo", "GGph", "", "incorrect target class in handle SubscribedToGraph "},
        {"Vemo", "RGph", "", "incorrect target class in handle request graph"},
        {"Vemo", "UGph", "", "incorrect target class in unsubscribe to Graph"},
        {"Xyzw", "GGls", "", ""},
        {"Grph", "Nope", "", ""},
    };
    for (const auto& c : cases) {
        // Without this the lines would add up over the rows: Vemo/RGph would find two lines, its
        // own and that of Vemo/GGph, where exactly one is expected.
        log.clear();
        const QString seen = routedTo(hostPacket(QLatin1String(c.target), QLatin1String(c.command)));
        EXPECT_EQ(seen, QLatin1String(c.handler)) << c.target << "/" << c.command;
        if (*c.logLine) {
            // An ASSERT and not an EXPECT, because the lines after it index the first entry, which
            // does not exist when nothing was logged.
            ASSERT_EQ(log.lines.size(), 1u) << c.target << "/" << c.command;
            EXPECT_EQ(log.lines[0].message, QLatin1String(c.logLine));
            EXPECT_EQ(log.lines[0].colour, QStringLiteral("kwBl"));
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.target << "/" << c.command;
        }
    }
}

TEST_F(Dispatcher, EveryRowIsFoundByItsPairInAnyLetterCase)
{
    // A row shadowed by an earlier one with the same pair, or a lookup that
    // minds letter case, would leave a host command without its handler.
    ASSERT_FALSE(QSSupport::HostRoutes().empty());
    // The lookup result is compared by address, so the row has to be a reference into the table; a
    // copy would never match. The address is also what exposes a duplicate pair, since an earlier
    // row with equal text is still a different row.
    for (const QSSupport::HostRoute& row : QSSupport::HostRoutes()) {
        const QString targetClass(row.targetClass);
        const QString command(row.command);
        // The two halves are folded in opposite directions, so a pair such as Grph/GGls is also
        // looked up as grph/GGLS and GRPH/ggls. A lookup that ignores case in just one half fails
        // on one of them.
        for (const auto& [c, k] : {std::pair{targetClass, command}, std::pair{targetClass.toLower(), command.toUpper()},
                                   std::pair{targetClass.toUpper(), command.toLower()}})
            EXPECT_EQ(QSSupport::FindHostRoute(c, k), &row) << c.toStdString() << "/" << k.toStdString();
    }
}

TEST_F(Dispatcher, PairsWithoutARowAreDroppedSilently)
{
    // The packets below are addressed to id 55. With that unit in the catalogue, a missing unit
    // cannot be the reason a packet is dropped.
    const auto unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Porch"), 55);
    const struct {
        const char* target;
        const char* command;
    } cases[] = {
        {"Xyzw", "GGls"},                   // unknown class
        {"Grph", "Nope"},                   // unknown command
        {"Vemo", "Edit"},                   // a graph command the program's class does not take
        {"Unit", "GGls"},                   // a graph command under another class
        {"Sysm", "SKDt"},                   // a unit command under another class
        {"Grph", "QSQr"},                   // a program command under another class
        {"Sysm", "Spas"},                   // a command this program sends, never takes
        {"Sysm", "RULs"}, {"Grph", "GGl"},  // a code cut short
        {"", ""},
    };
    for (const auto& c : cases) {
        log.clear();
        // The lookup is checked by itself first, then the whole path through a link, which must
        // neither reach a handler nor log.
        EXPECT_EQ(QSSupport::FindHostRoute(QLatin1String(c.target), QLatin1String(c.command)), nullptr)
            << c.target << "/" << c.command;
        cTargetCommand p = hostPacket(QLatin1String(c.target), QLatin1String(c.command), 55);
        EXPECT_EQ(routedTo(p), QString()) << c.target << "/" << c.command;
        EXPECT_TRUE(log.lines.empty()) << c.target << "/" << c.command;
    }
    EXPECT_FALSE(link.InitialLoading);
}

TEST_F(Dispatcher, MotionReportRequestReadsOnlyABinaryPayload)
{
    MemoryBlock request(0);
    BinaryStream out(request);
    out.WriteDouble(99);  // no unit has this id
    out.WriteDouble(0);
    out.WriteInt32(60);
    out.WriteInt32(10);
    out.WriteInt32(0);
    out.Close();

    for (const char* command : {"RMRp", "rmrp"}) {
        log.clear();
        cTargetCommand binary = hostPacket(QStringLiteral("Vemo"), QLatin1String(command));
        binary.SetDataFromMemoryBlock(std::make_shared<MemoryBlock>(request));
        binary.DataType = QStringLiteral("BNRY");
        cTargetCommand parsed = roundTrip(binary);
        link.HandleIncomingCommand(parsed);
        // The id is the first value written to the block, so a line naming 99 proves that the
        // payload was decoded. An unknown unit is logged, not raised.
        EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit with ID \"99\""))) << command;

        // The same bytes typed as text are no request at all.
        cTargetCommand text = hostPacket(QStringLiteral("Vemo"), QLatin1String(command));
        text.SetDataFromString(QString::fromLatin1(request.Bytes()));
        cTargetCommand parsedText = roundTrip(text);
        // The exception leaves HandleIncomingCommand, so whoever calls it for a run of packets has
        // to catch it to get to the next one.
        EXPECT_THROW(link.HandleIncomingCommand(parsedText), NilObjectException) << command;
    }
}

TEST_F(Dispatcher, GraphCommandsWithoutAGraphServiceAreDropped)
{
    // This pair reaches a handler in the first test, so what is tried here is the absent service
    // and not an unknown command.
    cTargetCommand p = hostPacket(QStringLiteral("Grph"), QStringLiteral("GGls"));
    EXPECT_NO_THROW(link.HandleIncomingCommand(p));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Dispatcher, UnitSettingsCommandFindsTheUnitOrLogs)
{
    const auto unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Thermostat"), 55);
    cTargetCommand p = hostPacket(QStringLiteral("Unit"), QStringLiteral("SKDt"), 55);
    p.keyedData = std::make_shared<CXML>();
    p.keyedData->SetBooleanValue(QStringLiteral("SaveAll"), true);
    cTargetCommand parsed = roundTrip(p);
    link.HandleIncomingCommand(parsed);
    // The value was set on the packet's keyed data, so finding it in the unit's own XML shows that
    // it survived the round trip and was stored.
    EXPECT_TRUE(unit->MyXML->GetBooleanValue(QStringLiteral("SaveAll")));

    log.clear();
    // The lower-case pair still finds its route; the id 56 is what fails, and that is logged. The
    // next packet has the opposite fault, a known unit with an unknown command, and stays silent.
    cTargetCommand missing = hostPacket(QStringLiteral("unit"), QStringLiteral("skdt"), 56);
    link.HandleIncomingCommand(missing);
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit to receive the target command")));

    log.clear();
    cTargetCommand other = hostPacket(QStringLiteral("Unit"), QStringLiteral("Zzzz"), 55);
    link.HandleIncomingCommand(other);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Dispatcher, UnitGoneClearsPresenceAndRefreshesTheListRow)
{
    const auto unit = catalogue.MakeNewDatabaseWithName(QStringLiteral("Garage"), 77);
    unit->isInQuenstar = true;
    std::vector<std::pair<double, quint32>> rows;
    QObject listWindow;
    // The listener is declared after the vector, so it is destroyed first and the connection ends
    // before the vector it writes to is gone.
    QObject::connect(&catalogue.events(), &UnitEvents::recordsChanged, &listWindow,
                     [&](double id, quint32 count) { rows.emplace_back(id, count); });

    // The id may arrive as a number or as text, and both forms must lead to the same unit.
    for (auto setPayload : std::vector<std::function<void(cTargetCommand&)>>{
             [](cTargetCommand& p) { p.SetDataFromDouble(77); },
             [](cTargetCommand& p) { p.SetDataFromString(QStringLiteral("77")); }}) {
        // The first pass clears the flag. Unless it is raised again, the second pass would succeed
        // even if its packet did nothing.
        unit->isInQuenstar = true;
        cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("UntD"));
        setPayload(p);
        cTargetCommand parsed = roundTrip(p);
        link.HandleIncomingCommand(parsed);
        EXPECT_FALSE(unit->isInQuenstar);
    }
    // One row change for each of the two packets.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, 77);

    // An id that is nothing: nothing happens.
    cTargetCommand none = hostPacket(QStringLiteral("Sysm"), QStringLiteral("UntD"));
    // Unlike a settings packet for an unknown unit, this one leaves no log line.
    none.SetDataFromDouble(78);
    link.HandleIncomingCommand(none);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Dispatcher, FailedUnitListLeavesInitialLoadingRaised)
{
    link.InitialLoading = true;
    cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
    p.SetDataFromString(QStringLiteral("no document"));
    cTargetCommand parsed = roundTrip(p);
    // The payload is not a document, so the handler raises before it gets to lowering the flag.
    EXPECT_THROW(link.HandleIncomingCommand(parsed), std::exception);
    EXPECT_TRUE(link.InitialLoading);

    // A document with no units is still a complete list, so it ends the initial loading.
    cTargetCommand empty = hostPacket(QStringLiteral("Sysm"), QStringLiteral("SULs"));
    empty.SetDataFromPlist(std::make_shared<CXML>());
    cTargetCommand parsedEmpty = roundTrip(empty);
    link.HandleIncomingCommand(parsedEmpty);
    EXPECT_FALSE(link.InitialLoading);
}

TEST_F(Dispatcher, ReadyWithoutALinkKeepsHeldLinesInOrderAndEnds)
{
    // No socket: the replayed lines cannot be sent and are held again; the
    // replay must end all the same, with the lines in their order.
    Globals::gLog.startupLogInfo = {QStringLiteral("one"), QStringLiteral("two")};
    cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QStringLiteral("PsOK"));
    link.HandleIncomingCommand(p);
    // The handler's own line joins the held ones at the end. A replay that ran until the list was
    // empty would never finish here, because each line it fails to send is put back.
    EXPECT_EQ(Globals::gLog.startupLogInfo,
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("password OK sending data")}));
    // Loading has begun and stays so until a unit list has been handled, as the test above shows.
    EXPECT_TRUE(link.InitialLoading);
}

TEST_F(Dispatcher, RecognisedNoOpsChangeNothing)
{
    for (const char* command : {"VemR", "Ping"}) {
        cTargetCommand p = hostPacket(QStringLiteral("Sysm"), QLatin1String(command));
        link.HandleIncomingCommand(p);
    }
    // The log is not cleared between the two commands, so one check after the loop covers both.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(link.InitialLoading);
}

}  // namespace
