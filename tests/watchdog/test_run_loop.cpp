// The watchdog's run loop on an injected clock, pause and power manager, with
// its input through a real pipe: what each pass does with the bytes it reads,
// when the display is woken, what is printed and how the run ends.

#include "core/WatchdogPipe.h"
#include "watchdog/App.h"
#include "watchdog/PowerAssertion.h"
#include "watchdog/StandardInputStream.h"

#include <QList>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using wendrel::App;

namespace {

const QString kStart = QString::fromLatin1(WatchdogPipe::kStartLine);
const QString kWake = QString::fromLatin1(WatchdogPipe::kWakeLine);

// The power manager as the loop sees it: records each declaration at the
// clock's time and hands back a new id each time.
struct FakePower : PowerAssertion {
    struct Declaration {
        double atMs;
        qint64 idGiven;
        QString name;
        int userType;
    };
    qint64 DeclareUserActivity(const QString& assertionName, int userType, qint64& assertionID) override
    {
        declarations.push_back({*clockUs / 1000.0, assertionID, assertionName, userType});
        assertionID = 7000 + static_cast<qint64>(declarations.size());
        *clockUs += takesMs * 1000.0;
        return status;
    }
    std::vector<double> wakeTimes() const
    {
        std::vector<double> times;
        for (const Declaration& d : declarations)
            times.push_back(d.atMs);
        return times;
    }

    double* clockUs = nullptr;
    double takesMs = 0;  // how long a declaration keeps the loop
    qint64 status = 0;
    std::vector<Declaration> declarations;
};

// One run of the loop. The clock starts at 1,000,000 us and moves only in the
// pauses (500 ms each unless told) and in a slow declaration; pass N then
// reads the clock at 1000 + 500 N ms. Bytes reach the loop through a pipe,
// written just before the pass that is to read them.
class LoopRig {
public:
    static constexpr int kMaxPasses = 200;

    LoopRig()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_readEnd = fds[0];
        m_writeEnd = fds[1];
        m_input = std::make_unique<StandardInputStream>(m_readEnd);
        power.clockUs = &clockUs;

        services.Microseconds = [this] {
            ++readings;
            if (failAtReading && readings == *failAtReading)
                throw std::runtime_error("the clock failed");
            return clockUs;
        };
        services.Pause = [this](int ms) {
            pausesAsked.push_back(ms);
            const auto longer = pauseMs.find(m_pass);
            clockUs += (longer != pauseMs.end() ? longer->second : ms) * 1000.0;
            ++m_pass;
            if (m_pass > kMaxPasses)
                throw std::runtime_error("the loop did not end");
            feed();
        };
        services.WriteOutput = [this](const QByteArray& bytes) { output += bytes; };
        services.WriteError = [this](const QByteArray& bytes) { errors += bytes; };
        services.Input = m_input.get();
        services.Power = &power;
    }
    ~LoopRig()
    {
        ::close(m_readEnd);
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
    }

    int run(const QStringList& arguments = {})
    {
        feed();
        App app(lapseThresholdMs);
        return app.Run(services, arguments);
    }

    QStringList lines() const
    {
        QStringList all = QString::fromUtf8(output).split(QLatin1Char('\n'));
        if (all.last().isEmpty())
            all.removeLast();
        return all;
    }
    QStringList startAndWakes(int wakes) const
    {
        QStringList expected{kStart};
        for (int i = 0; i < wakes; ++i)
            expected << kWake;
        return expected;
    }

    // Bytes that have arrived when pass N reads, and the pass before which
    // the writer closes its end.
    std::map<int, QByteArray> arrivals;
    std::optional<int> closeBeforePass;
    // Pauses of another length (ms), by the pass they follow.
    std::map<int, double> pauseMs;
    // The clock reading, counted from 1, that throws.
    std::optional<int> failAtReading;
    double lapseThresholdMs = WatchdogPipe::kLapseThresholdMs;

    double clockUs = 1'000'000.0;
    int readings = 0;
    FakePower power;
    ConsoleApplication::Services services;
    QByteArray output;
    QByteArray errors;
    std::vector<int> pausesAsked;

private:
    void feed()
    {
        const auto bytes = arrivals.find(m_pass);
        if (bytes != arrivals.end() && ::write(m_writeEnd, bytes->second.constData(), bytes->second.size()) < 0)
            throw std::runtime_error("pipe write failed");
        if (closeBeforePass && *closeBeforePass == m_pass) {
            ::close(m_writeEnd);
            m_writeEnd = -1;
        }
    }

    int m_pass = 0;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<StandardInputStream> m_input;
};

}  // namespace

// When the display is woken: more than 5,000 ms after the start, the last
// heartbeat read or the last wake, measured on the clock at each pass's test.
TEST(WatchdogRunLoop, WakesOnlyAfterMoreThanTheLapseThreshold)
{
    struct Case {
        const char* name;
        std::map<int, QByteArray> arrivals;
        std::map<int, double> pauseMs;
        std::vector<double> wakes;
    };
    std::map<int, QByteArray> everyOtherPassUntil20;
    for (int pass = 0; pass <= 20; pass += 2)
        everyOtherPassUntil20[pass] = "P";
    everyOtherPassUntil20[33] = "Q";

    const Case cases[] = {
        // Pass 10 is exactly 5,000 ms after the start: no lapse. Each wake
        // starts a new span.
        {"silent from the start", {{34, "Q"}}, {}, {6500, 12000, 17500}},
        // Readings of 1,000,000 and 6,000,500 us differ by 5000.5 ms.
        {"half a millisecond past the threshold", {{12, "Q"}}, {{9, 500.5}}, {6000.5}},
        // A beat a second keeps it quiet; the silence after the last one
        // counts from the pass that read it (pass 20, at 11,000 ms).
        {"heartbeat, then silence", everyOtherPassUntil20, {}, {16500}},
        // Six seconds pass in one pause, but the beat read in that pass comes
        // before the pass's test.
        {"heartbeat read after six seconds", {{4, "P"}, {16, "Q"}}, {{3, 6000}}, {14000}},
        {"six seconds without a heartbeat", {{5, "Q"}}, {{3, 6000}}, {8500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        rig.arrivals = c.arrivals;
        rig.pauseMs = c.pauseMs;
        EXPECT_EQ(rig.run(), WatchdogPipe::kQuitExitStatus) << rig.errors.toStdString();
        EXPECT_EQ(rig.power.wakeTimes(), c.wakes);
        EXPECT_EQ(rig.lines(), rig.startAndWakes(static_cast<int>(c.wakes.size())));
        EXPECT_TRUE(rig.errors.isEmpty());
        for (int ms : rig.pausesAsked)
            EXPECT_EQ(ms, WatchdogPipe::kPassPauseMs);
    }
}

// A shortened threshold (what the program tests run with) moves the wakes
// and nothing else; only a positive number of milliseconds in the setting
// shortens it, so an unset or garbled one leaves the program's own.
TEST(WatchdogRunLoop, TheLapseThresholdCanBeShortened)
{
    LoopRig rig;
    rig.lapseThresholdMs = 1200;
    rig.arrivals = {{4, "P"}, {12, "Q"}};
    EXPECT_EQ(rig.run(), WatchdogPipe::kQuitExitStatus);
    // Silent from 1,000 ms: pass 3 (2,500 ms) is 1,500 ms later. The beat read
    // by pass 4 (3,000 ms) restarts the span, so pass 7 (4,500 ms) wakes, and
    // pass 10 (6,000 ms) after it.
    EXPECT_EQ(rig.power.wakeTimes(), (std::vector<double>{2500, 4500, 6000}));
    EXPECT_EQ(rig.lines(), rig.startAndWakes(3));

    struct Case {
        QByteArray setting;
        double thresholdMs;
    };
    const Case cases[] = {
        {"", WatchdogPipe::kLapseThresholdMs},
        {"300", 300},
        {" 1500.5\n", 1500.5},
        {"0", WatchdogPipe::kLapseThresholdMs},
        {"-200", WatchdogPipe::kLapseThresholdMs},
        {"inf", WatchdogPipe::kLapseThresholdMs},
        {"nan", WatchdogPipe::kLapseThresholdMs},
        {"12ms", WatchdogPipe::kLapseThresholdMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        EXPECT_EQ(App::LapseThresholdFrom(c.setting), c.thresholdMs);
    }
}

// Only the upper-case "P" is a heartbeat, however many arrive together and
// whatever surrounds it; everything else is passed over without a word.
TEST(WatchdogRunLoop, OnlyTheHeartbeatByteCountsAsOne)
{
    struct Case {
        QByteArray bytes;
        bool heartbeat;
    };
    const Case cases[] = {
        {"P", true},         {"PPP", true},         {"P\n", true},
        {"\r\n P \t", true}, {"\n \r\t", false},    {QByteArray("\0\0", 2), false},
        {"pq", false},       {"aZ\x80\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        LoopRig rig;
        // Pass 4 reads its bytes 7,500 ms after the start.
        rig.pauseMs = {{3, 6000}};
        rig.arrivals = {{4, c.bytes}, {5, "Q"}};
        EXPECT_EQ(rig.run(), WatchdogPipe::kQuitExitStatus);
        EXPECT_EQ(rig.power.wakeTimes(), c.heartbeat ? std::vector<double>{} : std::vector<double>{8500});
        EXPECT_TRUE(rig.errors.isEmpty());
    }
}

// The quit byte ends the run at once with status 0, whatever else arrives
// with it; the end of input without it ends the run too, without a wake.
TEST(WatchdogRunLoop, EndsOnTheQuitByteOrTheEndOfInput)
{
    struct Case {
        const char* name;
        QStringList arguments;
        std::map<int, QByteArray> arrivals;
        std::map<int, double> pauseMs;
        std::optional<int> closeBeforePass;
        int status;
        int passes;
        bool saysInputEnded;
    };
    const Case cases[] = {
        {"quit before anything", {}, {{0, "Q"}}, {}, {}, WatchdogPipe::kQuitExitStatus, 0, false},
        {"quit among heartbeats", {}, {{0, "P"}, {1, "PxQP\n"}}, {}, {}, WatchdogPipe::kQuitExitStatus, 1, false},
        {"arguments change nothing", {"--help", "Q"}, {{2, "Q"}}, {}, {}, WatchdogPipe::kQuitExitStatus, 2, false},
        {"quit, then the pipe closes", {}, {{3, "Q"}}, {}, 3, WatchdogPipe::kQuitExitStatus, 3, false},
        // Nine silent seconds, then the end: no wake for a Vemo that is gone.
        {"the pipe closes", {}, {{0, "P"}}, {{0, 9000}}, 1, WatchdogPipe::kInputEndedExitStatus, 1, true},
        {"a heartbeat, then the pipe closes", {}, {{2, "P"}}, {}, 2, WatchdogPipe::kInputEndedExitStatus, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        rig.arrivals = c.arrivals;
        rig.pauseMs = c.pauseMs;
        rig.closeBeforePass = c.closeBeforePass;
        EXPECT_EQ(rig.run(c.arguments), c.status);
        EXPECT_EQ(static_cast<int>(rig.pausesAsked.size()), c.passes);
        EXPECT_EQ(rig.lines(), QStringList{kStart});
        EXPECT_TRUE(rig.power.declarations.empty());
        EXPECT_EQ(QString::fromUtf8(rig.errors),
                  c.saysInputEnded ? QString::fromLatin1(App::kInputEndedLine) + QLatin1Char('\n') : QString());
    }
}

// Each declaration is made for the local user under the watchdog's name and
// is handed the id the one before left; a failed declaration still prints the
// wake line and restarts the span.
TEST(WatchdogRunLoop, DeclarationsCarryTheirIdAndTheirStatusIsNotExamined)
{
    LoopRig rig;
    rig.power.status = -1;
    rig.arrivals = {{34, "Q"}};
    EXPECT_EQ(rig.run(), WatchdogPipe::kQuitExitStatus);
    ASSERT_EQ(rig.power.declarations.size(), 3u);
    std::vector<qint64> ids;
    for (const FakePower::Declaration& d : rig.power.declarations) {
        ids.push_back(d.idGiven);
        EXPECT_EQ(d.name, QString::fromLatin1(App::kAssertionName));
        EXPECT_EQ(d.userType, PowerAssertion::kLocalUser);
    }
    EXPECT_EQ(ids, (std::vector<qint64>{0, 7001, 7002}));
    EXPECT_EQ(rig.power.wakeTimes(), (std::vector<double>{6500, 12000, 17500}));
    EXPECT_EQ(rig.lines(), rig.startAndWakes(3));
}

// The next span counts from a reading taken after the wake, so a wake that
// took two seconds does not bring the next one two seconds closer.
TEST(WatchdogRunLoop, ASlowWakeDoesNotShortenTheNextSpan)
{
    LoopRig rig;
    rig.power.takesMs = 2000;
    rig.arrivals = {{23, "Q"}};
    EXPECT_EQ(rig.run(), WatchdogPipe::kQuitExitStatus);
    // First wake at pass 11; it ends at 8,500 ms, so pass 21 (13,500 ms) is
    // exactly 5,000 ms later and pass 22 wakes.
    EXPECT_EQ(rig.power.wakeTimes(), (std::vector<double>{6500, 14000}));
}

// An error in any step ends the run with the failure status and says why on
// standard error; standard output holds only what was printed before.
TEST(WatchdogRunLoop, AnErrorEndsTheRun)
{
    struct Case {
        const char* name;
        int failAtReading;  // 0: the clock does not fail
        bool withInput;
        const char* said;
    };
    const Case cases[] = {
        {"the clock fails at its first reading", 1, true, "the clock failed"},
        {"the clock fails in the pass that would wake", 3, true, "the clock failed"},
        {"no standard input", 0, false, "no standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRig rig;
        if (c.failAtReading)
            rig.failAtReading = c.failAtReading;
        if (!c.withInput)
            rig.services.Input = nullptr;
        rig.pauseMs = {{0, 9000}};  // a wake would be due from the second pass on
        EXPECT_EQ(rig.run(), WatchdogPipe::kFailedExitStatus);
        EXPECT_EQ(rig.lines(), QStringList{kStart});
        EXPECT_TRUE(rig.power.declarations.empty());
        EXPECT_TRUE(rig.errors.contains(c.said)) << rig.errors.toStdString();
        EXPECT_TRUE(rig.errors.endsWith('\n'));
    }
}

namespace {
// Reads the loop's clock in place of running the loop.
class ClockProbe : public App {
public:
    std::vector<double> readings;
    bool failurePassedOn = false;

protected:
    qint64 Event_Run(const QStringList&) override
    {
        for (int i = 0; i < 4; ++i)
            readings.push_back(milliseconds());
        try {
            milliseconds();
        } catch (const std::range_error&) {
            failurePassedOn = true;
        }
        return 0;
    }
};
}  // namespace

// Milliseconds keep their fraction; a failing clock's own exception reaches
// the caller.
TEST(WatchdogRunLoop, MillisecondsKeepTheirFraction)
{
    const double microseconds[] = {0, 999, 1'000'000, 6'000'500};
    int reading = 0;
    ConsoleApplication::Services services;
    services.Microseconds = [&]() -> double {
        if (reading == 4)
            throw std::range_error("clock gone");
        return microseconds[reading++];
    };
    ClockProbe probe;
    EXPECT_EQ(probe.Run(services, {}), WatchdogPipe::kQuitExitStatus);
    EXPECT_EQ(probe.readings, (std::vector<double>{0, 0.999, 1000, 6000.5}));
    EXPECT_TRUE(probe.failurePassedOn);
}
