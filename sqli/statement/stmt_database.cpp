// DATABASE, CLOSE DATABASE and CREATE PROCEDURE FROM a file.
#include "genlib/control/gentcb.h"
#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/statement/stmt.h"

extern "C" {

// Runs three statements that take no host variables. Each gets the control block, clears sqlca,
// checks for a current connection, writes one request and reads the replies into a scratch cursor
// that lives only for the call. Opening and closing a database also maintain the connection
// record's db_open mark and drop the session's cursors, while procedure creation sends the
// contents of a file.
int sqli_db_open(const char *name, int mode)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    _iqdbflag(block);
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    _sqs_dopen(name, mode, block);
    sqcursor scratch{};
    _sqr_messages(&scratch, OptMsg, block);
    _sqfrcmem(&scratch);
    if (sq_code(block) < 0 || _sqreassoc(block) != 0)
        return sq_code(block);
    // Read again after the replies, because a connection lost during the exchange takes its record
    // with it.
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return sq_code(block);
    // The replies left these warnings in sqlca, so they are copied before a later statement clears
    // it. A 'W' in sqlwarn2 gives db_ansi 1, which the singleton SELECT consults when it decides
    // whether no rows were found.
    conn->db_ansi = block->sqlca_ptr->sqlwarn.sqlwarn2 == 'W' ? 1 : 0;
    conn->db_warn7 = block->sqlca_ptr->sqlwarn.sqlwarn7 == 'W' ? 1 : 0;
    gen_setansidb(conn->db_ansi);
    _sqset_float_format(conn);
    _sqfree_session_cursors(block);
    // Set last, so every early return above leaves the mark as it was.
    conn->db_open = 1;
    return sq_code(block);
}

int sqli_db_close(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    _sqclose_session_cursors(block);
    _sqs_dclose(block);
    sqcursor scratch{};
    _sqr_messages(&scratch, OptMsg, block);
    _sqfrcmem(&scratch);
    _sqfree_session_cursors(block);
    if (block->current_conn != nullptr)
        block->current_conn->db_open = 0;
    return sq_code(block);
}

int sqli_proc_create(const char *filename)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    sqcursor scratch{};
    scratch.flags = SQC_TEMPORARY;
    // Zero means the request still needs its closing parts. A read or close failure comes after
    // writing has begun, so the replies must still be consumed.
    int failed = _sqs_procfile(filename, block);
    if (failed == 0) {
        _sqs_ndesc(block);
        _sqs_exe(block);
    } else if (failed != errnum::kFileRead && failed != errnum::kFileClose) {
        return sq_code(block);  // nothing of the request was written
    }
    // After a failed transfer the server has been told so; its replies keep the stream in step.
    _sqr_messages(&scratch, failed == 0 ? OptMsg : 0, block);
    _sqfrcmem(&scratch);
    return sq_code(block);
}

}  // extern "C"
