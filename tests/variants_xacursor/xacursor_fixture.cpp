/*
 * Drives the SQLI runtime through its own entry points, so that a test can run SQL, move cursors
 * and send XA requests in one line each. The helpers act on whatever connection is current or on
 * the cursor record they are given, and mostly hand back SQLCODE. The XA helpers bypass the
 * statement calls: they write a request straight to the current connection's pipe and share one
 * reader for the reply. The fixture's SetUp must have opened the connections first, and its
 * TearDown closes them before the engine goes.
 */
#include "variants_xacursor/xacursor_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqltypes.h"

namespace xacursor {

int statement(const std::string &text)
{
    static std::deque<sqstmt> records;  // the runtime may look at a statement's record after the call
    // The runtime takes writable char pointers, hence the copy; the nullptr after it ends the list
    // of text pieces.
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    sqli_stmt(1, &records.emplace_back(), texts, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
    return SQLCODE;
}

sqcursor *declare(const std::string &name, const std::string &text)
{
    sqcursor *cursor = sqli_curs_locate(0, name.c_str(), SQLI_LOCATE_CURSOR);
    if (cursor == nullptr)
        return nullptr;
    std::string copy = text;
    char *texts[] = {copy.data(), nullptr};
    return sqli_curs_decl_stat(0, cursor, name.c_str(), texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) == 0
               ? cursor
               : nullptr;
}

int open(sqcursor *cursor)
{
    return sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
}

int fetchNumber(sqcursor *cursor, int *value)
{
    sqlvar_struct item{};
    item.sqltype = CTYPE_INT;
    item.sqllen = sizeof(int);
    item.sqldata = reinterpret_cast<char *>(value);
    sqlda list{};
    list.sqld = 1;
    list.sqlvar = &item;
    sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
    // The outcome is taken from SQLCODE, not from the call's result: past the last row it is
    // SQLNOTFOUND (100), with no value fetched.
    sqli_curs_fetch(0, cursor, nullptr, &list, nullptr, &next);
    return SQLCODE;
}

int putNumber(sqcursor *cursor, int value)
{
    sqlvar_struct item{};
    item.sqltype = CTYPE_INT;
    item.sqllen = sizeof(int);
    // Points at this call's own parameter, so the descriptor is good only until the return. The
    // row may wait in the cursor's buffer until a flush or close sends it.
    item.sqldata = reinterpret_cast<char *>(&value);
    sqlda list{};
    list.sqld = 1;
    list.sqlvar = &item;
    sqli_curs_put(0, cursor, &list, nullptr);
    return SQLCODE;
}

int countWhere(const std::string &condition)
{
    // A new name for each call keeps the locate in declare from finding a record that an earlier
    // count or a test made.
    static int serial = 0;
    const std::string name = "counter" + std::to_string(++serial);
    sqcursor *cursor = declare(name, "select count(*) from t where " + condition);
    int value = -1;
    if (cursor == nullptr || sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0) != 0
        || fetchNumber(cursor, &value) != 0)
        value = -1;
    if (cursor != nullptr)
        sqli_curs_free(0, cursor);
    return value;
}

bool onList(const sqcursor *record)
{
    for (const sqcurnode *node = chlist; node != nullptr; node = node->next) {
        // The list holds nodes with the record embedded, so identity is the address of that
        // member; the record itself is not read.
        if (&node->cursor == record)
            return true;
    }
    return false;
}

int use(const char *name)
{
    return sqli_connect_set(SQL_CONNECT_NAMED, name, 0);
}

sq_xid xid(const std::string &global)
{
    sq_xid id{};
    id.format_id = 7;
    // The global part must fit id.data, as the length is taken from the whole string: "branch1"
    // gives 7. The bytes after it stay zero.
    id.gtrid_length = static_cast<int32_t>(global.size());
    id.bqual_length = 0;
    global.copy(id.data, sizeof id.data);
    return id;
}

namespace {

constexpr int kRmid = 1;
constexpr int kXaAnswer = 73;

// Ends the request and reads its answer as the runtime's own short exchanges do.
int exchange(currpipe *pipe)
{
    sqlitcb *block = getsqlitcb();
    _sqflip(block);
    int code = _igetint(pipe);
    int answer = code == kXaAnswer ? _igetint(pipe) : -100;
    // Reads on to the end of the reply so that nothing is left over for the next request; a
    // negative code, as from a failed read, also stops the loop.
    while (code != SQLI_EOT && code >= 0)
        code = _igetint(pipe);
    block->request_under_way = 0;
    return answer;
}

currpipe *pipe_now()
{
    sqlitcb *block = getsqlitcb();
    return block != nullptr && block->current_conn != nullptr ? block->current_conn->pipe : nullptr;
}

}  // namespace

int xaText(int code, const std::string &text, int flags)
{
    currpipe *pipe = pipe_now();
    if (pipe == nullptr)
        return -100;
    _iputint(code, pipe);
    _iputint(static_cast<int>(text.size()), pipe);
    _iputpbuf(text.data(), static_cast<int32_t>(text.size()), pipe);
    _iputlong(kRmid, pipe);
    _iputlong(flags, pipe);
    return exchange(pipe);
}

int xaBranch(int code, const sq_xid &branch, int flags)
{
    currpipe *pipe = pipe_now();
    if (pipe == nullptr)
        return -100;
    _iputint(code, pipe);
    _iputlong(branch.format_id, pipe);
    _iputlong(branch.gtrid_length, pipe);
    _iputlong(branch.bqual_length, pipe);
    // The whole data array goes out whatever the two lengths say; they tell the receiver how much
    // of it counts.
    _iputpbuf(branch.data, sizeof branch.data, pipe);
    _iputlong(kRmid, pipe);
    _iputlong(flags, pipe);
    return exchange(pipe);
}

void TwoConnections::SetUp()
{
    e2e::EndToEndTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked again here.
    if (IsSkipped() || HasFatalFailure())
        return;
    engine_ = std::make_unique<e2e::TcpEngine>(environment());
    ASSERT_GT(engine_->port(), 0);
    writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    for (const auto &[name, value] : environment())
        setenv(name.c_str(), value.c_str(), 1);
    // One database on each connection, with rows that tell them apart.
    for (const auto &[name, first] : {std::pair{"a", 1}, std::pair{"b", 100}}) {
        // The connection opened last stays current, so tests start on "b".
        ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "@engine", name, nullptr, 0), 0) << name;
        ASSERT_EQ(statement(std::string("create database xc") + name + " with log"), 0) << name;
        ASSERT_EQ(statement("create table t ( n integer )"), 0);
        for (int n = first; n < first + 3; ++n)
            ASSERT_EQ(statement("insert into t values ( " + std::to_string(n) + " )"), 0);
    }
}

void TwoConnections::TearDown()
{
    // engine_ is null when SetUp stopped early, and then there is nothing to disconnect. Otherwise
    // the connections close while the engine can still answer.
    if (engine_ != nullptr)
        sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ABORT, 0);
    engine_.reset();
    e2e::EndToEndTest::TearDown();
}

}  // namespace xacursor
