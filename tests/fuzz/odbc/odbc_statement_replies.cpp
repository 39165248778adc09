// Fuzz target: the ODBC driver's reply loop after a statement request - describe and input describe,
// tuples, done, errors, blob segments, large-object data, server information and the server-driven file
// transfer - on a statement of a connection whose stream holds the input and then is lost (see
// support/lost_stream.h). The loop must end in a result or a recorded error, never a crash, a hang or a
// read past the bytes. The first input byte sets the connection's long-form capability (bit 0), its
// float-as-decimal flag (bit 1) and the statement's whole-value blob mode (bit 2).
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "fuzz/support/lost_stream.h"
#include "fuzz/support/odbc_connection.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/exchange.h"

namespace {

struct Handles {
    odbc::DbcBlock *dbc = nullptr;
    odbc::StmtBlock *stmt = nullptr;
};

Handles handles()
{
    static Handles made = [] {
        SQLHDBC dbc = fuzzDriverConnection(SQL_OV_ODBC3);
        SQLHSTMT stmt = nullptr;
        auto *block = static_cast<odbc::DbcBlock *>(dbc);
        block->state = 4;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        block->state = 2;
        return Handles{block, static_cast<odbc::StmtBlock *>(stmt)};
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    Handles h = handles();
    if (h.dbc == nullptr || h.stmt == nullptr)
        return 0;
    const uint8_t choice = input.header[0];
    LostStream stream(input);
    stream.conn.capabilities[0] = (choice & 0x01) != 0 ? 0x20 : 0;
    connp *ownConn = h.dbc->conn;
    currpipe *ownPipe = h.dbc->pipe;
    h.dbc->conn = &stream.conn;
    h.dbc->pipe = &stream.pipe;
    h.dbc->codesets = &odbc::codeset::defaultCodeSets();
    h.dbc->broken = 0;
    h.dbc->state = 4;
    h.dbc->float_as_decimal = (choice & 0x02) != 0 ? 1 : 0;
    h.stmt->exec = odbc::ExecState{};
    h.stmt->exec.reply.whole_blob_mode = (choice & 0x04) != 0;

    int32_t word = 0;
    odbc::readReplies(h.stmt, h.dbc, h.stmt, word);

    odbc::clearDiagnostics(h.stmt);
    h.stmt->exec = odbc::ExecState{};
    h.dbc->conn = ownConn;
    h.dbc->pipe = ownPipe;
    h.dbc->state = 2;
    h.dbc->broken = 0;
    return 0;
}
