// Builds the environment table once at the start of the test program with the user's home taken from
// HOME (the test home that CTest provides), so that no test reads the real home directory's files.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "envtable.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

std::string testHome;
struct passwd testEntry;

struct passwd *testLookup()
{
    testEntry = {};
    testEntry.pw_name = const_cast<char *>("tester");
    testEntry.pw_passwd = const_cast<char *>("x");
    testEntry.pw_uid = getuid();
    testEntry.pw_gid = getgid();
    testEntry.pw_dir = testHome.data();
    testEntry.pw_shell = const_cast<char *>("/bin/sh");
    return &testEntry;
}
struct passwd *testGetpwnam(const char *) { return testLookup(); }
struct passwd *testGetpwuid(uid_t) { return testLookup(); }

class TestHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char *home = std::getenv("HOME");
        testHome = home ? home : "/nonexistent";
        osuserdb db{};
        db.getpwnam = testGetpwnam;
        db.getpwuid = testGetpwuid;
        _ossetuserdb(&db);
        CheckOsInit();
        greadenv();
        _ossetuserdb(nullptr);
    }
};

const auto *registered = ::testing::AddGlobalTestEnvironment(new TestHomeEnvironment);

} // namespace
