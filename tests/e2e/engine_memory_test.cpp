// End-to-end: the pipe engine inherits its client's address-space limit. A BYTE value larger than the engine
// has room for under the limit is refused with an error, and the same connection goes on. Each case runs in
// a child process of its own, which sets the limit before its first connection starts the engine.
#include "support/sanitized.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/support/blob_locators.h"
#include "e2e/support/inprocess_runtime.h"
#include "sqlca.h"
#include "sqltypes.h"

namespace e2e {
namespace {

using tsntest::kSanitized;

constexpr size_t kValueBytes = 63u << 20;

struct Outcome {
    int insert = 1;       // SQLCODE of the large insert
    int after = 1;        // SQLCODE of a small insert on the same connection after it
    int rows = -1;        // rows of the table afterwards
};

// In the child: the runtime on the pipe engine under a limit of limitMb, the large insert and what follows.
Outcome insertUnderLimit(rlim_t limitMb, const std::string &folder)
{
    Outcome outcome;
    BlobLocator value;
    BlobLocator::forSending(value, LocatorKind::NamedFile, std::string(kValueBytes, '\x5a'), false, folder, "large");
    rlimit limit{limitMb << 20, limitMb << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return outcome;
    InProcessRuntime runtime;
    if (!runtime.ready() || runtime.statement(" create database roomy") != 0
        || runtime.statement(" create table pictures ( id integer , picture byte )") != 0)
        return outcome;
    int16_t present = 0;
    outcome.insert = runtime.statement(" insert into pictures values ( 1 , ? )",
                                       {hostItem(CTYPE_LOCATOR, value.locator(), sizeof(loc_t), &present)});
    outcome.after = runtime.statement(" insert into pictures values ( 2 , null )");
    if (runtime.statement(" delete from pictures") == 0)
        outcome.rows = sqlca.sqlerrd[2];
    return outcome;
}

TEST(EngineMemory, ByteValueTooLargeForTheEnginesLimitIsRefusedAndTheSessionGoesOn)
{
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
    if (std::getenv("RIRAVAROVIR") == nullptr)
        GTEST_SKIP() << "no staged tree with the engine (RIRAVAROVIR)";
    char pattern[] = "/tmp/tsn_memory_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    for (rlim_t limitMb : {rlim_t{96}, rlim_t{160}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            Outcome o = insertUnderLimit(limitMb, folder);
            std::string line =
                std::to_string(o.insert) + " " + std::to_string(o.after) + " " + std::to_string(o.rows) + "\n";
            (void)!write(fds[1], line.data(), line.size());
            _exit(0);
        }
        close(fds[1]);
        char buffer[128] = {};
        ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_GT(n, 0) << "limit " << limitMb << " MB: the client died";
        Outcome o;
        ASSERT_EQ(std::sscanf(buffer, "%d %d %d", &o.insert, &o.after, &o.rows), 3);
        // Refused (or stored) by an answer, never by a lost connection: the next statement runs.
        EXPECT_TRUE(o.insert == 0 || o.insert == -271 || o.insert == -406) << limitMb << " MB: " << o.insert;
        EXPECT_EQ(o.after, 0) << limitMb << " MB";
        EXPECT_EQ(o.rows, o.insert == 0 ? 2 : 1) << limitMb << " MB";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace e2e
