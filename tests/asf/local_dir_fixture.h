/*
 * Fixture of the local transports' tests: a scratch folder, named by TSN_LOCAL_DIR while a test runs,
 * where the drivers put their rendezvous files.
 */
#ifndef TSN_TESTS_ASF_LOCAL_DIR_FIXTURE_H
#define TSN_TESTS_ASF_LOCAL_DIR_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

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

} // namespace asftest

#endif
