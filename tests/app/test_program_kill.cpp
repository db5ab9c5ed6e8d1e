// The whole program killed at random moments while the host streams to it
// (tests/support/ProgramKillRun.h): after every restart each acknowledged
// update is stored, nothing foreign, torn or out of order is, no temporary
// file is left and the catalogue decodes. A few kills here; the bench
// bench_program_kill runs a hundred and more.

#include "tests/support/ProgramKillRun.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

#ifdef VEMO_PROGRAM

TEST(ProgramKill, EveryAcknowledgedUpdateSurvivesAKillAndNothingElseIsStored)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    programkill::Run run(QStringLiteral(VEMO_PROGRAM), home.path(), true);
    const programkill::Report report = run.Go(5, 20261217);
    EXPECT_TRUE(report.faults.isEmpty()) << report.faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(report.kills, 5);
    EXPECT_GT(report.acknowledged, 0);
    EXPECT_GE(report.stored, report.acknowledged);
}

#else
TEST(ProgramKill, NeedsTheProgram)
{
    GTEST_SKIP() << "the Vemo program is not built";
}
#endif

}  // namespace
