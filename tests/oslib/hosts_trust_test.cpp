// The trust files "/etc/hosts.equiv" and ".rhosts": the first line that decides ends the search.
#include <gtest/gtest.h>

#include <string>

#include "oslib/hosts/users.h"
#include "users_fakedb.h"
#include "users_tempdir.h"

namespace {

// Each check writes the given text to a trust file in a temporary directory and asks check_rights
// about one host and user. Netgroup membership comes from the fake database, so the results do not
// depend on the machine's own configuration.
class HostsTrust : public ::testing::Test {
protected:
    UsersTempDir dir;
    void SetUp() override
    {
        fakedb::Install();
        // The fields are group, host and user, and an empty one matches anything: "admins" holds
        // carol on any host, "labhosts" holds any user on lab1.
        fakedb::netgroups = {{"admins", "", "carol"}, {"labhosts", "lab1", ""}};
    }
    void TearDown() override { fakedb::Restore(); }
    int check(const std::string &content, const char *host, const char *user)
    {
        std::string file = dir.write("trust", content);
        // check_rights takes the host as a non-const pointer, so it gets a writable copy instead
        // of the literal.
        std::string h = host;
        return check_rights(file.c_str(), h.data(), user);
    }
};

TEST_F(HostsTrust, FirstDecidingLineWins)
{
    // With "client1 bob" then "client1", alice is not bob, so line one decides nothing and line
    // two admits her. With "client1 -alice" then "client1", line one already refuses her and line
    // two no longer counts.
    struct Case {
        const char *what;
        const char *content;
        const char *host;
        const char *user;
        int trusted;
    } cases[] = {
        {"host alone trusts its same-named users", "client1\n", "client1", "alice", 1},
        {"other host", "client1\n", "client2", "alice", 0},
        {"comment and blank lines", "# client1\n\n   \n", "client1", "alice", 0},
        {"plus trusts any host", "+\n", "anywhere", "alice", 1},
        {"minus host before plus refuses it", "-client1\n+\n", "client1", "alice", 0},
        {"minus host before plus admits others", "-client1\n+\n", "client2", "alice", 1},
        {"named user", "client1 alice\n", "client1", "alice", 1},
        {"other user decides nothing", "client1 bob\nclient1\n", "client1", "alice", 1},
        {"minus user refuses", "client1 -alice\nclient1\n", "client1", "alice", 0},
        {"plus user", "client1 +\n", "client1", "alice", 1},
        {"host netgroup member", "+@labhosts\n", "lab1", "alice", 1},
        {"host netgroup non-member does not apply", "+@labhosts\n", "lab2", "alice", 0},
        {"minus host netgroup refuses members", "-@labhosts\n+\n", "lab1", "alice", 0},
        {"minus host netgroup passes others", "-@labhosts\n+\n", "lab2", "alice", 1},
        {"user netgroup member", "+ +@admins\n", "client1", "carol", 1},
        {"minus user netgroup non-member decides nothing", "+ -@admins\n+ alice\n", "client1", "alice", 1},
        {"minus user netgroup member refused", "+ -@admins\n+\n", "client1", "carol", 0},
        {"host name with trailing blanks", "client1\n", "client1  ", "alice", 1},
        {"unknown form does not apply", "+client1\n", "client1", "alice", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(c.content, c.host, c.user), c.trusted) << c.what;
}

// A file that cannot be opened gives the same 0 as a file in which no line applies.
TEST_F(HostsTrust, MissingFileTrustsNobody)
{
    std::string host = "client1";
    EXPECT_EQ(check_rights((dir.path + "/absent").c_str(), host.data(), "alice"), 0);
}

TEST_F(HostsTrust, SystemFileIsNotConsultedForRoot)
{
    fakedb::hostsEquiv = dir.write("hosts.equiv", "client1\n");
    // SetUp installed the fake database before this path existed, so Install runs again once it is
    // set.
    fakedb::Install();
    // The last argument picks the source: 1 asks the system file, 2 the .rhosts in the given home
    // directory.
    EXPECT_EQ(is_trusted("alice", 1001, "", "client1", 1), 1);
    EXPECT_EQ(is_trusted("root", 0, "", "client1", 1), 0);
    EXPECT_EQ(is_trusted("alice", 1001, "", "client1", 2), 0);
    // The path is global and would otherwise point later tests at a file in this test's temporary
    // directory.
    fakedb::hostsEquiv.clear();
}

TEST_F(HostsTrust, UserFileCountsForRoot)
{
    dir.write(".rhosts", "client1 root\n");
    EXPECT_EQ(is_trusted("root", 0, dir.path.c_str(), "client1", 2), 1);
    // The .rhosts line that admitted root a moment ago has no effect when the system file is asked
    // for.
    EXPECT_EQ(is_trusted("root", 0, dir.path.c_str(), "client1", 1), 0);
}

}  // namespace
