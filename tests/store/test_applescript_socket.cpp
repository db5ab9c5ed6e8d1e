// One script session end to end: the program's socket in a folder of its
// own, the command-line client run as a separate process, events stored and
// answered against a fixture database, and the client's exit status and
// printed reply for a handled, an unhandled and a failed event.

#include "test_catalogue_support.h"

#include "core/App.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cThread.h"
#include "store/AppleScriptSupport.h"
#include "tests/support/ScriptClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>

using namespace cattest;

namespace {

constexpr double B = 3.0e9;

using testsupport::ClientRun;

class ScriptSocketTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        client = QCoreApplication::applicationDirPath() + QStringLiteral("/../vemo-event");
        if (!QFileInfo(client).isExecutable())
            GTEST_SKIP() << "the client program is not built: " << client.toStdString();
        writeUnitFiles(11, {{B, 1}, {B + 60, 0}, {B + 120, 2.5}});
        kitchen.reset(loadUnit(11, QStringLiteral("Kitchen")).release());
        catalogue.gUnitIndexByID->insert(11, kitchen);
        catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(QStringLiteral("Kitchen")), kitchen);
        cThread::SetTrappedExceptionHandler([](std::exception_ptr, const std::string&) {});
        socketPath = path(QStringLiteral("vemo-events"));
        server = AppleScriptSupport::StartScriptAccess(app, socketPath);
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override
    {
        server.reset();
        cThread::SetTrappedExceptionHandler(nullptr);
        kitchen.reset();
        CatalogueTest::TearDown();
    }

    // Runs the client while this thread's loop serves the socket.
    ClientRun run(const QStringList& args) { return testsupport::runScriptClient(client, socketPath, args); }

    QString client;
    QString socketPath;
    const std::unique_ptr<AppScripts> scripts = AppleScriptSupport::Install(catalogue);
    App app{App::Parts{.scripts = scripts.get()}};
    std::unique_ptr<AppleEventServer> server;
    std::shared_ptr<cDatabase> kitchen;
    LogCapture log;
};

}  // namespace

TEST_F(ScriptSocketTest, EventsTravelThroughTheSocketAndTheClientPrintsTheReply)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Store two values from one list; the client prints nothing.
    ClientRun r = run({QStringLiteral("AdDt"), QStringLiteral("----:list=[\"Kitchen\", 21.5, \"Attic\", 3]")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    kitchen->Flush();
    EXPECT_EQ(recordsOnDisk(11).back().second, 21.5);
    ASSERT_NE(catalogue.GetDatabaseByName(QStringLiteral("Attic")), nullptr);
    EXPECT_EQ(catalogue.GetDatabaseByName(QStringLiteral("Attic"))->CurrentValue(), 3);

    // A record list: one record per line, date and value.
    const DateValue first(B), second(B + 60);
    r = run({QStringLiteral("Qury"), QStringLiteral("----=Kitchen"), QStringLiteral("Strt=@") + QString::number(B),
             QStringLiteral("EndD=") + second.SQLDateTime()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, first.SQLDateTime() + QStringLiteral(", 1\n") + second.SQLDateTime() + QStringLiteral(", 0\n"));

    // Not handled: an unknown unit.
    r = run({QStringLiteral("MRnt"), QStringLiteral("----=Cellar")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("did not handle"))) << r.err.toStdString();
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit named \"Cellar")));

    // Negative sizes get harmless answers: no records, and the duty cycle
    // of an empty window by the last value (on).
    r = run({QStringLiteral("Rcnt"), QStringLiteral("kFor=Kitchen"), QStringLiteral("----:int=-3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QString());
    r = run({QStringLiteral("Dtcy"), QStringLiteral("----=Kitchen"), QStringLiteral("kFor:int=-5")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("100"));

    // Failed: a window the statistics refuse; the program answers the next.
    r = run({QStringLiteral("Dtcy"), QStringLiteral("----=Kitchen"), QStringLiteral("kFor:int=999999999999")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("RequestLimitException"))) << r.err.toStdString();
    r = run({QStringLiteral("MRnt"), QStringLiteral("----=Kitchen")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().left(4).toInt(), QDateTime::currentDateTime().date().year());

    // Usage errors never reach the program.
    r = run({QStringLiteral("Qury"), QStringLiteral("Strt=yesterday")});
    EXPECT_EQ(r.exitCode, 64);
}
