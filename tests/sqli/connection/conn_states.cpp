// The connection statements as a state table: each row is a sequence of CONNECT, SET CONNECTION and
// DISCONNECT steps with the SQLCODE each must give, against servers that answer at level 301 (no
// exchange besides the second environment list, transaction state asked of the server).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Wire;
using conntest::kEot;

// Each value stands for one call into the runtime. For every step, run() first scripts the
// exchange the servers should see and then makes the call, whose return value is compared with the
// step's code. Connections carry over from step to step within a row, so the order of steps
// matters, and sqlexit clears them between rows.
enum class Op { Connect, ConnectDefault, ConnectImplicit, Disconnect, DisconnectDefault, DisconnectAll,
                DisconnectCurrent, Set, SetDefault, SetDormant, SetCurrentDormant, Statement };

// The code is more than the expected result: run() also reads it to decide which exchanges to
// script. A wrong code in a row can therefore show up as an unexpected or leftover exchange as
// well as a wrong return value.
struct Step {
    Op op;
    const char *name;  // connection name (and target) of the step
    int32_t code;      // SQLCODE it must give
};

struct StateCase {
    const char *title;
    std::vector<Step> steps;
};

class ConnectionStates : public conntest::Connections {
protected:
    // The transaction-state question the runtime asks before leaving or closing a connection.
    void expect_no_transaction()
    {
        peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(Wire().i16(SQLI_TXACTIVE).i16(0).i16(kEot));
    }
    // The connect answer is queued ahead of the environment list, in the order the client goes
    // through them at level 301.
    void expect_new_connection()
    {
        scripted::ConnectAnswer answer;
        answer.protocol_level = 301;
        peer().on_connect(answer);
        expect_env_list();
    }
    // Scripts the exchange from the step's expected code and from whether a connection is current
    // now, then makes the call. The current connection has to be read before the call, since the
    // call may change it.
    int32_t run(const Step &step)
    {
        // What a successful step of each kind exchanges with the servers involved.
        bool leaves = current() != nullptr;
        switch (step.op) {
        case Op::Connect:
        case Op::ConnectDefault:
        case Op::ConnectImplicit:
            // The question is scripted whatever code is expected: a CONNECT refused with -1802 or
            // -1811 still asks the current connection about its transaction first. In the first
            // row the second CONNECT "a" does so and then opens nothing.
            if (leaves)
                expect_no_transaction();
            if (step.code == 0)
                expect_new_connection();
            break;
        case Op::Set:
        case Op::SetDefault:
            // Unlike CONNECT, a SET CONNECTION that fails asks nothing, so an unknown name leaves
            // the wire silent.
            if (leaves && step.code == 0)
                expect_no_transaction();
            break;
        case Op::SetDormant:
        case Op::SetCurrentDormant:
            // No check for a current connection is needed here, because making one dormant
            // succeeds just for the current connection.
            if (step.code == 0)
                expect_no_transaction();
            break;
        case Op::Disconnect:
        case Op::DisconnectDefault:
        case Op::DisconnectCurrent:
            // An orderly close asks for the transaction state and then sends SQLI_EXIT, to the
            // connection being closed, which need not be the current one: the last row closes "b"
            // while "a" is current.
            if (step.code == 0)
                peer()
                    .expect(Wire().i16(SQLI_TXACTIVE).i16(kEot))
                    .reply(Wire().i16(SQLI_TXACTIVE).i16(0).i16(kEot))
                    .expect(Wire().i16(SQLI_EXIT))
                    .reply(Wire().i16(0));
            break;
        case Op::Statement:
            // A statement opens the implicit default connection when none is current; otherwise it
            // uses the current one and adds no set-up exchange.
            if (step.code == 0 && current() == nullptr)
                expect_new_connection();
            break;
        // DisconnectAll comes here. The rows use it where nothing is left to close, with -1807, so
        // it has no exchange to script.
        default:
            break;
        }
        switch (step.op) {
        case Op::Connect:
            return sqli_connect_open(0, SQL_CONNECT_NAMED, step.name, step.name, nullptr, 0);
        case Op::ConnectDefault:
            return sqli_connect_open(0, SQL_CONNECT_DEFAULT, nullptr, nullptr, nullptr, 0);
        case Op::ConnectImplicit:
            return sqli_connect_open(0, SQL_CONNECT_IMPLICIT, nullptr, nullptr, nullptr, 0);
        case Op::Disconnect:
            return sqli_connect_close(SQL_DISCONNECT_NAMED, step.name, SQL_DISCONNECT_ORDERLY, 0);
        case Op::DisconnectDefault:
            return sqli_connect_close(SQL_DISCONNECT_DEFAULT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
        case Op::DisconnectAll:
            return sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ORDERLY, 0);
        case Op::DisconnectCurrent:
            return sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ORDERLY, 0);
        case Op::Set:
            return sqli_connect_set(SQL_SETCONN_NAMED, step.name, 0);
        case Op::SetDefault:
            return sqli_connect_set(SQL_SETCONN_DEFAULT, nullptr, 0);
        case Op::SetDormant:
            return sqli_connect_set(SQL_SETCONN_NAMED, step.name, 1);
        case Op::SetCurrentDormant:
            return sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1);
        case Op::Statement:
            // The sqlca is cleared first so that an error from an earlier step is not carried into
            // this statement.
            _sqclrca(block());
            return _sqs_(0, block());
        }
        return 0;
    }
};

TEST_F(ConnectionStates, StatementsGiveTheCodesOfTheStateTable)
{
    // Follow the implicit row: the statement opens the default connection and SetCurrentDormant
    // leaves none current. The next statement then fails with -1803 instead of opening another,
    // and CONNECT finds the default in use, -1802. SetDefault brings it back, and once it is
    // disconnected DisconnectAll has nothing left, -1807.
    const StateCase cases[] = {
        {"a name in use is refused until it is disconnected",
         {{Op::Connect, "a", 0}, {Op::Connect, "a", -1802}, {Op::Disconnect, "a", 0}, {Op::Connect, "a", 0}}},
        {"two default connections", {{Op::ConnectDefault, nullptr, 0}, {Op::ConnectDefault, nullptr, -1802}}},
        {"nothing to disconnect",
         {{Op::DisconnectAll, nullptr, -1807}, {Op::DisconnectCurrent, nullptr, -1803},
          {Op::Disconnect, "nope", -1803}, {Op::DisconnectDefault, nullptr, -1803}}},
        {"nothing to switch to",
         {{Op::Set, "nope", -1803}, {Op::SetDefault, nullptr, -1803}, {Op::Connect, "a", 0},
          {Op::Set, "nope", -1803}, {Op::Set, "", -1805}}},
        {"dormant only for the current connection",
         {{Op::Connect, "a", 0}, {Op::Connect, "b", 0}, {Op::SetDormant, "a", -1813}, {Op::SetDormant, "b", 0},
          {Op::Set, "a", 0}, {Op::SetDormant, "b", -1813}}},
        {"implicit connection while explicit ones are in use",
         {{Op::Connect, "a", 0}, {Op::ConnectImplicit, nullptr, -1811}, {Op::SetCurrentDormant, nullptr, 0},
          {Op::Statement, nullptr, -1811}}},
        {"an implicit connection, then no current connection",
         {{Op::Statement, nullptr, 0}, {Op::SetCurrentDormant, nullptr, 0}, {Op::Statement, nullptr, -1803},
          {Op::ConnectImplicit, nullptr, -1802}, {Op::SetDefault, nullptr, 0}, {Op::DisconnectDefault, nullptr, 0},
          {Op::DisconnectAll, nullptr, -1807}}},
        {"switching back and forth",
         {{Op::Connect, "a", 0}, {Op::Connect, "b", 0}, {Op::Set, "a", 0}, {Op::Disconnect, "b", 0},
          {Op::DisconnectCurrent, nullptr, 0}, {Op::DisconnectCurrent, nullptr, -1803}}},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.title);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            EXPECT_EQ(run(c.steps[i]), c.steps[i].code);
            // Checked after each step, so a scripted exchange that never took place is reported at
            // the step that queued it.
            EXPECT_TRUE(peer().done());
        }
        // Rows reuse names such as "a", so leftover connections have to go before the next row
        // starts, and the peer is reset after that.
        sqlexit();
        peer().reset();
        EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
    }
}

TEST_F(ConnectionStates, ListStateFollowsTheConnectionsMade)
{
    ASSERT_EQ(run({Op::Statement, nullptr, 0}), 0);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_IMPLICIT);
    EXPECT_EQ(_sqconlist()->def_kind, SQ_DEFCONN_IMPLICIT);
    // Closing the sole connection takes the list back to empty, which lets the explicit CONNECT
    // that follows set the state afresh.
    ASSERT_EQ(run({Op::DisconnectCurrent, nullptr, 0}), 0);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
    EXPECT_EQ(get_forkflag(), 0);
    ASSERT_EQ(run({Op::Connect, "a", 0}), 0);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EXPLICIT);
    EXPECT_EQ(get_forkflag(), 1);
    // The default connection is made explicitly this time, so def_kind differs from the one the
    // statement produced above.
    ASSERT_EQ(run({Op::ConnectDefault, nullptr, 0}), 0);
    EXPECT_EQ(_sqconlist()->def_kind, SQ_DEFCONN_EXPLICIT);
    // Two connections are open here, "a" and the default; sqlexit ends both and clears the fork
    // flag.
    EXPECT_EQ(sqlexit(), 0);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
    EXPECT_EQ(get_forkflag(), 0);
}

}  // namespace
