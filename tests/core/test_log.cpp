// The program-wide log: hand-over from workers, holding lines until the host
// link exists, the exception logger and the unhandled-error policy.

#include "core/App.h"
#include "core/Log.h"
#include "core/RuntimeException.h"
#include "platform/MainThread.h"
#include "platform/cThread.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testsupport;
using Globals::WriteLog;

namespace logprobe {
// A qualified type that does not record a stack.
struct ForeignError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
}  // namespace logprobe

namespace {

// Runs any callable on a worker thread, so that a test can write its thread body in place.
class FunctionThread : public cThread {
public:
    explicit FunctionThread(std::function<void()> body) : mBody(std::move(body)) {}
    ~FunctionThread() override
    {
        // Run() uses mBody, which is destroyed as soon as this destructor's body ends, so the
        // thread must have stopped by then. The base destructor would be too late to wait.
        waitUntil([this] { return State() == ThreadState::NotRunning; });
    }

protected:
    void Run() override { mBody(); }

private:
    std::function<void()> mBody;
};

// Not inlined, so that this function and its caller each keep a stack frame of their own for the
// tests that list the stack.
__attribute__((noinline)) void raiseOwnError()
{
    throw RuntimeException("deep failure");
}
__attribute__((noinline)) void callsRaise()
{
    raiseOwnError();
    asm volatile("");  // keeps the call from becoming a tail call
}

}  // namespace

TEST(WriteLog, MainThreadLineGoesToTheRemoteLogAtOnce)
{
    LogCapture log;
    WriteLog(QStringLiteral("hello"), Globals::kError);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], (LogLine{QStringLiteral("hello"), QStringLiteral("kwRd")}));
    // With a handler in place nothing may be held back as well, or the line would appear again in
    // the replay.
    EXPECT_TRUE(Globals::gLog.startupLogInfo.isEmpty());
}

TEST(WriteLog, WithoutHostLinkOnlyTheTextIsHeldAndTheOldestGoFirst)
{
    // Without a handler WriteLog has nowhere to send a line and holds it instead.
    Globals::setRemoteLogHandler(nullptr);
    Globals::gLog.startupLogInfo.clear();
    WriteLog(QStringLiteral("first"), Globals::kError);
    // The colour is not kept: held lines are a plain list of strings.
    EXPECT_EQ(Globals::gLog.startupLogInfo, QStringList{QStringLiteral("first")});

    // Together with "first" this writes limit + 5 lines. Five go: "first" and 0 to 3, so the
    // oldest left is "4" and the newest is limit + 3.
    for (int i = 0; i < Globals::kStartupLogLimit + 4; ++i)
        WriteLog(QString::number(i), Globals::kOrdinary);
    EXPECT_EQ(Globals::gLog.startupLogInfo.size(), Globals::kStartupLogLimit);
    EXPECT_EQ(Globals::gLog.startupLogInfo.first(), QStringLiteral("4"));
    EXPECT_EQ(Globals::gLog.startupLogInfo.last(), QString::number(Globals::kStartupLogLimit + 3));
    // The replay says how many went.
    const QStringList taken = Globals::takeStartupLogLines();
    // The held lines plus the one in front that counts the dropped ones.
    ASSERT_EQ(taken.size(), Globals::kStartupLogLimit + 1);
    EXPECT_EQ(taken.first(), QStringLiteral("5 earlier log lines were dropped while the host was not ready"));
    EXPECT_TRUE(Globals::gLog.startupLogInfo.isEmpty());
}

// Held lines are bounded in size as well as in number: lines of megabytes
// each (a unit list's names in them) held hundreds of megabytes until the
// host was ready. A long line is cut; past the bound of characters the
// oldest lines go, and the replay begins with a line that counts them.
TEST(WriteLog, HeldLinesAreBoundedInSizeAndTheDroppedOnesCounted)
{
    Globals::setRemoteLogHandler(nullptr);
    // Taking the lines also resets the count of dropped ones, so what earlier tests left behind
    // does not enter the sum below.
    Globals::takeStartupLogLines();
    const QString long64k(64 * 1024, QLatin1Char('x'));
    constexpr int kLines = 700;
    for (int i = 0; i < kLines; ++i)
        WriteLog(QString::number(i) + QLatin1Char(' ') + long64k, Globals::kOrdinary);
    WriteLog(QStringLiteral("short"), Globals::kOrdinary);

    const QStringList held = Globals::gLog.startupLogInfo;
    qsizetype chars = 0;
    for (const QString& line : held) {
        chars += line.size();
        // The 64 extra characters leave room for the note on a cut line; "(cut from 65540
        // characters)" takes 27.
        EXPECT_LE(line.size(), Globals::kStartupLogLineChars + 64);
    }
    EXPECT_LE(chars, Globals::kStartupLogChars);
    ASSERT_GE(held.size(), 2);
    EXPECT_LT(held.size(), kLines);
    EXPECT_EQ(held.last(), QStringLiteral("short"));
    EXPECT_TRUE(held[held.size() - 2].startsWith(QString::number(kLines - 1) + QStringLiteral(" xxx")));
    // The note gives the length before the cut: 65536 characters plus 4 for the prefix "699 ".
    EXPECT_TRUE(held[held.size() - 2].endsWith(QStringLiteral("(cut from %1 characters)").arg(long64k.size() + 4)));

    const QStringList taken = Globals::takeStartupLogLines();
    ASSERT_EQ(taken.size(), held.size() + 1);
    // 701 lines were written, the 700 long ones and "short", so whatever is not held must have
    // been counted as dropped.
    EXPECT_EQ(
        taken.first(),
        QStringLiteral("%1 earlier log lines were dropped while the host was not ready").arg(kLines + 1 - held.size()));
    EXPECT_TRUE(Globals::takeStartupLogLines().isEmpty()) << "the count goes with the lines it counted";
}

TEST(WriteLog, WorkerLinesReachTheMainThreadInOrder)
{
    LogCapture log;
    FunctionThread worker([] {
        for (int i = 1; i <= 5; ++i) {
            WriteLog(QStringLiteral("worker %1").arg(i), i == 3 ? Globals::kError : Globals::kOrdinary);
            // Gives the main thread a chance to run between lines, so that the order is tested
            // across hand-overs.
            cThread::Current()->Sleep(0);
        }
    });
    // The worker is declared after the log, so it is destroyed first and its destructor waits for
    // the thread while the lambda's target still exists.
    worker.Start();
    ASSERT_TRUE(waitUntil([&] { return log.lines.size() == 5; }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log.lines[i].message, QStringLiteral("worker %1").arg(i + 1));
        EXPECT_EQ(log.lines[i].colour, i == 2 ? QStringLiteral("kwRd") : QStringLiteral("kwBl"));
        EXPECT_TRUE(log.lines[i].onMainThread);
    }
}

TEST(DescribeException, HeaderNamesTheDynamicTypeAndContext)
{
    struct Case {
        std::function<void()> raise;
        QString context;
        QString header;
    };
    const Case cases[] = {
        {[] { throw std::out_of_range("x"); }, QStringLiteral("AddDatapoint (Porch) step 3"),
         QStringLiteral("std::out_of_range AddDatapoint (Porch) step 3")},
        // An empty context still leaves the space after the type.
        {[] { throw std::runtime_error("x"); }, QString(), QStringLiteral("std::runtime_error ")},
        {[] { throw logprobe::ForeignError("x"); }, QStringLiteral("ctx"),
         QStringLiteral("logprobe::ForeignError ctx")},
    };
    for (const Case& c : cases) {
        // A capture for each case, so that the check for exactly one line sees only this case.
        LogCapture log;
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The exception arrives as a std::exception reference, so the name in the header has
            // to come from its dynamic type.
            Globals::describeException(e, c.context);
        }
        // Exceptions from outside the program carry no stack: the header only.
        ASSERT_EQ(log.lines.size(), 1u) << c.header.toStdString();
        EXPECT_EQ(log.lines[0], (LogLine{c.header, QStringLiteral("kwRd")}));
    }
}

TEST(DescribeException, OwnExceptionsListTheStackOfTheRaise)
{
    LogCapture log;
    try {
        callsRaise();
    } catch (const std::exception& e) {
        Globals::describeException(e, QStringLiteral("ctx"));
    }
    // The header and at least two stack entries, one for each of the helpers that raise.
    ASSERT_GE(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].message, QStringLiteral("RuntimeException ctx"));
    for (const LogLine& line : log.lines)
        EXPECT_EQ(line.colour, QStringLiteral("kwRd"));
    // The stack starts at the raise, not inside the exception's construction.
    EXPECT_FALSE(log.lines[1].message.contains(QStringLiteral("RuntimeException::RuntimeException")));
}

TEST(DescribeException, FailureWhileListingTheStackEndsItQuietly)
{
    LogCapture log;
    int calls = 0;
    log.onLine = [&](const QString&) {
        // The first call is the header, the second the first stack entry, and the third throws
        // before its line is recorded, which leaves two lines.
        if (++calls == 3)
            throw std::runtime_error("socket gone");
    };
    try {
        callsRaise();
    } catch (const std::exception& e) {
        EXPECT_NO_THROW(Globals::describeException(e, QStringLiteral("ctx")));
    }
    // The header and the first stack entry; the second failed.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(UnhandledErrorPolicy, MainThreadErrorIsLoggedAndTheProgramRunsOn)
{
    LogCapture log;
    App::InstallUnhandledErrorPolicy();
    bool laterCallRan = false;
    CallOnMainThread([] { callsRaise(); });
    // An int has no what() and no std::exception base, but the policy still has to name its type.
    CallOnMainThread([] { throw 42; });
    // Runs only if the main thread's queue has survived both exceptions before it.
    CallOnMainThread([&] { laterCallRan = true; });
    ASSERT_TRUE(waitUntil([&] { return laterCallRan; }));

    const QStringList messages = log.messages();
    const qsizetype own = messages.indexOf(QStringLiteral("RuntimeException was trapped globally."));
    const qsizetype foreign = messages.indexOf(QStringLiteral("int was trapped globally."));
    ASSERT_GE(own, 0);
    ASSERT_GT(foreign, own + 1) << "the stack lines follow the first header";
    // The policy logs in the ordinary colour, stack lines included, while describeException uses
    // the error colour.
    for (const LogLine& line : log.lines)
        EXPECT_EQ(line.colour, QStringLiteral("kwBl"));
    // The handler is shared by the whole program and would otherwise stay in place for later
    // tests.
    cThread::SetTrappedExceptionHandler(nullptr);
}

TEST(UnhandledErrorPolicy, WorkerErrorIsLoggedOnTheMainThread)
{
    LogCapture log;
    App::InstallUnhandledErrorPolicy();
    {
        // The inner block destroys the worker, and so waits for its thread, before the handler is
        // removed below.
        FunctionThread worker([] { throw std::logic_error("bad state"); });
        worker.Start();
        ASSERT_TRUE(waitUntil([&] { return log.contains(QStringLiteral("std::logic_error was trapped globally.")); }));
    }
    EXPECT_TRUE(log.lines[0].onMainThread);
    // A std::logic_error carries no stack, so the header is all there is.
    EXPECT_EQ(log.lines.size(), 1u);
    cThread::SetTrappedExceptionHandler(nullptr);
}

TEST(UnhandledErrorPolicy, ErrorWhileLoggingTheStackIsSwallowed)
{
    LogCapture log;
    log.onLine = [](const QString& line) {
        // Lets the header through and fails on the first stack line.
        if (!line.endsWith(QStringLiteral("trapped globally.")))
            throw std::runtime_error("socket gone");
    };
    try {
        callsRaise();
    } catch (...) {
        bool handled = false;
        EXPECT_NO_THROW(handled = App::Event_UnhandledException(std::current_exception()));
        // The error still counts as handled although its stack could not be logged; the second
        // exception must not get out of the handler.
        EXPECT_TRUE(handled);
    }
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("RuntimeException was trapped globally.")});
}
