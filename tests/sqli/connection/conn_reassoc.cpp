// Reassociation after a DATABASE-type statement: the implicit default connection moves to the server
// that holds the database; any other connection is told where it is.
#include <gtest/gtest.h>

#include <string>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;
using scripted::ConnectAnswer;

// Tests work in two stages: reply_reassoc feeds a SQLI_REASSOC item through _sqr_messages, which
// leaves block()->reassoc pending, and then _sqreassoc acts on it. What it does depends on the
// current connection, which is either the implicit default from make_implicit or a named one.
class Reassoc : public conntest::Connections {
protected:
    // The reply of a DATABASE-type statement that names another server.
    void reply_reassoc(const std::string &server, const std::string &database, int kind, int32_t value)
    {
        ASSERT_EQ(_sqclrca(block()), 0);
        peer().expect(Wire().i16(kEot)).reply(Wire()
                                                  .i16(SQLI_REASSOC)
                                                  .str(server)
                                                  .str(database)
                                                  .i16(kind)
                                                  .i32(value)
                                                  .str("second")
                                                  .str("")
                                                  .i16(kEot));
        sqcursor record{};
        ASSERT_EQ(_sqr_messages(&record, 0, block()), 0);
        // The reply has just been noted at this point; nothing is connected or reported until
        // _sqreassoc runs.
        ASSERT_EQ(block()->reassoc.pending, 1);
    }
    void make_implicit()
    {
        expect_setup(Bytes{0, 0});
        ASSERT_EQ(_sqclrca(block()), 0);
        // With no current connection, _sqs_ opens the implicit default one, so its set-up exchange
        // has to be scripted beforehand.
        ASSERT_EQ(_sqs_(0, block()), 0);
    }
};

TEST_F(Reassoc, ImplicitDefaultConnectionMovesToTheServerThatHoldsTheDatabase)
{
    make_implicit();
    reply_reassoc("srv2", "db2", 2, 3);
    ConnectAnswer moved;
    moved.server = "srv2";
    // The answer and set-up exchange must be queued before _sqreassoc, which opens the new
    // association within the call.
    peer().on_connect(moved);
    expect_setup(Bytes{0, 0});
    EXPECT_EQ(_sqreassoc(block()), 0);
    EXPECT_TRUE(peer().done());

    ASSERT_EQ(peer().connects().size(), 2u);
    // Entry 0 is the connection from make_implicit and entry 1 is the move. Its kind 2 and flags 3
    // are the kind and value of the reassociation item, and its target joins the names as
    // database@server.
    const scripted::ConnectRequest &request = peer().connects()[1];
    EXPECT_EQ(request.spec_text, "db2@srv2");
    EXPECT_EQ(request.kind, 2u);
    EXPECT_EQ(request.flags, 3);
    EXPECT_EQ(request.server, "srv2");
    EXPECT_EQ(request.database, "db2");
    // The old association, number 1, is aborted rather than released; the pipe then uses number 2.
    ASSERT_EQ(peer().association_events().size(), 1u);
    EXPECT_EQ(peer().association_events()[0].type, ASF_REQ_ABORT);
    EXPECT_EQ(peer().association_events()[0].association, 1);
    EXPECT_EQ(peer().association_events()[0].flags, ASF_ABORT_NORMAL);

    ASSERT_NE(current(), nullptr);
    // The moved connection keeps its role as implicit default, so the list state does not change
    // either.
    EXPECT_EQ(current(), _sqconlist()->def);
    EXPECT_STREQ(current()->server_name, "srv2");
    EXPECT_EQ(_imp_def_conn(block()), 1);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_IMPLICIT);
    EXPECT_EQ(peer().association_number(current()->pipe->status.ascid), 2);
    EXPECT_EQ(block()->reassoc.pending, 0);
    EXPECT_EQ(_sqreassoc(block()), 0);  // nothing pending any more
}

TEST_F(Reassoc, NamedConnectionIsToldWhichServerHoldsTheDatabase)
{
    ASSERT_EQ(connect("@srv", "n"), 0);
    connp *named = current();
    reply_reassoc("srv2", "db2", 2, 3);
    EXPECT_EQ(_sqreassoc(block()), -1808);
    // A server name taken from the reply is reported with a leading @, whereas one learned by the
    // trial connection below appears as the server gave it.
    EXPECT_STREQ(sqlca.sqlerrm, "@srv2");
    EXPECT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(current(), named);

    // Without a server name the runtime finds out where the database is by a trial connection.
    ConnectAnswer other;
    other.server = "elsewhere";
    peer().on_connect(other);
    reply_reassoc("", "db3", 11, 3);
    EXPECT_EQ(_sqreassoc(block()), -1808);
    EXPECT_STREQ(sqlca.sqlerrm, "elsewhere");
    ASSERT_EQ(peer().connects().size(), 2u);
    // The trial goes out with kind 2 even though the reply said 11.
    EXPECT_EQ(peer().connects()[1].kind, 2u);
    EXPECT_EQ(peer().connects()[1].database, "db3");
    ASSERT_EQ(peer().association_events().size(), 1u);
    // The trial association is released once it has served its purpose, and the named connection
    // stays current.
    EXPECT_EQ(peer().association_events()[0].type, ASF_REQ_RELEASE);
    EXPECT_EQ(peer().association_events()[0].association, 2);
    EXPECT_EQ(current(), named);
}

TEST_F(Reassoc, TargetTooLongForAConnectionIsRefused)
{
    make_implicit();
    reply_reassoc(std::string(200, 's'), std::string(200, 'd'), 2, 3);
    EXPECT_EQ(_sqreassoc(block()), -1804);
    // The target would be 200 + 1 + 200 = 401 characters. It is refused before any connect goes
    // out, so the count stays at 1 and the implicit default survives.
    EXPECT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(_imp_def_conn(block()), 1);
}

}  // namespace
