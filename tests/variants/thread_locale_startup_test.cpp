// The locale start-up shared by threads: threads that meet an environment not yet made wait for the one
// start-up and then find it whole, and a start-up's own nested checks in its thread do not wait for it.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "genlib/locale/rirenv.h"
#include "genlib/thread/alltcb.h"
#include "genlib/thread/initglshold.h"

namespace {

TEST(ThreadLocaleStartUp, ThreadsThatMeetAnUnmadeEnvironmentWaitForItAndFindItWhole)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    ASSERT_EQ(chkglsinit(), 0);
    for (int round = 0; round < 5; ++round) {
        freegls();  // unmade again: the next check starts it up
        std::atomic<bool> go{false};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int n = 0; n < 8; ++n) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                if (chkglsinit() != 0 || CheckRirEnv()->locale == nullptr || CheckRirEnv()->settings->db_locale == nullptr)
                    ++failures;
            });
        }
        go = true;
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0) << "round " << round;
    }
}

TEST(ThreadLocaleStartUp, OnlyTheThreadRunningAStartUpSeesItRunning)
{
    ASSERT_NE(CheckAlltcbInit(), nullptr);
    EXPECT_EQ(tsn_initgls_running_here(), 0);
    ASSERT_EQ(tsn_initgls_enter(), 0);
    EXPECT_EQ(tsn_initgls_running_here(), 1);
    std::thread([] { EXPECT_EQ(tsn_initgls_running_here(), 0); }).join();
    tsn_initgls_leave();
    EXPECT_EQ(tsn_initgls_running_here(), 0);
}

}  // namespace
