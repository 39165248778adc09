// The environment table shared by threads: a value that ggetenv handed to one thread stays readable while
// another thread sets the row again, and threads handing values to the process environment at once lose
// none of them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "envtable.h"
#include "genlib/thread/alltcb.h"

namespace {

constexpr int kRounds = 2000;

bool oneOf(const char *value, const char *first, const char *second)
{
    return value != nullptr && (std::strcmp(value, first) == 0 || std::strcmp(value, second) == 0);
}

TEST(ThreadEnvironment, AValueHandedOutStaysReadableWhileAnotherThreadSetsTheRow)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);  // the table's mutex is made with the first record
    unsetenv("DBTEMP");
    ASSERT_EQ(ginsenv("DBTEMP", "/tmp/one", nullptr), 0);
    std::thread setter([] {
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(ginsenv("DBTEMP", i % 2 == 0 ? "/tmp/two" : "/tmp/one", nullptr), 0);
    });
    int misread = 0;
    for (int i = 0; i < kRounds; ++i) {
        const char *value = ggetenv("DBTEMP");
        std::this_thread::yield();
        misread += oneOf(value, "/tmp/one", "/tmp/two") ? 0 : 1;
    }
    setter.join();
    EXPECT_EQ(misread, 0);
}

TEST(ThreadEnvironment, ThreadsHandingValuesToTheProcessEnvironmentAtOnceLoseNone)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    std::vector<std::thread> putters;
    for (const char *name : {"TSN_THREAD_ENV_A", "TSN_THREAD_ENV_B"}) {
        putters.emplace_back([name] {
            for (int i = 0; i < kRounds; ++i)
                EXPECT_EQ(gfeputenv(name, i % 2 == 0 ? "even" : "odd"), 0);
        });
    }
    int misread = 0;
    for (int i = 0; i < kRounds; ++i) {
        const char *value = ggetenv("TSN_THREAD_ENV_A");
        misread += value == nullptr || oneOf(value, "even", "odd") ? 0 : 1;
    }
    for (std::thread &putter : putters)
        putter.join();
    EXPECT_EQ(misread, 0);
    EXPECT_STREQ(ggetenv("TSN_THREAD_ENV_A"), "odd");
    EXPECT_STREQ(ggetenv("TSN_THREAD_ENV_B"), "odd");
}

}  // namespace
