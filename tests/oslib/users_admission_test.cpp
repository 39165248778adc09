// Admission of a user by password or by host trust (_oschkinternet).
#include <crypt.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "oslib/hosts/users.h"
#include "users_fakedb.h"
#include "users_tempdir.h"

namespace {

// Checks the codes _oschkinternet returns for a given password, for a missing one judged by the
// calling host, and for a plain lookup. The fixture feeds it fake user and shadow tables and a
// hosts.equiv file in a temporary folder. The file's path must be set before fakedb::Install()
// reads it, and rows must be added after, because Install() empties the tables.
class UsersAdmission : public ::testing::Test {
protected:
    UsersTempDir dir;
    std::string hash;

    void SetUp() override
    {
        // An inherited setting would turn the host trust cases into -952, since even an empty
        // value demands a password.
        unsetenv("TSN_PWD_REQ");
        fakedb::hostsEquiv = dir.write("hosts.equiv", "trusted.example\n");
        fakedb::Install();
        hash = crypt("secret", "$6$saltsalt$");
        // Day 20000 on the fake clock, so both passwords were changed on day 19999.
        const long today = static_cast<long>(fakedb::today / 86400);
        fakedb::users.push_back({"alice", "x", dir.path, "/bin/sh", 1001, 100});
        fakedb::users.push_back({"nohash", "x", dir.path, "/bin/sh", 1002, 100});
        fakedb::shadows.push_back({"alice", hash, today - 1, -1, -1});
        fakedb::shadows.push_back({"nohash", "", today - 1, -1, -1});
    }
    void TearDown() override
    {
        unsetenv("TSN_PWD_REQ");
        fakedb::Restore();
        fakedb::hostsEquiv.clear();
    }
};

// far.example has no host trust, so a 0 can come only from the password. An empty password counts
// as given.
TEST_F(UsersAdmission, PasswordDecidesWhenGiven)
{
    struct Case {
        const char *user;
        const char *password;
        int expected;
    } cases[] = {
        {"alice", "secret", 0},
        {"alice", "wrong", -952},
        {"alice", "", -952},
        {"nohash", "anything", -952},
        {"nohash", "", -952},
        {"ghost", "secret", -951},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_oschkinternet(c.user, c.password, "far.example", 3, nullptr, nullptr, nullptr, 1), c.expected)
            << c.user << "/" << c.password;
}

TEST_F(UsersAdmission, OverlongPasswordIsRefusedWithoutOverrun)
{
    std::string longPassword(4000, 'p');
    EXPECT_EQ(_oschkinternet("alice", longPassword.c_str(), "far.example", 3, nullptr, nullptr, nullptr, 1), -952);
}

// With a last argument of 0 the wrong password and the null host still give 0, but an unknown user
// stays -951.
TEST_F(UsersAdmission, LookupOnlyFillsTheOutputs)
{
    int uid = -1, gid = -1;
    char home[OS_HOMELEN];
    EXPECT_EQ(_oschkinternet("alice", "wrong", nullptr, 3, &uid, &gid, home, 0), 0);
    EXPECT_EQ(uid, 1001);
    EXPECT_EQ(gid, 100);
    EXPECT_EQ(std::string(home), dir.path);
    EXPECT_EQ(_oschkinternet("ghost", nullptr, nullptr, 3, &uid, &gid, home, 0), -951);
}

// The unknown user alone would give -951, so -954 shows that the missing host is noticed first.
TEST_F(UsersAdmission, CheckWithoutHostIsRefusedFirst)
{
    EXPECT_EQ(_oschkinternet("ghost", nullptr, nullptr, 3, nullptr, nullptr, nullptr, 1), -954);
}

TEST_F(UsersAdmission, WithoutPasswordTheHostDecides)
{
    struct Case {
        const char *host;
        int expected;
    } cases[] = {
        {"dbclient", 0},
        {"localhost", 0},
        {"trusted.example", 0},
        {"far.example", -956},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_oschkinternet("alice", nullptr, c.host, 3, nullptr, nullptr, nullptr, 1), c.expected) << c.host;
}

TEST_F(UsersAdmission, PasswordRequiredEvenFromATrustedHost)
{
    setenv("TSN_PWD_REQ", "", 1);
    EXPECT_EQ(_oschkinternet("alice", nullptr, "localhost", 3, nullptr, nullptr, nullptr, 1), -952);
    EXPECT_EQ(_oschkinternet("alice", nullptr, "trusted.example", 3, nullptr, nullptr, nullptr, 1), -952);
}

}  // namespace
