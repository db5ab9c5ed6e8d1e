// One script session end to end: the program's socket in a folder of its
// own, the command-line client run as a separate process, events stored and
// answered against a fixture database, and the client's exit status and
// printed reply for a handled, an unhandled and a failed event; what the
// client says of requests that cannot be answered; and its help, which is
// the suite's own table.

#include "test_catalogue_support.h"

#include "core/App.h"
#include "platform/appleevents/AppleEventServer.h"
#include "platform/cThread.h"
#include "store/AppleScriptSupport.h"
#include "store/ScriptEventTable.h"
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

    // Not handled: an unknown unit, named.
    r = run({QStringLiteral("MRnt"), QStringLiteral("----=Cellar")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("vemo-event: Vemo did not handle the event MRnt: no unit has the name or id "
                                    "\"Cellar\"\n"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("unable to find a unit named \"Cellar")));

    // Negative sizes get harmless answers: no records, and the duty cycle
    // of an empty window by the last value (on).
    r = run({QStringLiteral("Rcnt"), QStringLiteral("kFor=Kitchen"), QStringLiteral("----:int=-3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QString());
    r = run({QStringLiteral("Dtcy"), QStringLiteral("----=Kitchen"), QStringLiteral("kFor:int=-5")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("100"));

    // Failed: a window the statistics do not answer, told as such; the
    // program answers the next.
    r = run({QStringLiteral("Dtcy"), QStringLiteral("----=Kitchen"), QStringLiteral("kFor:int=999999999999")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("vemo-event: the event failed in Vemo: Dtcy: the number of minutes (\"kFor\") "
                                    "must be from -527040000 to 527040000; 999999999999 is not\n"));
    r = run({QStringLiteral("MRnt"), QStringLiteral("----=Kitchen")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().left(4).toInt(), QDateTime::currentDateTime().date().year());

    // Usage errors never reach the program.
    r = run({QStringLiteral("Qury"), QStringLiteral("Strt=yesterday")});
    EXPECT_EQ(r.exitCode, 64);
}

// What a script is told of a request that cannot be answered, through the
// client: the reason after "not handled" (status 1), or the refusal
// (status 2), and never an error trapped by the program.
TEST_F(ScriptSocketTest, RequestsThatCannotBeAnsweredAreToldInPlainWords)
{
    int trapped = 0;
    cThread::SetTrappedExceptionHandler([&](std::exception_ptr, const std::string&) { ++trapped; });
    // A unit whose data file cannot be read: a folder stands in its place.
    writeUnitFiles(12, {{B, 1}});
    const std::shared_ptr<cDatabase> cellar(loadUnit(12, QStringLiteral("Cellar")).release());
    catalogue.gUnitIndexByID->insert(12, cellar);
    catalogue.gUnitIndexByName->insert(IndexSupport::NameKey(QStringLiteral("Cellar")), cellar);
    cellar->CloseFiles();
    ASSERT_TRUE(QFile::remove(dataPath(12)));
    ASSERT_TRUE(QDir().mkpath(dataPath(12) + QStringLiteral("/records")));
    cellar->blockCache()->ClearDiskCache(cellar.get());

    const QString missing = path(QStringLiteral("missing"));
    const QString failed = QStringLiteral("vemo-event: the event failed in Vemo: ");
    const QString unhandled = QStringLiteral("vemo-event: Vemo did not handle the event ");
    const struct {
        QStringList args;
        int status;
        QString says;
    } cases[] = {
        {{"MRpt", "----=Kitchen", "Strt=now", "Resl=60", "Cont:int=-5"},
         2,
         failed + "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; -5 is not"},
        {{"MRpt", "----=Kitchen", "Strt=now", "Resl=60", "Cont=2000000"},
         2,
         failed + "MRpt: the number of buckets (\"Cont\") must be from -1 to 1048575; 2000000 is not"},
        {{"GGDa", "----=Kitchen", "MWdt:int=-5", "MHgt:int=0"},
         2,
         failed + "GGDa: the width (\"MWdt\") must be from 0 to 8192; -5 is not"},
        {{"Qury", "----=Kitchen", "Strt=@0"},
         1,
         unhandled + "Qury: the end date (\"EndD\") is missing; a query needs both dates"},
        {{"Qury", "----=Kitchen", "Strt=@0", "EndD=now", "SavF=" + missing + "/kitchen.txt"},
         1,
         unhandled + "Qury: the folder \"" + missing + "\" of the text file to write (\"SavF\") does not exist"},
        {{"Qury", "----=Attic", "Strt=@0", "EndD=now"}, 1, unhandled + "Qury: no unit is named \"Attic\""},
        {{"Qury", "----=Cellar", "Strt=@0", "EndD=now"},
         2,
         failed + "Qury: the records of unit \"Cellar\" cannot be read now; Vemo's log says why"},
        {{"Rcnt", "kFor=Cellar", "----=3"},
         2,
         failed + "Rcnt: the records of unit \"Cellar\" cannot be read now; Vemo's log says why"},
        {{"Frob"},
         1,
         unhandled + "Frob: Vemo has no event \"Frob\"; its events are AdDt, MRpt, MRnt, Rcnt, Qury, "
                     "GGDa, GGLs, Dtcy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ClientRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.err, c.says + QLatin1Char('\n'));
        EXPECT_EQ(r.out, QString());
    }
    EXPECT_EQ(trapped, 0);
    EXPECT_FALSE(log.containsPart(QStringLiteral("trapped globally")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The client's help lists every event of the suite's table with each of its
// parameters: keyword, the client's type for its kind, needed or not, what
// it is and the values answered; an unknown event is a usage error.
TEST_F(ScriptSocketTest, TheClientsHelpIsTheSuitesTable)
{
    const auto help = [&](const QStringList& args) {
        QProcess process;
        process.start(client, args);
        EXPECT_TRUE(process.waitForFinished(10000));
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    };
    const auto [status, all] = help({QStringLiteral("--help")});
    EXPECT_EQ(status, 0);
    for (const ScriptEventTable::Event& event : ScriptEventTable::kEvents) {
        SCOPED_TRACE(QString(event.id).toStdString());
        const auto [one, text] = help({QStringLiteral("--help"), QString(event.id).toLower()});
        EXPECT_EQ(one, 0);
        EXPECT_TRUE(text.startsWith(event.id + QStringLiteral(": ") + QLatin1String(event.asks))) << text.toStdString();
        EXPECT_TRUE(all.contains(text)) << all.toStdString();
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2 + qsizetype(std::max<size_t>(event.params.size(), 1)));
        int row = 2;
        for (const ScriptEventTable::Param& p : event.params) {
            const QStringList words = lines[row++].simplified().split(QLatin1Char(' '));
            ASSERT_GE(words.size(), 4);
            EXPECT_EQ(words[0], p.keyword);
            EXPECT_EQ(words[1], QLatin1String(ScriptEventTable::TypeName(p.kind)));
            EXPECT_EQ(words[2], p.needed ? QStringLiteral("needed") : QStringLiteral("optional"));
            const QString rest = words.mid(3).join(QLatin1Char(' '));
            EXPECT_TRUE(rest.startsWith(QLatin1String(p.what))) << rest.toStdString();
            if (p.bounded()) {
                EXPECT_TRUE(rest.contains(ScriptEventTable::RangeText(p))) << rest.toStdString();
            }
        }
    }
    // The ranges it prints are the ones the program refuses by.
    EXPECT_TRUE(all.contains(QStringLiteral("Cont  int       needed   the number of buckets, from -1 to 1048575")))
        << all.toStdString();
    QProcess unknown;
    unknown.start(client, {QStringLiteral("--help"), QStringLiteral("Frob")});
    ASSERT_TRUE(unknown.waitForFinished(10000));
    EXPECT_EQ(unknown.exitCode(), 64);
    EXPECT_TRUE(
        QString::fromUtf8(unknown.readAllStandardError()).startsWith(QStringLiteral("vemo-event: no event \"Frob\"")));
}
