// The host clients' graph service through the fake host: the graph list,
// picture packets and their subscriptions, long-term pictures and the
// refusal of ranges that cannot be drawn.

#include "graphs/GraphPictureData.h"
#include "hostlink/HostCommandCodes.h"
#include "hostlink/QSSupport.h"
#include "hostlink/QuenstarLink.h"
#include "hostlink/cTargetCommand.h"
#include "platform/ImageEncoding.h"
#include "platform/MemoryBlock.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FakeHost.h"

#include <QtEndian>

#include <algorithm>
#include <functional>

namespace graphtest {
namespace {

class GraphPacketTest : public GraphTest {
protected:
    // Bound of the waits for what goes through a redraw thread and the socket.
    static constexpr int kSlowWaitMs = 30000;

    void SetUp() override
    {
        GraphTest::SetUp();
        link.ConnectToProgram();
        log.listen();
        catalogue.setGraphRegistry(&*registryLink);
        graphModel.sendToHost = [this](cTargetCommand& packet) { link.QSSendCommand(packet); };
        link.timings = {200, 150};
        prepareRegistry();
        graphModel.state.PrefRoot->SetStringValue(QStringLiteral("QSAddress"), QStringLiteral("127.0.0.1"));
        graphModel.state.PrefRoot->SetIntegervalue(QStringLiteral("QSPort"), host.Port());
        link.QuenStartTarget();
        ASSERT_TRUE(waitUntil([this] {
            return link.QuenstarSocket && link.QuenstarSocket->ConnectionState == QuenstarTargetModule::kReady;
        }));
    }

    void TearDown() override
    {
        link.QuenStopTarget();
        GraphTest::TearDown();
        spinEventLoop(20);
    }

    void send(const QString& command, double targetID, double senderID, const CXMLRef& keyed = nullptr)
    {
        cTargetCommand packet;
        packet.TargetClassType = QStringLiteral("Grph");
        packet.Command = command;
        packet.TargetClassID = targetID;
        packet.SenderClassType = QStringLiteral("Clnt");
        packet.SenderClassID = senderID;
        packet.keyedData = keyed;
        host.Send(packet);
    }

    static QByteArray payloadOf(const cTargetCommand& packet)
    {
        const TargetCommandData data = packet.GetData();
        const auto* block = std::get_if<std::shared_ptr<MemoryBlock>>(&data);
        return block && *block ? (*block)->Bytes() : QByteArray();
    }

    static CXMLRef range(double requestID, const DateValue& start, const DateValue& end)
    {
        auto keyed = std::make_shared<CXML>();
        keyed->SetDoubleValue(QStringLiteral("UniqueID"), requestID);
        keyed->SetDate(kStartDate, start);
        keyed->SetDate(kEndDate, end);
        return keyed;
    }

    FakeHost host;
    QSSupport::QSGraphRequests requests{graphModel};
    QuenstarLink link{catalogue, &requests};
};

TEST_F(GraphPacketTest, TheGraphListGoesOutInRegistryOrderAndRecordsEachSenderOnce)
{
    addGraph(QStringLiteral("Kitchen"), 11);
    addGraph(QStringLiteral("Hall"), 22);
    send(QStringLiteral("GGls"), 0, 42);
    send(QStringLiteral("GGls"), 0, 42);
    ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGls")) == 2; }));
    EXPECT_EQ(requests.SubscribedToGraphList, std::vector<double>{42});

    const auto list = host.Last(QStringLiteral("Grph"), QStringLiteral("SGls"));
    EXPECT_EQ(list->TargetClassID, 0);
    EXPECT_EQ(list->SenderClassID, 0);
    const TargetCommandData data = list->GetData();
    const auto* doc = std::get_if<CXMLRef>(&data);
    ASSERT_TRUE(doc && *doc);
    ASSERT_EQ((*doc)->GetContainerCount(QStringLiteral("graph")), 2);
    EXPECT_EQ((*doc)->GetContainer(QStringLiteral("graph"), 1)->GetStringValue(QStringLiteral("Name")),
              QStringLiteral("Kitchen"));
    EXPECT_EQ((*doc)->GetContainer(QStringLiteral("graph"), 2)->GetDoubleValue(QStringLiteral("UniqueID")), 22);

    send(QStringLiteral("UGls"), 0, 42);
    ASSERT_TRUE(waitUntil([&] { return requests.SubscribedToGraphList.empty(); }));
}

TEST_F(GraphPacketTest, PicturePacketsGoOncePerSubscriberByteForByteAndUGphEndsOnlyTheGraphsOwn)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 11);
    // "GGph" records the graph's own id, "RGph" without "UniqueID" the
    // sender's.
    send(QStringLiteral("GGph"), 11, 42);
    send(QStringLiteral("RGph"), 11, 43);
    ASSERT_TRUE(waitUntil([&] { return graph->SubscribedIDs.size() == 2; }, kSlowWaitMs));
    EXPECT_EQ(graph->SubscribedIDs, (std::vector<double>{11, 43}));

    // The threads start only now: a drawing that each subscription asks for
    // would otherwise go out between the two (to one subscriber) and could
    // still be on its way when the count starts. The graph waits once in
    // the redraw set before they start, so exactly one drawing goes to both.
    host.received.clear();
    graph->BuildGraph();
    startThreads();
    // A thread's drawing, the PNG and the socket: on a loaded machine under
    // the sanitizers that may take seconds, hence the generous bound.
    ASSERT_TRUE(
        waitUntil([&] { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")) >= 2; }, kSlowWaitMs));
    spinEventLoop(50);
    std::vector<std::shared_ptr<cTargetCommand>> pictures;
    for (const auto& packet : host.received)
        if (packet->Command == QLatin1String("SGph"))
            pictures.push_back(packet);
    ASSERT_EQ(pictures.size(), 2u) << "one picture per subscriber";

    QByteArray expected;
    const QByteArray png = ImageEncoding::EncodePNG(graph->LastImage);
    QByteArray length(4, '\0');
    qToBigEndian(qint32(png.size()), length.data());
    expected = length + png + QByteArray(1, '\0');
    for (const auto& packet : pictures) {
        EXPECT_EQ(packet->TargetClassID, 11);
        EXPECT_EQ(packet->SenderClassID, 11);
        EXPECT_EQ(packet->keyedData->GetDoubleValue(QStringLiteral("scaleFactor")), 2);
        EXPECT_FALSE(packet->keyedData->ObjectExists(QStringLiteral("UniqueID")));
        EXPECT_EQ(payloadOf(*packet), expected);
        EXPECT_EQ(packet->MakeRawCommandString(), pictures[0]->MakeRawCommandString());
    }

    // "UGph" ends the subscription "GGph" made, even sent by the "RGph"
    // client; the one "RGph" made stands, and its client goes on getting
    // the graph's pictures.
    send(QStringLiteral("UGph"), 11, 43);
    ASSERT_TRUE(waitUntil([&] { return graph->SubscribedIDs.size() == 1; }, kSlowWaitMs));
    EXPECT_EQ(graph->SubscribedIDs, std::vector<double>{43});
    host.received.clear();
    graph->BuildGraph();
    ASSERT_TRUE(
        waitUntil([&] { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")) >= 1; }, kSlowWaitMs));
    EXPECT_FALSE(graph->LastImage.isNull());
}

TEST_F(GraphPacketTest, RetinaOffMakesTheScaleFactorOne)
{
    graphModel.state.PrefRoot->SetBooleanValue(QStringLiteral("retina"), false);
    EXPECT_EQ(GraphPictureData::ScaleFactor(graphModel.state), 1);
    graphModel.state.PrefRoot->removeObject(QStringLiteral("retina"));
    EXPECT_EQ(GraphPictureData::ScaleFactor(graphModel.state), 2);
}

TEST_F(GraphPacketTest, ALongTermRequestIsAnsweredWithItsIdAndTheLiveGraphKeepsItsRange)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 11);
    graph->MyXML->SetStringValue(kReportType, QStringLiteral("LastHour"));
    startThreads();
    send(QStringLiteral("RGph"), 11, 42, range(77, DateValue(2026, 1, 1), DateValue(2026, 2, 1)));
    ASSERT_TRUE(waitUntil([&] { return host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")) == 1; }));

    const auto reply = host.Last(QStringLiteral("Grph"), QStringLiteral("SGph"));
    EXPECT_EQ(reply->TargetClassID, 11);
    EXPECT_EQ(reply->SenderClassID, 11);
    EXPECT_EQ(reply->keyedData->GetDoubleValue(QStringLiteral("UniqueID")), 77);
    EXPECT_EQ(reply->keyedData->GetDoubleValue(QStringLiteral("scaleFactor")), 2);
    const QByteArray payload = payloadOf(*reply);
    ASSERT_GE(payload.size(), 5);
    const qint32 pngLength = qFromBigEndian<qint32>(payload.constData());
    ASSERT_EQ(payload.size(), 4 + pngLength + 1);
    EXPECT_EQ(payload.back(), '\0');
    EXPECT_EQ(QImage::fromData(payload.mid(4, pngLength), "PNG").size(), QSize(120, 60));

    // No subscription, and the live graph never held the range.
    EXPECT_TRUE(graph->SubscribedIDs.empty());
    EXPECT_EQ(graph->GetReportType(), QStringLiteral("LastHour"));
    EXPECT_FALSE(graph->MyXML->ObjectExists(kStartDate));
    ASSERT_EQ(renderer.drawings.size(), 1u);
    EXPECT_EQ(renderer.drawings[0].reportType, QStringLiteral("historical"));
}

TEST_F(GraphPacketTest, LongTermRangesThatCannotBeDrawnAreRefusedWithoutAReply)
{
    addGraph(QStringLiteral("Kitchen"), 11);
    startThreads();
    struct Case {
        const char* what;
        DateValue start;
        std::optional<DateValue> end;
        const char* line;
    };
    const Case cases[] = {
        {"start after end", DateValue(2026, 2, 1), DateValue(2026, 1, 1),
         "long term graph request for Kitchen refused: its start lies after its end"},
        {"over a century", DateValue(1900, 1, 1), DateValue(2026, 1, 1),
         "long term graph request for Kitchen refused: its range spans more than 100 years"},
        {"no end", DateValue(2026, 1, 1), std::nullopt,
         "long term graph request for Kitchen refused: it has a start date but no end date"},
    };
    for (const Case& c : cases) {
        const CXMLRef keyed = range(5, c.start, c.start);
        if (c.end)
            keyed->SetDate(kEndDate, *c.end);
        else
            keyed->removeObject(kEndDate);
        send(QStringLiteral("RGph"), 11, 42, keyed);
        EXPECT_TRUE(waitUntil([&] { return log.contains(QLatin1String(c.line)); })) << c.what;
    }
    // A request for a graph that does not exist.
    send(QStringLiteral("RGph"), 99, 42, range(5, DateValue(2026, 1, 1), DateValue(2026, 1, 2)));
    EXPECT_TRUE(waitUntil([&] {
        return log.contains(
            QStringLiteral("subscribe for graph updates was not able to find the referenced graph object"));
    }));
    spinEventLoop(700);
    EXPECT_EQ(host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")), 0);
    EXPECT_TRUE(renderer.drawings.empty());
}

// Pictures drawn for a connection that has ended could reach no one: its
// waiting long-term requests are dropped, with one line, however it ended.
TEST_F(GraphPacketTest, WaitingLongTermRequestsAreDroppedWhenTheirConnectionEnds)
{
    addGraph(QStringLiteral("Kitchen"), 11);
    const struct {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"the host drops the connection", [&] { host.Drop(); }},
        {"the link is started again", [&] { link.QuenStartTarget(); }},
        {"the link is stopped at quit", [&] { link.QuenStopTarget(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After a drop the old socket keeps its ready state until the link
        // starts again: wait for the new connection.
        ASSERT_TRUE(waitUntil([&] {
            const auto& socket = link.QuenstarSocket;
            return socket && socket->IsConnected() && socket->ConnectionState == QuenstarTargetModule::kReady &&
                   host.Connected();
        }));
        // No redraw thread runs: the requests wait.
        for (int i = 0; i < 30; ++i)
            send(QStringLiteral("RGph"), 11, 42, range(i, DateValue(2026, 1, 1), DateValue(2026, 1, 2)));
        ASSERT_TRUE(waitUntil([&] { return graphModel.workSets.WaitingLongTermRequests() == 30; }));
        log.clear();
        c.end();
        ASSERT_TRUE(waitUntil([&] { return graphModel.workSets.WaitingLongTermRequests() == 0; }));
        EXPECT_EQ(log.countPart(QStringLiteral(
                      "dropped 30 long term graph requests: the host connection they came over has ended")),
                  1);
        if (!link.QuenstarSocket)
            link.QuenStartTarget();
    }
    startThreads();
    spinEventLoop(700);
    EXPECT_TRUE(renderer.drawings.empty());
    EXPECT_EQ(host.Count(QStringLiteral("Grph"), QStringLiteral("SGph")), 0);
}

// A host that sends requests without end is refused past the bound, with
// one line until one is answered; one that subscribes without end from new
// sender ids is refused past the graph's bound, with one line until a
// subscription ends.
TEST_F(GraphPacketTest, WaitingRequestsAndSubscribersAreBounded)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 11);
    const size_t requests = QSSupport::kMaxWaitingLongTermRequests;
    for (size_t i = 0; i < requests + 20; ++i)
        send(QStringLiteral("RGph"), 11, 42, range(double(i), DateValue(2026, 1, 1), DateValue(2026, 1, 2)));
    ASSERT_TRUE(waitUntil([&] { return log.containsPart(QStringLiteral("further requests are refused")); }));
    spinEventLoop(200);
    EXPECT_EQ(graphModel.workSets.WaitingLongTermRequests(), requests);
    EXPECT_EQ(log.countPart(QStringLiteral("long term graph request for Kitchen refused: 100 requests are waiting")),
              1);

    // The graph's own subscription counts among them.
    const size_t subscribers = QSSupport::kMaxSubscribersPerGraph;
    send(QStringLiteral("GGph"), 11, 42);
    for (size_t i = 0; i < subscribers + 20; ++i)
        send(QStringLiteral("RGph"), 11, double(1000 + i));
    ASSERT_TRUE(waitUntil([&] { return log.containsPart(QStringLiteral("further subscriptions are refused")); }));
    spinEventLoop(200);
    EXPECT_EQ(graph->SubscribedIDs.size(), subscribers);
    EXPECT_EQ(log.countPart(QStringLiteral("subscribe for graph updates of Kitchen refused: 64 clients")), 1);
    // A subscriber already recorded asks again: nothing changes, nothing is refused.
    send(QStringLiteral("RGph"), 11, 1000);
    // "UGph" ends the graph's own one (not its sender's); the next new one
    // takes its place, and the one after is refused with a line again.
    send(QStringLiteral("UGph"), 11, 1001);
    send(QStringLiteral("RGph"), 11, 5000);
    send(QStringLiteral("RGph"), 11, 5001);
    ASSERT_TRUE(waitUntil([&] { return log.countPart(QStringLiteral("further subscriptions are refused")) == 2; }));
    const std::vector<double>& ids = graph->SubscribedIDs;
    EXPECT_EQ(ids.size(), subscribers);
    EXPECT_EQ(ids.back(), 5000);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 11), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1001), 1);
}

// Asked to quit, a redraw thread stops after the item in hand, however many
// wait behind it.
TEST_F(GraphPacketTest, ARedrawThreadAskedToQuitLeavesTheWaitingRequests)
{
    addGraph(QStringLiteral("Kitchen"), 11);
    for (int i = 0; i < 30; ++i)
        send(QStringLiteral("RGph"), 11, 42, range(i, DateValue(2026, 1, 1), DateValue(2026, 1, 2)));
    ASSERT_TRUE(waitUntil([&] { return graphModel.workSets.WaitingLongTermRequests() == 30; }));
    renderer.onDrawing = [this] {
        for (const auto& thread : graphModel.gRedrawThreads)
            if (thread)
                thread->doQuit = true;
    };
    startThreads();
    for (const auto& thread : graphModel.gRedrawThreads)
        ASSERT_TRUE(waitUntil([&] { return thread->State() == cThread::ThreadState::NotRunning; }, 10000));
    EXPECT_LE(renderer.drawings.size(), 3u);
    EXPECT_GE(graphModel.workSets.WaitingLongTermRequests(), 27u);
    renderer.onDrawing = nullptr;
}

TEST_F(GraphPacketTest, TheEditCommandOpensTheEditorOfItsKind)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 11);
    const GraphRef gauge = addGraph(QStringLiteral("Boiler"), 12, QStringLiteral("gauge"));
    send(QStringLiteral("Edit"), 11, 42);
    send(QStringLiteral("Edit"), 12, 42);
    send(QStringLiteral("Edit"), 13, 42);
    ASSERT_TRUE(waitUntil([&] { return views.frontmost == 2; }));
    EXPECT_NE(graph->MyEditWindow, nullptr);
    EXPECT_EQ(graph->myEditGaugeWindow, nullptr);
    EXPECT_NE(gauge->myEditGaugeWindow, nullptr);
    // Asked again: the same editor comes forward.
    graph->ShowEditWindow();
    EXPECT_EQ(views.editors.size(), 2u);
    graph->MyEditWindow = nullptr;
    gauge->myEditGaugeWindow = nullptr;
}

}  // namespace
}  // namespace graphtest
