/*
 * Fixture of the local transports' tests: a scratch folder, named by TSN_LOCAL_DIR while a test runs,
 * where the drivers put their rendezvous files; and a process of its own that holds a rendezvous open.
 */
#ifndef TSN_TESTS_ASF_LOCAL_DIR_FIXTURE_H
#define TSN_TESTS_ASF_LOCAL_DIR_FIXTURE_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace asftest {

class LocalDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tsn-local-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("TSN_LOCAL_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TSN_LOCAL_DIR");
        std::filesystem::remove_all(dir_);
    }

    std::string dir_;
};

// Forks a process that runs setUp (a listener of its own, a pipe published as another user) and then
// holds what it made until it is killed. Its pid once setUp has succeeded; else -1, the process ended.
template <class SetUp>
pid_t forkHolder(SetUp setUp)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        const char outcome = setUp() ? 'y' : 'n';
        if (outcome == 'y' && write(ready[1], &outcome, 1) == 1)
            pause();
        _exit(0);
    }
    close(ready[1]);
    char outcome = 0;
    const bool held = pid > 0 && read(ready[0], &outcome, 1) == 1 && outcome == 'y';
    close(ready[0]);
    if (pid > 0 && !held) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

} // namespace asftest

#endif
