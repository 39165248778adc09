// Copies of password, shadow and group entries into the OS layer's records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "oslib/hosts/users.h"
#include "users_fakedb.h"

namespace {

// Checks how password, shadow and group entries are copied from the fake database into fixed-size
// records, and what a missing or outdated entry returns. SetUp installs the database first,
// because that empties it, then adds one ordinary user and one whose name and home exceed the
// record's fields. Tests add the shadow and group rows they need. The last two tests use neither
// the fixture nor the database.
class UsersLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakedb::Install();
        fakedb::users.push_back({"alice", "x", "/home/alice", "/bin/sh", 1001, 100});
        fakedb::users.push_back({std::string(40, 'n'), "x", std::string(80, 'h'), "/bin/sh", 1002, 100});
    }
    void TearDown() override { fakedb::Restore(); }
};

TEST_F(UsersLookup, CopiesEveryFieldOfThePasswordEntry)
{
    ospwent pw{};
    ASSERT_EQ(_osgetpwnam("alice", &pw), 0);
    EXPECT_STREQ(pw.name, "alice");
    EXPECT_STREQ(pw.password, "x");
    EXPECT_EQ(pw.uid, 1001);
    EXPECT_EQ(pw.gid, 100);
    EXPECT_STREQ(pw.home, "/home/alice");
    EXPECT_STREQ(pw.shell, "/bin/sh");

    ospwent byUid{};
    ASSERT_EQ(_osgetpwuid(1001, &byUid), 0);
    EXPECT_STREQ(byUid.name, "alice");

    // This form takes the name to look up from the record it then fills.
    ospwent named{};
    strcpy(named.name, "alice");
    ASSERT_EQ(__osgetpwnam(&named), 0);
    EXPECT_STREQ(named.name, "alice");
    EXPECT_STREQ(named.password, "x");
    EXPECT_EQ(named.uid, 1001);
    EXPECT_EQ(named.gid, 100);
    EXPECT_STREQ(named.home, "/home/alice");
    EXPECT_STREQ(named.shell, "/bin/sh");
}

TEST_F(UsersLookup, CutsFieldsLongerThanTheRecord)
{
    ospwent pw{};
    ASSERT_EQ(_osgetpwuid(1002, &pw), 0);
    // The last byte of the field holds the terminator, so one character fewer than its size
    // survives.
    EXPECT_EQ(std::string(pw.name), std::string(OS_NAMELEN - 1, 'n'));
    EXPECT_EQ(std::string(pw.home), std::string(OS_HOMELEN - 1, 'h'));
}

TEST_F(UsersLookup, MissingEntriesGiveMinusOne)
{
    ospwent pw{};
    EXPECT_EQ(_osgetpwnam("nobody-here", &pw), -1);
    EXPECT_EQ(_osgetpwuid(4242, &pw), -1);
    strcpy(pw.name, "nobody-here");
    EXPECT_EQ(__osgetpwnam(&pw), -1);
    // alice has a password entry, but the shadow table is empty in this test.
    EXPECT_EQ(_osgetspnam("alice", &pw), -1);
    EXPECT_EQ(_osgetpasswd("alice", &pw, 1), -1);
    EXPECT_EQ(_osgetgrgid(4242), nullptr);
}

// With today at 20000, a change on day 19910 plus 90 days reaches 20000 and still counts, while
// day 19909 reaches only 19999 and does not. The expiry day itself is still usable, and a last
// change of 0 refuses the entry.
TEST_F(UsersLookup, ShadowEntryIsUsableOnlyWhenCurrent)
{
    const long today = static_cast<long>(fakedb::today / 86400);
    struct Case {
        const char *what;
        long lastchg, max, expire;
        bool usable;
    } cases[] = {
        {"current", today - 10, 90, -1, true},
        {"expiry today", today - 10, -1, today, true},
        {"expired yesterday", today - 10, -1, today - 1, false},
        {"must change", 0, -1, -1, false},
        {"older than its maximum age", today - 91, 90, -1, false},
        {"exactly its maximum age", today - 90, 90, -1, true},
        {"no maximum age", 1, -1, -1, true},
    };
    for (const Case &c : cases) {
        fakedb::shadows = {{"alice", "$6$hash", c.lastchg, c.max, c.expire}};
        ospwent pw{};
        EXPECT_EQ(_osgetspnam("alice", &pw) == 0, c.usable) << c.what;
        if (c.usable) {
            EXPECT_STREQ(pw.password, "$6$hash") << c.what;
        }
    }
}

TEST_F(UsersLookup, GroupCarriesItsMemberListEndedByAnEmptySlot)
{
    fakedb::groups.push_back({"staff", 50, {"alice", std::string(40, 'm')}});
    osgrent *gr = _osgetgrgid(50);
    ASSERT_NE(gr, nullptr);
    EXPECT_STREQ(gr->name, "staff");
    EXPECT_EQ(gr->gid, 50);
    EXPECT_STREQ(gr->members[0], "alice");
    EXPECT_EQ(std::string(gr->members[1]), std::string(OS_GRMEMLEN - 1, 'm'));
    // The list ends with an empty name, not with a null pointer as in struct group.
    EXPECT_EQ(gr->members[2][0], '\0');
    EXPECT_EQ(_osfreegroup(gr), 0);
}

TEST_F(UsersLookup, SupplementaryGroupsStopAtSixteen)
{
    // alice comes second in each list, so the search must go past the first member. The gids run
    // from 200 to 219, and the first sixteen, 200 to 215, are kept.
    for (int i = 0; i < 20; ++i)
        fakedb::groups.push_back({'g' + std::to_string(i), static_cast<gid_t>(200 + i), {"bob", "alice"}});
    fakedb::groups.push_back({"other", 300, {"bob"}});
    int gids[OS_MAXSGRPIDS] = {};
    int count = 0;
    ASSERT_EQ(__osgetsgrpids("alice", &count, gids), 0);
    EXPECT_EQ(count, OS_MAXSGRPIDS);
    EXPECT_EQ(gids[0], 200);
    EXPECT_EQ(gids[15], 215);
    EXPECT_EQ(_osgetsgrpids(7), 7); // the short form looks nothing up
}

TEST(UsersCaller, CallerIdIsTheClientLibraryKind)
{
    char buf[16];
    // Filled with a non-zero byte so that the terminator has to come from callerid.
    memset(buf, 'z', sizeof buf);
    callerid(buf);
    EXPECT_STREQ(buf, "rovanek");
}

TEST(UsersCaller, AllocMemGivesWritableMemory)
{
    auto *p = static_cast<char *>(alloc_mem(64));
    ASSERT_NE(p, nullptr);
    std::memset(p, 'a', 64);
    // The block is released with free(), so alloc_mem must return memory that free() accepts.
    free(p);
}

}  // namespace
