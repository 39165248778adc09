// Option flags that the control block takes from the configuration when the process makes it. The block
// is made once per process, so each case runs this test program again in a child process with the
// settings in its environment, and the child reports the flags through its exit status before it runs
// any test.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr const char *kReportVariable = "TSN_TEST_REPORT_OPTIONS";

// Bits 0-3 of the exit status: AUTOFREE, NOAUTOFREE, DEFPREP, BLANKS_NOT_NULL.
int encode(uint16_t options)
{
    return ((options & SQ_OPT_AUTOFREE) ? 1 : 0) | ((options & SQ_OPT_NOAUTOFREE) ? 2 : 0)
           | ((options & SQ_OPT_DEFPREP) ? 4 : 0) | ((options & SQ_OPT_BLANKS_NOT_NULL) ? 8 : 0);
}

// In the child, before any test runs, makes the block from the environment it was given and leaves with
// the flags as its exit status; in the test program itself it does nothing.
class ReportOptionsInChild : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv(kReportVariable) == nullptr)
            return;
        sqlitcb *block = CheckGlobInit();
        std::_Exit(block == nullptr ? 100 : encode(block->options));
    }
};

[[maybe_unused]] const ::testing::Environment *const reportOptionsInChild =
    ::testing::AddGlobalTestEnvironment(new ReportOptionsInChild);

int run_child(const std::vector<std::pair<const char *, const char *>> &settings)
{
    pid_t child = fork();
    if (child == 0) {
        for (const char *name : {"TSN_AUTOFREE", "TSN_DEFERRED_PREPARE", "BLANK_STRINGS_NOT_NULL"})
            unsetenv(name);
        for (const auto &[name, value] : settings)
            setenv(name, value, 1);
        setenv(kReportVariable, "1", 1);
        execl("/proc/self/exe", "test_sqli", "--gtest_filter=ControlBlockOptions.*", nullptr);
        std::_Exit(101);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ControlBlockOptions, AreReadFromTheConfigurationOnce)
{
    const struct {
        const char *name;
        std::vector<std::pair<const char *, const char *>> settings;
        int flags;
    } cases[] = {
        {"nothing set", {}, 0},
        {"autofree 1", {{"TSN_AUTOFREE", "1"}}, 1},
        {"autofree 0", {{"TSN_AUTOFREE", "0"}}, 2},
        {"autofree with a trailing blank", {{"TSN_AUTOFREE", "1 "}}, 0},
        {"deferred prepare", {{"TSN_DEFERRED_PREPARE", "1"}}, 4},
        {"deferred prepare other", {{"TSN_DEFERRED_PREPARE", "yes"}}, 0},
        {"blank strings empty", {{"BLANK_STRINGS_NOT_NULL", ""}}, 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_child(c.settings), c.flags) << c.name;
}

}  // namespace
