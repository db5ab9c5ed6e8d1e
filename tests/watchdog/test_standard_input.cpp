// The watchdog's read of standard input: it never waits, keeps every byte in
// order, and reports the end only once every byte before it was handed out.

#include "watchdog/StandardInputStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe()
    {
        ::close(fds[0]);
        closeWriter();
    }
    void write(const QByteArray& bytes) { ASSERT_EQ(::write(fds[1], bytes.constData(), bytes.size()), bytes.size()); }
    void closeWriter()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};
}  // namespace

TEST(WatchdogStandardInput, ReadsWhatHasArrivedWithoutWaiting)
{
    Pipe pipe;
    StandardInputStream input(pipe.fds[0]);
    // Nothing has arrived: an empty read, at once (a blocking read would hang
    // here).
    EXPECT_TRUE(input.ReadAll().isEmpty());
    EXPECT_FALSE(input.EndOfFile());

    // Two writes, raw bytes included, come back as one text in order.
    pipe.write(QByteArray("P\0", 2));
    pipe.write("\xff"
               "Q\n");
    EXPECT_EQ(input.ReadAll(), QByteArray("P\0\xffQ\n", 5));
    EXPECT_TRUE(input.ReadAll().isEmpty());

    // More than one buffer's worth arrives whole.
    const QByteArray many(60000, 'P');
    pipe.write(many);
    EXPECT_EQ(input.ReadAll(), many);

    // The last bytes come with the end.
    pipe.write("PQ");
    pipe.closeWriter();
    EXPECT_EQ(input.ReadAll(), QByteArray("PQ"));
    EXPECT_TRUE(input.EndOfFile());
    EXPECT_TRUE(input.ReadAll().isEmpty());
    EXPECT_TRUE(input.EndOfFile());
}

// A program started with descriptor 0 closed must not read the next file it
// opens as its input: the descriptor is taken by an empty input instead.
TEST(WatchdogStandardInput, AClosedDescriptorIsClaimedAsAnEndedInput)
{
    Pipe pipe;
    EXPECT_TRUE(StandardInputStream::ClaimDescriptor(pipe.fds[0]));

    const int closed = ::dup(pipe.fds[0]);
    ASSERT_GE(closed, 0);
    ::close(closed);
    EXPECT_FALSE(StandardInputStream::ClaimDescriptor(closed));
    ASSERT_NE(::fcntl(closed, F_GETFD), -1) << "the descriptor is taken";
    StandardInputStream input(closed);
    EXPECT_TRUE(input.ReadAll().isEmpty());
    EXPECT_TRUE(input.EndOfFile());
    ::close(closed);
}
