// Output files of traces and logs: a write to a pipe whose reader has gone fails with EPIPE and never
// ends the caller by SIGPIPE, whatever the caller's disposition of that signal.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

// The thread's signal mask comes back as it was, and a SIGPIPE that the thread had pending before the
// write (blocked, raised by someone else) is still pending after it: only the write's own is taken back.
TEST(PrivateFile, WriteToAPipeWithoutReaderLeavesTheThreadsMaskAndPendingSignalAsTheyWere)
{
    struct Case {
        const char *name;
        bool blocked;
        bool pending;
    } const cases[] = {
        {"not blocked", false, false},
        {"blocked", true, false},
        {"blocked and pending", true, true},
    };
    struct sigaction saved {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &fallback, &saved), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sigset_t pipeOnly, before;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        ASSERT_EQ(pthread_sigmask(c.blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipeOnly, &before), 0);
        if (c.pending) {
            ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
        }
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        errno = 0;
        EXPECT_EQ(gwriteoutput(ends[1], "lost\n", 5), -1);
        EXPECT_EQ(errno, EPIPE);
        close(ends[1]);
        sigset_t now, pending;
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        EXPECT_EQ(sigismember(&now, SIGPIPE), c.blocked ? 1 : 0);
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGPIPE), c.pending ? 1 : 0);
        const timespec none{};
        while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    sigaction(SIGPIPE, &saved, nullptr);
}

} // namespace
