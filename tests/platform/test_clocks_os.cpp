/*
 * Holds the platform clocks and system queries against references the tests can compute
 * themselves. Fine clock readings bracket coarser ones, Qt's wall clock brackets the epoch clock,
 * and racing threads must get distinct readings. The version helpers take the version as an
 * argument, so Linux can run their macOS cases from a table. Memory use is measured around a block
 * the test fills, and the font list is compared with Qt's own names.
 */
#include "platform/Clocks.h"
#include "platform/OSInfo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(Clocks, MonotonicClocksNeverGoBack)
{
    double lastUs = Clocks::Microseconds();
    qint64 lastMs = Clocks::Milliseconds();
    qint64 lastTicks = Clocks::Ticks();
    for (int i = 0; i < 200000; ++i) {
        const double us = Clocks::Microseconds();
        const qint64 ms = Clocks::Milliseconds();
        const qint64 ticks = Clocks::Ticks();
        ASSERT_GE(us, lastUs);
        ASSERT_GE(ms, lastMs);
        ASSERT_GE(ticks, lastTicks);
        lastUs = us;
        lastMs = ms;
        lastTicks = ticks;
    }
}

TEST(Clocks, UnitsAgreeOverASleep)
{
    // Each coarser reading is bracketed by two microsecond readings, so the
    // comparison holds however long the thread is held up between reads.
    struct Reading {
        double usBefore;
        qint64 ms;
        qint64 ticks;
        double usAfter;
    };
    const auto read = [] {
        Reading r;
        r.usBefore = Clocks::Microseconds();
        r.ms = Clocks::Milliseconds();
        r.ticks = Clocks::Ticks();
        r.usAfter = Clocks::Microseconds();
        return r;
    };
    const Reading start = read();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const Reading end = read();
    // The sleep lies wholly inside the inner span. The time between the two millisecond or tick
    // readings is at least that span and at most the outer one, so each span gives one limit.
    const double shortestUs = end.usBefore - start.usAfter;
    const double longestUs = end.usAfter - start.usBefore;
    const qint64 ms = end.ms - start.ms;
    const qint64 ticks = end.ticks - start.ticks;
    EXPECT_GE(shortestUs, 120000.0);
    EXPECT_GE(ms, 120);
    // Whole units truncate: one unit either way.
    EXPECT_GE(double(ms), shortestUs / 1000.0 - 1.0);
    EXPECT_LE(double(ms), longestUs / 1000.0 + 1.0);
    // A tick is a sixtieth of a second: 120,000 microseconds are 7.2 ticks, so with both spans
    // near that length a difference of 7 or 8 passes.
    EXPECT_GE(double(ticks), shortestUs * 60.0 / 1e6 - 1.0);
    EXPECT_LE(double(ticks), longestUs * 60.0 / 1e6 + 1.0);
}

TEST(Clocks, UniqueMicrosecondsCountFromTheUnixEpoch)
{
    // Qt drops the part of the millisecond already gone, so this is a lower limit. The later
    // reading adds 1 to cover the rest of its own millisecond.
    const double before = double(QDateTime::currentMSecsSinceEpoch()) * 1000.0;
    const double id = Clocks::UniqueMicroseconds();
    const double after = double(QDateTime::currentMSecsSinceEpoch() + 1) * 1000.0;
    EXPECT_GE(id, before);
    EXPECT_LE(id, after + 1e6);  // strictly-increasing may run a little ahead
    // Present-day values are near 1.7e15, below 2^53 (about 9.0e15), so a double still holds each
    // whole microsecond exactly.
    EXPECT_EQ(id, std::floor(id));
}

TEST(Clocks, UniqueMicrosecondsNeverRepeatAcrossThreads)
{
    // Far more readings than microseconds pass, so the clock must step past
    // the wall clock; each thread sees its own readings strictly increasing
    // and no two threads ever get the same one.
    constexpr int kThreads = 6;
    constexpr int kPerThread = 50000;
    // Sized before the threads start, so each fills its own inner vector and the outer one never
    // reallocates under them.
    std::vector<std::vector<double>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            auto& mine = seen[size_t(t)];
            mine.reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i)
                mine.push_back(Clocks::UniqueMicroseconds());
        });
    }
    // All threads are joined before the first ASSERT, which returns from the test on failure;
    // destroying a joinable std::thread ends the program.
    for (auto& th : threads)
        th.join();
    std::vector<double> all;
    for (const auto& mine : seen) {
        for (size_t i = 1; i < mine.size(); ++i)
            ASSERT_LT(mine[i - 1], mine[i]);
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_LT(all.front(), Clocks::UniqueMicroseconds());
}

TEST(OSInfo, AnswersTruthfullyOnLinux)
{
    const std::optional<OSInfo::MacVersion> here = OSInfo::macOSVersion();
    EXPECT_FALSE(here.has_value());
    EXPECT_FALSE(OSInfo::isMavericks(here));
    EXPECT_FALSE(OSInfo::isHighSierra(here, true));
    EXPECT_FALSE(OSInfo::isHighSierra(here, false));
}

struct VersionCase {
    int major, minor;
    bool mavericks, highSierraOrLater, highSierraExactly;
};

// 11.0 and 14.2 have minors below 9, so they pass only if the major number is weighed before the
// minor.
const VersionCase kVersionCases[] = {
    {10, 8, false, false, false}, {10, 9, true, false, false}, {10, 12, true, false, false}, {10, 13, true, true, true},
    {10, 14, true, true, false},  {11, 0, true, true, false},  {14, 2, true, true, false},
};

class PretendedMacOS : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PretendedMacOS, VersionTestsFollowTheVersionHandedIn)
{
    const VersionCase& c = GetParam();
    const OSInfo::MacVersion pretended{c.major, c.minor};
    EXPECT_EQ(OSInfo::isMavericks(pretended), c.mavericks);
    EXPECT_EQ(OSInfo::isHighSierra(pretended, true), c.highSierraOrLater);
    EXPECT_EQ(OSInfo::isHighSierra(pretended, false), c.highSierraExactly);
    // the system's own answer is untouched by the pretence
    EXPECT_FALSE(OSInfo::isMavericks(OSInfo::macOSVersion()));
}

// GoogleTest allows only letters, digits and underscores here, so 10.13 becomes macOS_10_13.
INSTANTIATE_TEST_SUITE_P(Versions, PretendedMacOS, ::testing::ValuesIn(kVersionCases), [](const auto& info) {
    return "macOS_" + std::to_string(info.param.major) + "_" + std::to_string(info.param.minor);
});

TEST(OSInfo, MemoryInUseFollowsTouchedMemory)
{
    const qint64 before = OSInfo::MemoryInUse();
    ASSERT_GT(before, 0);
    // 64 MiB. Growth of half that is enough, which leaves room for other memory of the process to
    // shrink between the readings.
    constexpr size_t kBytes = 64u << 20;
    std::unique_ptr<char[]> block(new char[kBytes]);
    std::memset(block.get(), 1, kBytes);  // make the pages resident
    const qint64 during = OSInfo::MemoryInUse();
    EXPECT_GE(during - before, qint64(kBytes) / 2);
    EXPECT_EQ(block[kBytes - 1], 1);
}

TEST(OSInfo, ListsInstalledFontFamilies)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a GUI application";
    const QStringList families = OSInfo::InstalledFontFamilies();
    EXPECT_FALSE(families.isEmpty());
    // By the names users know, once each: a family that several foundries
    // make is one name, not "C059 [UKWN]" and "C059 [Urw]".
    EXPECT_EQ(families.size(), QSet<QString>(families.begin(), families.end()).size());
    for (const QString& family : families)
        EXPECT_FALSE(family.endsWith(QLatin1Char(']'))) << family.toStdString();
    for (const QString& tagged : QFontDatabase::families()) {
        // For "C059 [Urw]" the tag starts at index 4, leaving "C059". lastIndexOf gives -1 when
        // there is no tag, and tag > 0 also rules out an empty name.
        const qsizetype tag = tagged.lastIndexOf(QStringLiteral(" ["));
        if (tag > 0 && tagged.endsWith(QLatin1Char(']'))) {
            EXPECT_TRUE(families.contains(tagged.left(tag))) << tagged.toStdString();
        }
    }
}

}  // namespace
