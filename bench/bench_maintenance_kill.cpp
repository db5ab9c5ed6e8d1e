// Reliability run: a child process reaps, rebuilds or range-deletes a unit
// of 500,000 records and is killed (SIGKILL) at a random moment of the job,
// at least 200 times in all. After each kill a later start must find the
// unit's old records or exactly the records the job keeps, never fewer, an
// index that agrees with the data, and no temporary file that the start
// does not remove. Prints the figures and PASS/FAIL.

#include "tests/support/KilledRewriter.h"

#include "platform/Clocks.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace killedrewriter;

namespace {

constexpr qint64 kRecords = 500'000;
constexpr int kKillsPerJob = 70;

// The child's state, shared with the parent: 1 started, 2 finished.
volatile int* gState = nullptr;

pid_t startChild(const QString& folder, Job job)
{
    *gState = 0;
    const pid_t child = fork();
    if (child == 0) {
        *gState = 1;
        runJob(folder, job, kRecords);
        *gState = 2;
        for (;;)
            pause();
    }
    return child;
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    gState = static_cast<volatile int*>(
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    const std::vector<Record> records = fixture(kRecords);
    QRandomGenerator rng(2026);
    int kills = 0, failures = 0, oldSeen = 0, newSeen = 0;
    for (const Job job : kJobs) {
        // How long the whole job takes, measured once without a kill.
        writeFixture(dir.path(), records);
        double t0 = Clocks::Microseconds();
        pid_t child = startChild(dir.path(), job);
        while (*gState != 2)
            usleep(100);
        const double jobUs = Clocks::Microseconds() - t0;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        for (int round = 0; round < kKillsPerJob; ++round) {
            writeFixture(dir.path(), records);
            child = startChild(dir.path(), job);
            while (*gState == 0)
                usleep(50);
            usleep(useconds_t(rng.bounded(quint32(jobUs * 1.1) + 1)));
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            ++kills;
            const Outcome outcome = checkAfterKill(dir.path(), job, records);
            (outcome.old ? oldSeen : newSeen) += 1;
            if (!outcome.error.empty()) {
                ++failures;
                std::printf("%s, kill %d: FAILED: %s\n", jobName(job), round, outcome.error.c_str());
            }
        }
        std::printf("%s: one uncut job takes %.0f ms\n", jobName(job), jobUs / 1000);
    }
    std::printf("kills: %d; found the old records: %d, the kept records: %d\n", kills, oldSeen, newSeen);
    std::printf("kills after which records were lost, an index disagreed or a temporary file stayed: %d: %s\n",
                failures, failures == 0 && kills >= 200 ? "PASS" : "FAIL");
    return failures == 0 && kills >= 200 ? 0 : 1;
}
