// DISCONNECT and the transaction checks around it: the session end message only for servers that take
// it, an open transaction keeping the connection, old servers whose open database stands for an open
// transaction, failed releases, and a connection whose association is gone being closed after a
// protocol error.
#include <gtest/gtest.h>

#include <string>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;
using scripted::AssociationEvent;
using scripted::ConnectAnswer;

class Disconnect : public conntest::Connections {
protected:
    // CONNECT to a server that answers its version as 5.10: no capabilities at all.
    int connect_old(const char *target, const char *name)
    {
        // At level 0 the capabilities come from the version text, and 5.10 yields none, so neither
        // an environment list nor a transaction question is scripted for this server.
        ConnectAnswer answer;
        answer.protocol_level = 0;
        peer().on_connect(answer);
        peer().expect(Wire().i16(SQLI_VERSION).i16(kEot)).reply(Wire().i16(SQLI_VERSION).str("5.10").i16(kEot));
        return sqli_connect_open(0, SQL_CONNECT_NAMED, target, name, nullptr, 0);
    }
    void expect_transaction_answer(int open)
    {
        // An answer of 0 means that no transaction is open and 1 that one is.
        peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(Wire().i16(SQLI_TXACTIVE).i16(open).i16(kEot));
    }
    std::vector<int32_t> event_types() const
    {
        std::vector<int32_t> types;
        // This goes to scripted::peer() directly, because the fixture's own peer() is not const
        // and cannot be called from a const method.
        for (const AssociationEvent &event : scripted::peer().association_events())
            types.push_back(event.type);
        return types;
    }
};

TEST_F(Disconnect, SessionEndMessageGoesOnlyToServersThatTakeIt)
{
    ASSERT_EQ(connect("db@srv", "new", Bytes{0x80, 0}), 0);
    // Measured after the connect, so that only the bytes of the disconnect are counted.
    size_t sent_before = peer().sent().size();
    expect_transaction_answer(0);
    peer().expect(Wire().i16(SQLI_EXIT)).reply(Wire().i16(0));
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "new", SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_TRUE(peer().done());
    // The transaction question is two 16-bit words, 4 bytes, and the session end message is one, 2
    // bytes.
    EXPECT_EQ(peer().sent().size(), sent_before + 4 + 2);
    EXPECT_EQ(event_types(), std::vector<int32_t>{ASF_REQ_RELEASE});

    peer().reset();
    // The target names no database; with one open, this old server could not be left in an orderly
    // way.
    ASSERT_EQ(connect_old("@srv", "old"), 0);
    sent_before = peer().sent().size();
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "old", SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_EQ(peer().sent().size(), sent_before);
    EXPECT_EQ(event_types(), std::vector<int32_t>{ASF_REQ_RELEASE});
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
}

TEST_F(Disconnect, OpenTransactionKeepsTheConnection)
{
    ASSERT_EQ(connect("db@srv", "t", Bytes{0x80, 0}), 0);
    expect_transaction_answer(1);
    // The server answers that a transaction is open, so the close stops with -1800 before the
    // association is touched and the connection stays current.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0), -1800);
    EXPECT_EQ(srch_connection("t"), current());
    EXPECT_TRUE(event_types().empty());
    // An abort does not ask.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ABORT, 0), 0);
    EXPECT_EQ(srch_connection("t"), nullptr);
}

// An old server cannot be asked for its transaction state, so an open database counts as an open
// transaction. With "db@srv" the second connect is refused with -1801 and "first" stays current;
// with "@srv" it goes through and "second" becomes current.
TEST_F(Disconnect, OldServerWithAnOpenDatabaseCannotBeLeft)
{
    struct OldCase {
        const char *target;
        int32_t second_connect;
    };
    const OldCase cases[] = {{"db@srv", -1801}, {"@srv", 0}};
    for (const OldCase &c : cases) {
        SCOPED_TRACE(c.target);
        peer().reset();
        ASSERT_EQ(connect_old(c.target, "first"), 0);
        EXPECT_EQ(current()->db_float_as_decimal, 1);
        EXPECT_EQ(sqlca.sqlwarn.sqlwarn4, 'W');
        // The refused connect sends nothing, so it is called without a script; connect_old would
        // queue answers that nobody consumes.
        if (c.second_connect == 0)
            connect_old("db2@srv", "second");
        else
            EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db2@srv", "second", nullptr, 0), c.second_connect);
        EXPECT_EQ(SQLCODE, c.second_connect);
        EXPECT_STREQ(tsn_getcur_conn_name(), c.second_connect == 0 ? "second" : "first");
        sqlexit();
    }
}

TEST_F(Disconnect, FailedReleaseLeavesTheConnectionAndDisconnectAllGoesOn)
{
    ASSERT_EQ(connect("@a", "a"), 0);
    ASSERT_EQ(connect("@b", "b"), 0);
    peer().release_failure(scripted::Failure{-25582, 0, "gone"});
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "a", SQL_DISCONNECT_ORDERLY, 0), -25582);
    EXPECT_NE(srch_connection("a"), nullptr);
    // The entry stays in the list after the failed release but is no longer in use, and the
    // current connection "b" is not disturbed.
    EXPECT_EQ(srch_connection("a")->in_use, 0);
    EXPECT_STREQ(tsn_getcur_conn_name(), "b");

    // A scripted failure serves for one release, so it is set again here.
    peer().release_failure(scripted::Failure{-25582, 0, "gone"});
    // The failure is reported as -1810 instead of the release's own code. Unlike the single close
    // above, this one leaves neither connection in the list.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0), -1810);
    EXPECT_EQ(_sqconlist()->head, nullptr);
    EXPECT_EQ(current(), nullptr);
}

// The abort's failure is reported, but the connection is gone all the same: nothing of it is left to use.
TEST_F(Disconnect, AFailedAbortStillEndsTheConnection)
{
    ASSERT_EQ(connect("@a", "a"), 0);
    ASSERT_EQ(connect("@b", "b"), 0);
    peer().abort_failure(scripted::Failure{-25582, 0, "gone"});
    // Even with the association's abort failing, the call returns 0 and the entry is removed,
    // where a failed release keeps it.
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ABORT, 0), 0);
    EXPECT_EQ(SQLCODE, 0);
    EXPECT_EQ(srch_connection("b"), nullptr);
    EXPECT_EQ(current(), nullptr);

    // The same holds for a connection that is not the current one: the abort of "b" left no
    // current connection, so "a" is reached by its name.
    peer().abort_failure(scripted::Failure{-25582, 0, "gone"});
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "a", SQL_DISCONNECT_ABORT, 0), 0);
    EXPECT_EQ(srch_connection("a"), nullptr);
    EXPECT_EQ(_sqconlist()->head, nullptr);
}

TEST_F(Disconnect, DetachAbortsTheCurrentConnectionAndExitAbortsAll)
{
    ASSERT_EQ(connect("@a", "a"), 0);
    ASSERT_EQ(connect("@b", "b"), 0);
    EXPECT_EQ(sqldetach(), 0);
    EXPECT_EQ(srch_connection("b"), nullptr);
    EXPECT_EQ(get_forkflag(), 0);
    EXPECT_EQ(sqlexit(), 0);
    // Associations are numbered from 1 in the order of the connects, so "b" is 2. The detach ends
    // it with a hard abort and the exit then ends "a" with a normal one; "b" does not show up a
    // second time.
    ASSERT_EQ(peer().association_events().size(), 2u);
    EXPECT_EQ(peer().association_events()[0].association, 2);
    EXPECT_EQ(peer().association_events()[0].flags, ASF_ABORT_HARD);
    EXPECT_EQ(peer().association_events()[1].association, 1);
    EXPECT_EQ(peer().association_events()[1].flags, ASF_ABORT_NORMAL);
    EXPECT_EQ(sqlexit(), 0);  // nothing left: nothing to say in abort mode
}

TEST_F(Disconnect, ServerEndingTheSessionDuringATransactionCheckLeavesNothingDangling)
{
    // CONNECT asks the connection it leaves; the server answers with an error and ends that session.
    const Wire error_then_exit = Wire().i16(SQLI_ERR).i16(-201).i16(0).i16(0).str("x").i16(SQLI_EXIT);
    ASSERT_EQ(connect("db@srv", "a", Bytes{0x80, 0}), 0);
    peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(error_then_exit);
    // The client owes the server an SQLI_EXIT for the one it just read. That word goes out in
    // front of the repeated transaction question, in the same send, and a further SQLI_EXIT then
    // ends the session.
    peer()
        .expect(Wire().i16(SQLI_EXIT).i16(SQLI_TXACTIVE).i16(kEot))
        .reply(Wire().i16(SQLI_TXACTIVE).i16(0).i16(kEot))
        .expect(Wire().i16(SQLI_EXIT))
        .reply(Wire().i16(0));
    // The connection being left is lost on the way, so the new connect fails with -25582 before
    // its request is sent. The peer has therefore still seen one connect, that of "a".
    EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db2@srv", "b", nullptr, 0), -25582);
    EXPECT_TRUE(peer().done());
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(_sqconlist()->head, nullptr);
    EXPECT_EQ(peer().connects().size(), 1u);

    // DISCONNECT asks the connection it closes; the server ends the session: the connection goes once.
    peer().reset();
    ASSERT_EQ(connect("db@srv", "c", Bytes{0x80, 0}), 0);
    peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(error_then_exit);
    // Two SQLI_EXIT words go out in one send: the answer to the server's own and the end message
    // of the disconnect.
    peer().expect(Wire().i16(SQLI_EXIT).i16(SQLI_EXIT)).reply(Wire().i16(0));
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_NAMED, "c", SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_TRUE(peer().done());
    EXPECT_EQ(_sqconlist()->head, nullptr);
    EXPECT_EQ(current(), nullptr);
}

// A reply that breaks the protocol gives -408 in both rounds. What differs is the connection: it
// survives while its association is alive, and is closed and removed from the list when the
// association is gone.
TEST_F(Disconnect, ProtocolErrorClosesAConnectionWhoseAssociationIsGone)
{
    for (bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "association gone" : "association alive");
        peer().reset();
        // Bit 0x20 is needed, since without it tsn_getserowner would answer by itself and never
        // read a reply.
        ASSERT_EQ(connect("@srv", "p", Bytes{0x20, 0}), 0);
        if (lost)
            peer().lose_association(1);
        char owner[129];
        // 77 stands where the message number of the answer should be, and the client does not
        // accept it there.
        peer().expect(Wire().i16(SQLI_SEROWNER).i16(kEot)).reply(Wire().i16(77));
        EXPECT_EQ(tsn_getserowner(owner), -1);
        EXPECT_EQ(SQLCODE, -408);
        EXPECT_EQ(current() == nullptr, lost);
        EXPECT_EQ(srch_connection("p") == nullptr, lost);
        sqlexit();
    }
}

}  // namespace
