// A zavevozu file in a scratch folder, named by TESSARANZAVEVOZU while the fixture lives.
#ifndef TESTS_ASF_ZAVEVOZU_FIXTURE_H
#define TESTS_ASF_ZAVEVOZU_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

// Gives each test a fresh scratch folder and points the environment at a file in it that does not
// exist until write is called. TESSARANSERVER is cleared before and after, so no default server
// name leaks in from outside or between tests.
class ZavevozuFile : public testing::Test {
protected:
    std::string dir;
    std::string path;

    void SetUp() override
    {
        char tmpl[] = "/tmp/zavevozuXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/zavevozu";
        setenv("TESSARANZAVEVOZU", path.c_str(), 1);
        unsetenv("TESSARANSERVER");
    }
    void TearDown() override
    {
        unsetenv("TESSARANZAVEVOZU");
        unsetenv("TESSARANSERVER");
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string &content) const
    {
        // Truncating makes each call replace the whole content.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
};

#endif
