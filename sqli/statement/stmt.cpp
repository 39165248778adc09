// Statements that return no rows (sqli_stmt), what a database-level statement changes on its connection,
// and the ANSI check of string inputs.
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "oslib/control/codeplace.h"
#include "sqli/collections/stmt_collection.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/statement/stmt.h"

namespace {

// This mask is tested against the first capability byte and the next one against the second, so
// each is meaningful only with its own index.
constexpr uint8_t kCap0NewServer = 0x80;
constexpr uint8_t kCap1NetworkFloat = 0x10;

bool is_database_statement(int type)
{
    switch (type) {
    case SQ_STMT_DATABASE:
    case SQ_STMT_CREATEDB:
    case SQ_STMT_DROPDB:
    case SQ_STMT_CLOSEDB:
    case SQ_STMT_STARTDB:
        return true;
    default:
        return false;
    }
}

// Statements after which the server keeps nothing to release.
bool keeps_no_statement(int type)
{
    // SQ_STMT_DROPDB is absent although is_database_statement accepts it: after a drop, sqli_stmt
    // still sends a release when the connection reparses.
    return type == SQ_STMT_DATABASE || type == SQ_STMT_CREATEDB || type == SQ_STMT_CLOSEDB
           || type == SQ_STMT_STARTDB;
}

bool is_warned(char flag)
{
    // Only a capital W counts as set; a blank, a NUL or any other character reads as clear.
    return flag == 'W';
}

bool is_string_host(int type)
{
    int low = type & SQLT_TYPEMASK;
    return low == CTYPE_CHAR || low == CTYPE_STRING || low == CTYPE_VARCHAR;
}

}  // namespace

extern "C" {

// The float format of a connection whose database was just opened: IEEE network floats when the server
// takes them, else DECIMAL when the database says so, else the host form.
void _sqset_float_format(connp *conn)
{
    int32_t format = PIPE_FLOAT_HOST;
    // The order decides when both apply: a server that takes network floats gets them even if
    // db_float_as_decimal is set.
    if ((conn->capabilities[1] & kCap1NetworkFloat) != 0)
        format = PIPE_FLOAT_NETWORK;
    else if (conn->db_float_as_decimal != 0)
        format = PIPE_FLOAT_DECIMAL;
    if (conn->pipe != nullptr)
        conn->pipe->float_format = format;
    // The value library is told even when the connection has no message stream, so both agree
    // whenever a stream exists.
    tsnGEN_setFloatType(format);
}

// The search never reads past length: "abc" with length 3 gives -1, while length 4 reaches the NUL
// and gives 0. A null text or a length below 1 also counts as unterminated.
int str_term(const char *text, int length)
{
    if (text == nullptr || length <= 0)
        return -1;
    return std::memchr(text, '\0', static_cast<size_t>(length)) != nullptr ? 0 : -1;
}

TSN_ROUND_TRIP int _sqcheck_eos(struct sqlvar_struct *items, val_t *values, int count)
{
    sqlitcb *block = getsqlitcb();
    const connp *conn = block != nullptr ? block->current_conn : nullptr;
    // Without a connection or an ANSI database nothing is examined, and unterminated strings pass.
    if (conn == nullptr || conn->db_ansi == 0 || count <= 0)
        return 0;
    if (items != nullptr) {
        for (int i = 0; i < count; ++i) {
            const sqlvar_struct &item = items[i];
            if (item.sqlind != nullptr && *item.sqlind == -1)
                return 0;
            if ((item.sqltype & SQLT_TYPEMASK) >= 200 || !is_string_host(item.sqltype) || item.sqldata == nullptr)
                continue;
            if (str_term(item.sqldata, item.sqllen) != 0) {
                _iqseterr(errnum::kUnterminated);
                return -1;
            }
        }
        return 0;
    }
    // Value records are looked at only when items is null, and no indicator is consulted for them.
    for (int i = 0; values != nullptr && i < count; ++i) {
        const val_t &value = values[i];
        if ((value.v_type & SQLT_TYPEMASK) >= 200 || !is_string_host(value.v_type) || value.v_data == nullptr)
            continue;
        if (str_term(value.v_data, value.v_len) != 0) {
            _iqseterr(errnum::kUnterminated);
            return -1;
        }
    }
    return 0;
}

int _sqdbstmt_done(int stmt_type, sqlitcb *block)
{
    // A failed reassociation must come back nonzero even if no code was recorded, because the
    // caller tests only for nonzero; hence the -1.
    if (_sqreassoc(block) != 0)
        return sq_code(block) != 0 ? sq_code(block) : -1;
    connp *conn = block->current_conn;
    const sqlca_warn &warn = block->sqlca_ptr->sqlwarn;
    // A drop leaves the session cursors alone. A close frees them but takes no flags from the
    // warnings, since it opens no database.
    if (stmt_type != SQ_STMT_DROPDB) {
        if (stmt_type != SQ_STMT_CLOSEDB && conn != nullptr) {
            conn->db_ansi = is_warned(warn.sqlwarn2) ? 1 : 0;
            conn->db_warn7 = is_warned(warn.sqlwarn7) ? 1 : 0;
        }
        _sqfree_session_cursors(block);
    }
    if (conn == nullptr)
        return 0;
    // This has to precede gen_setansidb, which would otherwise be given the ANSI setting of the
    // database that was closed or dropped.
    if (stmt_type == SQ_STMT_DROPDB || stmt_type == SQ_STMT_CLOSEDB)
        conn->db_ansi = 0;
    gen_setansidb(conn->db_ansi);
    if (stmt_type == SQ_STMT_DATABASE || stmt_type == SQ_STMT_CREATEDB || stmt_type == SQ_STMT_STARTDB) {
        conn->db_open = 1;
        const int32_t implicit = _imp_def_conn(block);
        if (implicit < 0)
            return sq_code(block);
        // Zero skips this block and keeps the flags set above. A positive result means every flag
        // is read again from sqlwarn, so the ANSI setting and float format are passed on again
        // too.
        if (implicit > 0) {
            sqlca_warn &flags = block->sqlca_ptr->sqlwarn;
            // The warning is forced before sqlwarn4 is read below. With both capability bytes 0,
            // db_float_as_decimal becomes 1 and _sqset_float_format picks DECIMAL.
            if ((conn->capabilities[0] & kCap0NewServer) == 0)
                flags.sqlwarn4 = 'W';
            conn->db_logged = is_warned(flags.sqlwarn1) ? 1 : 0;
            conn->db_ansi = is_warned(flags.sqlwarn2) ? 1 : 0;
            conn->db_warn3 = is_warned(flags.sqlwarn3) ? 1 : 0;
            conn->db_float_as_decimal = is_warned(flags.sqlwarn4) ? 1 : 0;
            conn->db_warn6 = is_warned(flags.sqlwarn6) ? 1 : 0;
            conn->db_warn7 = is_warned(flags.sqlwarn7) ? 1 : 0;
            gen_setansidb(conn->db_ansi);
            _sqset_float_format(conn);
        }
    }
    if (stmt_type == SQ_STMT_CLOSEDB)
        conn->db_open = 0;
    return 0;
}

int sqli_stmt(int, sqstmt *record, char **texts, int count, struct sqlvar_struct *items, val_t *values,
              void *literals, char *colnames, sqcursor *cursor, int stmt_type, int listpos, int collflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (collflag != 0)
        return hand_to_collections(tsn_cl_stmnt, block, count, items, literals, colnames, cursor, stmt_type,
                                   listpos);
    // A caller without a record gets a zeroed one for this call; its type 0 leads to id -1 below,
    // so the statement runs from its text.
    sqstmt unnamed{};
    if (record == nullptr)
        record = &unnamed;
    // Type 0 marks a record not yet described. Its zeroed id would otherwise pass for a real
    // statement id 0 and be sent in place of the text.
    if (record->stmt_type == 0)
        record->stmt_id = -1;
    // The replies fill a one-shot record; it starts from what the static record knows, so that a run by id
    // without a describe reply keeps the id.
    sqcursor scratch{};
    scratch.flags = SQC_TEMPORARY;
    scratch.stmt_type = record->stmt_type;
    scratch.stmt_id = record->stmt_id;
    const int16_t previous_type = record->stmt_type;

    if (record->stmt_id == -1 && texts == nullptr)
        return _iqseterr(errnum::kNotPrepared);
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    connp *conn = block->current_conn;
    // The inputs are checked before the text or id is sent, so a rejected string leaves no
    // half-sent statement behind.
    if (_sqcheck_eos(items, values, count) != 0)
        return sq_code(block);
    if (record->stmt_id == -1) {
        if (_sqs_cmd(texts, count, block) < 0)
            return sq_code(block);
        if (!(conn->optmsg != 0 && OptMsg == 1))
            _sqs_ndesc(block);
    } else {
        _sqs_id(record->stmt_id, block);
    }
    // The decision uses the type known before this run. On a first run that is 0, so a reparsing
    // connection releases whatever the statement turns out to be.
    const bool release = conn->reparse != 0 && !keeps_no_statement(previous_type);
    const sq_loss_mark loss = _sqloss_mark(block);
    // What the replies filled in goes to the program's record. A lost connection took its session and the
    // statement id with it: the record is prepared again wherever it runs next.
    auto take_result = [&]() {
        // Each path past this point calls this once, after the replies are read, because it copies
        // scratch back and then frees its memory. True means the connection was lost.
        record->stmt_type = scratch.stmt_type;
        record->stmt_id = scratch.stmt_id;
        _sqfrcmem(&scratch);
        if (!_sqconn_lost(block, loss))
            return false;
        record->stmt_id = -1;
        return true;
    };

    if (_sqs_vs(SQLI_BIND, count, items, values, block) < 0) {
        if (release)
            _sqs_rel(block);
        // The replies to what was already sent are read before returning, so they are not left for
        // the next statement.
        _sqr_after_failure(&scratch, OptMsg, block);
        if (take_result())
            return sq_code(block);
        // The release above gave up the server's statement, so the id is dropped and the next run
        // needs the text.
        if (conn->reparse != 0)
            record->stmt_id = -1;
        return sq_code(block);
    }
    if (_sqs_blobs(nullptr, values, block, 0, items, count) != 0) {
        _sqr_after_failure(&scratch, 0, block);
        // No release was sent on this path, so the record keeps its id unless the connection was
        // lost.
        take_result();
        return sq_code(block);
    }
    _sqs_exe(block);
    if (release)
        _sqs_rel(block);
    _sqr_messages(&scratch, OptMsg, block);
    if (take_result())
        return sq_code(block);

    // The type now comes from the replies, so a DATABASE statement is recognised even on its first
    // run, when the record started with type 0.
    if (sq_code(block) >= 0 && is_database_statement(record->stmt_type)) {
        if (_sqdbstmt_done(record->stmt_type, block) != 0) {
            if (block->current_conn != nullptr && block->current_conn->reparse != 0)
                record->stmt_id = -1;
            return sq_code(block);
        }
    }
    // The connection is fetched again because _sqdbstmt_done may have reassociated the session.
    // With reparse set the next run sends the text again; with it clear, the kept id is sent.
    if (block->current_conn != nullptr && block->current_conn->reparse != 0)
        record->stmt_id = -1;
    return sq_code(block);
}

}  // extern "C"
