// Output files of traces and logs: a write to a pipe whose reader has gone fails with EPIPE and never
// ends the caller by SIGPIPE, whatever the caller's disposition of that signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "oslib/control/ostcb.h"

namespace {

TEST(PrivateFile, WriteToAPipeWithoutReaderFailsWithoutSigpipe)
{
    struct sigaction saved {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &fallback, &saved), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(gwriteoutput(ends[1], "first\n", 6), 0);
    close(ends[0]);
    errno = 0;
    EXPECT_EQ(gwriteoutput(ends[1], "second\n", 7), -1);
    EXPECT_EQ(errno, EPIPE);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "the write's SIGPIPE is taken back";
    close(ends[1]);
    sigaction(SIGPIPE, &saved, nullptr);
}

} // namespace
