// The scripts' graph events through the program's socket and the
// command-line client: "GGDa" (a graph's picture as PNG, fitted to a bound)
// and "GGLs" (the graph names).

#include "core/App.h"
#include "platform/appleevents/AppleEvent.h"
#include "platform/appleevents/AppleEventServer.h"
#include "store/AppleScriptSupport.h"
#include "tests/graphs/GraphTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptClient.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace graphtest {
namespace {

// Runs the graph events from end to end: a client process connects to the socket, the server
// passes the event to the installed script handlers, and the reply comes back as text or as a
// file. One test calls the handler directly to see the reply before it is made. The server must be
// listening before a client runs, and it is taken down before the base fixture, whose graphs it
// serves.
class GraphScriptTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        client = scriptClientPath();
        // GTEST_SKIP returns from SetUp, so the server stays null. TearDown still runs then, and
        // resetting an empty pointer does nothing.
        if (client.isEmpty())
            GTEST_SKIP() << "the client program is not built";
        prepareRegistry();
        socketPath = dir.filePath(QStringLiteral("vemo-events"));
        server = AppleScriptSupport::StartScriptAccess(app, socketPath);
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        server.reset();
        GraphTest::TearDown();
    }

    ClientRun run(const QStringList& args) { return runScriptClient(client, socketPath, args); }

    QSize pictureSize(const QStringList& params)
    {
        const QString out = dir.filePath(QStringLiteral("reply.png"));
        // An earlier call may have left a picture under this name. Removing it means that a run
        // that writes nothing gives a null image of size 0 by 0, not the old size.
        QFile::remove(out);
        const ClientRun r = run(QStringList{QStringLiteral("--out"), out, QStringLiteral("GGDa")} + params);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QImage(out, "PNG").size();
    }

    QString client;
    QString socketPath;
    // Must be declared before app, whose initialiser takes a pointer to it. Members are destroyed
    // in reverse order, so the server and app go first.
    const std::unique_ptr<AppScripts> scripts = AppleScriptSupport::Install(catalogue);
    App app{App::Parts{.scripts = scripts.get()}};
    std::unique_ptr<AppleEventServer> server;
};

TEST_F(GraphScriptTest, GGDaFitsThePictureInsideTheBound)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    QImage picture(600, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    graph->LastImage = picture;
    struct Case {
        QStringList params;
        QSize expected;
    };
    // The picture is 3 to 1 and the smaller of the two factors wins. A bound of 1200 by 1000 gives
    // min(2, 5) = 2, so 1200 by 400. An absent bound counts as the picture's own side: width 1200
    // alone gives min(2, 1) = 1 and no enlargement. Width 301 gives a height of 100.33, cut to
    // 100. The first row also finds the graph by a lower case name.
    const Case cases[] = {
        {{QStringLiteral("----=kitchen")}, QSize(600, 200)},
        {{QStringLiteral("----=Kitchen"), QStringLiteral("MWdt:int=300")}, QSize(300, 100)},
        {{QStringLiteral("----=Kitchen"), QStringLiteral("MWdt:int=1200"), QStringLiteral("MHgt:int=1000")},
         QSize(1200, 400)},
        {{QStringLiteral("----=Kitchen"), QStringLiteral("MWdt:int=1200")}, QSize(600, 200)},
        {{QStringLiteral("----=Kitchen"), QStringLiteral("MWdt:int=301"), QStringLiteral("MHgt:int=1000")},
         QSize(301, 100)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSize(c.params), c.expected) << c.params.join(QLatin1Char(' ')).toStdString();

    // An unknown graph is not handled, with a log line.
    const ClientRun r = run({QStringLiteral("GGDa"), QStringLiteral("----=Cellar")});
    // Exit code 1 means the program did not handle the event; 2, in the output file test below,
    // means the client could not write its file.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("unable to find a graph named \"Cellar")));
}

// The handler leaves the scaling and encoding to be done after it returns
// (off the main thread, by the script's server): the graph's picture is
// not touched by it, a later picture does not change the reply, and the
// reply then holds the PNG of the fitted size.
TEST_F(GraphScriptTest, GGDaLeavesScalingAndEncodingToBeDoneOffTheMainThread)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    QImage picture(600, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    graph->LastImage = picture;
    // The event is built by hand and given to the handler without a socket, so the state between
    // handling and replying can be examined.
    AppleEvent event(QStringLiteral("Vemo"), QStringLiteral("GGDa"));
    event.SetStringParam(QStringLiteral("----"), QStringLiteral("Kitchen"));
    event.SetIntegerParam(QStringLiteral("MWdt"), 8192);
    event.SetIntegerParam(QStringLiteral("MHgt"), 8192);
    ASSERT_TRUE(
        AppleScriptSupport::HandleDatabaseSuiteEvent(catalogue, QStringLiteral("Vemo"), QStringLiteral("GGDa"), event));
    EXPECT_TRUE(event.HasRepliesToMake());
    // The handler has succeeded, but the picture is not in the reply yet; it appears once
    // MakeReplies has run.
    EXPECT_EQ(event.ReplyRecord()->find(keyDirectObject), nullptr);

    QImage later(100, 100, QImage::Format_RGB32);
    later.fill(Qt::red);
    // Replaced between handling and encoding. The reply must still show the green picture that the
    // graph had when the event was handled.
    graph->LastImage = later;
    EXPECT_EQ(event.MakeReplies(), 0);
    const AEDesc* made = event.ReplyRecord()->find(keyDirectObject);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->descriptorType, typeData);
    const QImage png = QImage::fromData(made->data, "PNG");
    // The factor is min(8192 / 600, 8192 / 200) = 13.65, which gives a height of 2730.67, cut to
    // 2730.
    EXPECT_EQ(png.size(), QSize(8192, 2730));
    EXPECT_EQ(png.pixelColor(4000, 1000), QColor(Qt::darkGreen));
}

TEST_F(GraphScriptTest, GGDaDrawsAGraphThatHasNoPictureYet)
{
    addGraph(QStringLiteral("Fresh"), 1);
    // The graph has no picture, so the request depends on a redraw thread to draw one. The threads
    // must run before the client asks.
    startThreads();
    EXPECT_EQ(pictureSize({QStringLiteral("----=Fresh")}), QSize(120, 60));
    EXPECT_EQ(renderer.count(QStringLiteral("Fresh")), 1);
}

TEST_F(GraphScriptTest, TheClientsOutFileIsReplacedWholeOrKeptWhole)
{
    const GraphRef graph = addGraph(QStringLiteral("Kitchen"), 1);
    QImage picture(600, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    graph->LastImage = picture;
    const QString out = dir.filePath(QStringLiteral("reply.png"));
    const QByteArray previous = "the file the reply replaces, whole until then";
    // ASSERT_TRUE returns from the lambda alone, not from the test, and needs it to return void.
    const auto writePrevious = [&] {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(previous);
    };
    // A file that cannot be opened reads as empty, which matches neither the old content nor a
    // PNG.
    const auto outFile = [&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QStringList args{QStringLiteral("--out"), out, QStringLiteral("GGDa"), QStringLiteral("----=Kitchen")};

    writePrevious();
    ClientRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QImage::fromData(outFile(), "PNG").size(), QSize(600, 200));

    // The client inherits the cap: its write stops short of the picture.
    writePrevious();
    {
        // The braces limit the cap to this one run; it is lifted before the test reads the
        // results.
        const testsupport::FileSizeLimit cap(64);
        r = run(args);
    }
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vemo-event: cannot "))) << r.err.toStdString();
    EXPECT_EQ(outFile(), previous);
    // The failed run must not leave its temporary file behind. QDir::Hidden is needed because the
    // name starts with a dot and would otherwise not be listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral(".vemo-event-*")}, QDir::Files | QDir::Hidden),
              QStringList{});
}

TEST_F(GraphScriptTest, GGLsListsTheNamesInRegistryOrder)
{
    ClientRun r = run({QStringLiteral("GGLs")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Having no graphs is not an error: the client succeeds and prints nothing but, at most, white
    // space.
    EXPECT_EQ(r.out.trimmed(), QString());
    addGraph(QStringLiteral("Kitchen"), 1);
    addGraph(QStringLiteral("Hall"), 2);
    r = run({QStringLiteral("GGLs")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Kitchen comes before Hall because it was added first; the list is not sorted by name. The
    // last name ends with a newline too.
    EXPECT_EQ(r.out, QStringLiteral("Kitchen\nHall\n"));
}

}  // namespace
}  // namespace graphtest
