// Fixture of the statement, cursor and describe tests: a scripted session whose connection is the
// process's implicit default connection (so statements need no connect), helpers that build the SQLI
// items these tests exchange, and clean-up of every record the test left on the connection.
#ifndef TSN_TESTS_SQLI_STMT_FIXTURE_H
#define TSN_TESTS_SQLI_STMT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlhdr.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/statement/sqcursor.h"
#include "support/scripted_peer.h"

namespace stmttest {

using scripted::Bytes;
using scripted::Wire;

using scripted::kEot;

// One column item of a basic describe: name offset, column word, type word, length.
struct Column {
    int name_offset;
    int type;
    int length;
};

// A DESCRIBE reply item of the basic form.
inline Wire describe_item(int type, int id, int row_size, const std::vector<Column> &columns,
                          const std::string &names)
{
    Wire w;
    w.i16(8).i16(type).i16(id).i32(0).i16(row_size).i16(static_cast<int>(columns.size()));
    w.i16(static_cast<int>(names.size()));
    for (const Column &c : columns)
        w.i16(c.name_offset).i16(0).i16(c.type).i16(c.length);
    w.padded(names);
    return w;
}

inline Wire done_item(int warnings = 0, int32_t rows = 0)
{
    return Wire().i16(15).i16(warnings).i32(rows).i32(0).i32(0);
}

// COMMAND with the text and its value count.
inline Wire command_item(const std::string &text, int values = 0)
{
    return Wire().i16(1).i16(values).i16(static_cast<int>(text.size())).padded(text);
}

class StmtTest : public ::testing::Test {
protected:
    StmtTest()
    {
        sq_conlist *list = _sqconlist();
        list->def = session.conn();
        list->def_kind = SQ_DEFCONN_IMPLICIT;
        list->state = SQ_LIST_IMPLICIT;
        set_forkflag(1);
    }
    ~StmtTest() override
    {
        _sqfree_cursors(block());
        sq_conlist *list = _sqconlist();
        list->def = nullptr;
        list->def_kind = SQ_DEFCONN_NONE;
        list->state = SQ_LIST_EMPTY;
        set_forkflag(0);
    }

    sqlitcb *block() { return session.block(); }
    connp *conn() { return session.conn(); }
    scripted::Peer &peer() { return session.peer(); }
    size_t records() const
    {
        size_t n = 0;
        for (const sqcurnode *node = const_cast<scripted::Session &>(session).conn()->cursors; node != nullptr;
             node = node->next)
            ++n;
        return n;
    }

    scripted::Session session;
};

}  // namespace stmttest

#endif
