// Comparisons of UTF-8 strings under valgrind: a program that compares strings, each in a heap block of
// exactly its own bytes, reads no uninitialised byte and none past a block.
#include "support/sanitized.h"
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using tsntest::kSanitized;

TEST(ValgrindReads, ComparingUtf8StringsReadsOnlyTheirBytes)
{
    if (kSanitized)
        GTEST_SKIP() << "valgrind does not run programs built with a sanitizer";
    if (std::system("command -v valgrind >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no valgrind on PATH";
    const std::string report = ::testing::TempDir() + "collation_probe.valgrind";
    const std::string command = "valgrind -q --error-exitcode=99 --leak-check=no --log-file=" + report + " "
                                + TSN_COLLATION_PROBE;
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text, "");
}

} // namespace
