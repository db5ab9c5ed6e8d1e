// Maintenance jobs killed at random moments: after each kill a later start
// finds the unit's old records or exactly the records the job keeps, an
// index that agrees with them, and no temporary file it leaves behind.

#include "MaintenanceTestSupport.h"

#include "tests/support/KilledRewriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

using namespace maintenancetest;
using namespace killedrewriter;

namespace {

constexpr qint64 kRecords = 60'000;

// Run only as the child of KilledJobsLoseNoRecord: runs one job on the unit
// in VEMO_REWRITER_DIR, then waits to be killed.
TEST(MaintenanceRewriterChild, RunJobUntilKilled)
{
    const QString folder = qEnvironmentVariable("VEMO_REWRITER_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    writeFile(filePath(folder, QStringLiteral("started")), "1");
    runJob(folder, Job(qEnvironmentVariableIntValue("VEMO_REWRITER_JOB")), kRecords);
    writeFile(filePath(folder, QStringLiteral("finished")), "1");
    for (;;)
        QThread::sleep(1);
}

class KillTest : public MaintenanceTest {};

TEST_F(KillTest, KilledJobsLoseNoRecord)
{
    const std::vector<killedrewriter::Record> records = fixture(kRecords);
    QRandomGenerator rng(77);
    int finishedRounds = 0;
    for (const Job job : kJobs) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(jobName(job)) + " round " + std::to_string(round));
            writeFixture(dir.path(), records);
            QFile::remove(path(QStringLiteral("started")));
            QFile::remove(path(QStringLiteral("finished")));
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VEMO_REWRITER_DIR"), dir.path());
            env.insert(QStringLiteral("VEMO_REWRITER_JOB"), QString::number(int(job)));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=MaintenanceRewriterChild.RunJobUntilKilled")});
            ASSERT_TRUE(child.waitForStarted(10000));
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(path(QStringLiteral("started"))) && waited.elapsed() < 20000)
                QThread::msleep(2);
            ASSERT_TRUE(QFile::exists(path(QStringLiteral("started"))));
            // The last round of each job lets it finish first.
            QThread::msleep(round == 2 ? 0 : 1 + rng.bounded(120));
            if (round == 2)
                while (!QFile::exists(path(QStringLiteral("finished"))) && waited.elapsed() < 60000)
                    QThread::msleep(5);
            child.kill();
            ASSERT_TRUE(child.waitForFinished(10000));
            const bool finished = QFile::exists(path(QStringLiteral("finished")));
            QFile::remove(path(QStringLiteral("started")));
            QFile::remove(path(QStringLiteral("finished")));
            const Outcome outcome = checkAfterKill(dir.path(), job, records);
            EXPECT_EQ(outcome.error, "");
            if (finished) {
                ++finishedRounds;
                EXPECT_FALSE(outcome.old) << "a finished job's records are the kept ones";
            }
        }
    }
    EXPECT_GE(finishedRounds, 3);
}

}  // namespace
