// Database lists: names kept as far as the caller's buffer and name array reach while the reply is read
// to its end, and the listing over every server that DBPATH names, each server once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;
using scripted::ConnectAnswer;

// Copies the first count names into strings so that they can be compared as a whole; count must
// not exceed the pointers that were filled in.
std::vector<std::string> strings(char **names, int32_t count)
{
    return std::vector<std::string>(names, names + count);
}

// A name is skipped for either of two reasons. The 40-letter one with "@s" needs 43 bytes and
// cannot fit in 32, while "d" would fit but finds all three name slots taken. Skipping does not
// stop the reading, so "alpha" and "c" after the long name are still kept.
TEST(DatabaseList, NamesThatDoNotFitAreSkippedAndTheReplyIsReadToItsEnd)
{
    scripted::Session session;
    session.peer()
        .expect(Wire().i16(SQLI_DBLIST).i16(kEot))
        .reply(Wire()
                   .i16(SQLI_DBLIST)
                   .str("beta")
                   .str(std::string(40, 'L'))
                   .str("alpha")
                   .str("c")
                   .str("d")
                   .i16(0)
                   .i16(kEot));
    char buffer[32];
    char *names[3] = {};
    char *position = buffer;
    int32_t space = sizeof buffer;
    int32_t count = 0;
    EXPECT_EQ(_getdblist(&count, names, 3, &position, &space, "@s", 0, session.block()), 0);
    EXPECT_TRUE(session.peer().done());
    // The names come back sorted, although "beta" arrived before "alpha".
    EXPECT_EQ(strings(names, count), (std::vector<std::string>{"alpha@s", "beta@s", "c@s"}));
    // Position and space move together by each kept name with its suffix and null: 7 for "beta@s",
    // 8 for "alpha@s" and 4 for "c@s", so 19 bytes are used and 13 remain.
    EXPECT_EQ(position - buffer, 7 + 8 + 4);
    EXPECT_EQ(space, 32 - (7 + 8 + 4));
}

TEST(DatabaseList, ListThatEndsTheSessionIsAnsweredAndFinished)
{
    scripted::Session session;
    // The request is the usual one; it is the SQLI_DBLIST2 reply that makes the client finish the
    // session, after reading on through SQLI_DONE.
    session.peer()
        .expect(Wire().i16(SQLI_DBLIST).i16(kEot))
        .reply(Wire().i16(SQLI_DBLIST2).str("x").i16(0).i16(SQLI_DONE).i16(0).i32(0).i32(0).i32(0).i16(kEot));
    char buffer[16];
    char *names[2] = {};
    char *position = buffer;
    int32_t space = sizeof buffer;
    int32_t count = 0;
    EXPECT_EQ(_getdblist(&count, names, 2, &position, &space, "", 0, session.block()), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(strings(names, count), std::vector<std::string>{"x"});
    // The last thing sent must be the bare SQLI_EXIT, with no end marker after it.
    EXPECT_EQ(scripted::hex(session.peer().sends().back()), scripted::hex(Wire().i16(SQLI_EXIT)));
}

class AllServers : public conntest::Connections {
protected:
    void expect_list(const std::vector<std::string> &names)
    {
        Wire reply;
        reply.i16(SQLI_DBLIST);
        for (const std::string &name : names)
            reply.str(name);
        // A zero word ends the names. The lists are consumed in the order in which the servers are
        // asked, so they have to be queued in that order.
        peer().expect(Wire().i16(SQLI_DBLIST).i16(kEot)).reply(reply.i16(0).i16(kEot));
    }
    // The test framework builds a new fixture object for each test, so the count and the arrays
    // start at zero each time.
    char buffer_[128] = {};
    char *names_[10] = {};
    int32_t count_ = 0;
};

TEST_F(AllServers, EveryServerOfDbpathIsListedOnce)
{
    peer().set_candidates({{"srv2", ""}, {"srv1", "x"}, {"srv1", ""}});
    // The candidates come as srv2, srv1, srv1 but are asked in sorted order, so this first list
    // belongs to srv1 and the second to srv2. The repeated srv1 adds no connect.
    expect_list({"b", "a"});
    expect_list({"c"});
    EXPECT_EQ(_asf_dblist(&count_, names_, 10, buffer_, sizeof buffer_, block()), 0);
    EXPECT_TRUE(peer().done());
    EXPECT_EQ(strings(names_, count_), (std::vector<std::string>{"a@srv1", "b@srv1", "c@srv2"}));
    ASSERT_EQ(peer().connects().size(), 2u);
    EXPECT_EQ(peer().connects()[0].spec_text, "@srv1");
    EXPECT_EQ(peer().connects()[1].spec_text, "@srv2");
    // Each server's association is ended after its list, and none of them becomes the current
    // connection.
    EXPECT_EQ(peer().association_events().size(), 2u);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(AllServers, UnreachableServersAreCollectedAndNamed)
{
    peer().set_candidates({{"srv1", ""}, {"srv2", ""}});
    ConnectAnswer unreachable;
    unreachable.fails = true;
    unreachable.failure = scripted::Failure{-908, 111, "srv1"};
    peer().on_connect(unreachable);
    // Only srv2 gets to the list request, so one list is enough. Its name is still returned while
    // the call reports the failure of srv1 with that server's code and text.
    expect_list({"c"});
    EXPECT_EQ(_asf_dblist(&count_, names_, 10, buffer_, sizeof buffer_, block()), -908);
    EXPECT_EQ(sqlca.sqlcode, -908);
    EXPECT_STREQ(sqlca.sqlerrm, "srv1");
    EXPECT_EQ(strings(names_, count_), std::vector<std::string>{"c@srv2"});
    EXPECT_TRUE(peer().done());
}

}  // namespace
