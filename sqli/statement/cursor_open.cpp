// OPEN of a cursor: preparing its statement when the server does not hold it, the deferred open of the
// optimised open-fetch-close mode (nothing is sent; the first FETCH opens), automatic free and
// re-optimisation.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/rows/insert.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

namespace {

// Testing a mask accepts either of its bits. With mask 0x50, a first capability byte of 0x10 gives
// 0x10, which is nonzero and passes.
constexpr uint8_t kCap0AutofreeBits = 0x40 | 0x10;
constexpr uint8_t kCap0NdescidBits = 0x02 | 0x04;
constexpr uint8_t kCap0Reopt = 0x80;

// True when at least one bit of the mask is set; without a current connection the answer is false.
bool cap0(const sqlitcb *block, uint8_t mask)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[0] & mask) != 0;
}

// Both conditions must hold: the connection has optofc set and its first capability byte carries
// 0x80.
bool conn_deferrable(const sqlitcb *block)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && conn->optofc != 0 && (conn->capabilities[0] & 0x80) != 0;
}

bool ansi_database(const sqlitcb *block)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && conn->db_ansi != 0;
}

bool defprep_on(const sqlitcb *block)
{
    return (block->options & SQ_OPT_DEFPREP) != 0;
}

// The linked statement whose PREPARE went out without its reply being read.
bool statement_unanswered(const sqcursor *cursor)
{
    const sqcursor *stmt = cursor->_SQCcursptr;
    // Both flags are required: a linked statement without SQC_DEFPREP counts as answered, as does
    // a cursor with no linked statement.
    return stmt != nullptr && (stmt->flags & SQC_LINKED) != 0 && (stmt->flags & SQC_DEFPREP) != 0;
}

bool has_pending_rows(const sqcursor *cursor)
{
    // Rows with a size move buf_pos away from buf_start, so the position tells. Rows of size zero
    // leave no trace there, and the row count is used instead.
    if (cursor->row_size > 0)
        return cursor->buf_pos != cursor->buf_start;
    return cursor->row_count > 0;
}

// Reads the replies of a failed input transfer; the client's failure stays the one recorded.
int32_t input_failed(sqcursor *cursor, sqlitcb *block)
{
    if (ansi_database(block))
        _sqs_rel(block);
    // The mark is taken before the replies are read, so a connection lost during the reading is
    // noticed and the cursor is not touched afterwards.
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_after_failure(cursor, 0, block);
    if (_sqconn_lost(block, loss))
        return sq_code(block);
    if (sq_code(block) == errnum::kAutofreeOnPrepared && (cursor->flags & SQC_AUTOFREE_NOW) != 0)
        _sqautofree(cursor, block);
    return sq_code(block);
}

}  // namespace

extern "C" {

// Either records a deferred open and returns 0 without sending it, or sends text, inputs and open
// and reads the replies. A call with kind 2 on an already deferred cursor passes the deferral step
// and really opens. Failures return the recorded code or -1.
int sqli_curs_open(int, sqcursor *cursor, struct sqlda *in, const char *indesc, val_t *values, int kind,
                   int reoptimise)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    const cursor_build::UnrecordedOutcome quiet(block);
    // Every later return makes the previous connection current again. The guard accepts a null
    // cursor, so it can stand before the null check.
    const HolderCurrent session(cursor, block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (cursor == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    cursor->flags &= ~static_cast<uint32_t>(SQC_SERVERCLOSED);
    const sq_loss_mark loss = _sqloss_mark(block);

    sqcursor *stmt = cursor->_SQCcursptr;
    // Read once here, because the prepare below works on the linked statement and may change its
    // flags, while later steps still need to know how the open began.
    const bool unanswered = statement_unanswered(cursor);
    bool skip = false;
    if (cursor->coll_marker != 0 || unanswered) {
        // True when this call will only record the open, so the linked statement need not be
        // prepared yet. Once the state is SQ_DEFER_PENDING it is false, and the call that really
        // opens does the preparing.
        skip = _sqdeferrable(cursor, block) != 0 && cursor->defer_open_state == SQ_DEFER_NONE;
        if (cursor->coll_marker != 0) {
            sqlvar_struct *first = in != nullptr ? in->sqlvar : cursor->in_vars;
            if (_sqclient_coltype(cursor, first) != 1)
                return sq_code(block);
            return hand_to_collections(tsn_cl_open, block, cursor, in, indesc);
        }
        if (!skip && stmt != nullptr) {
            // A statement the server already holds lends its id to the cursor, and SQC_IDVALID
            // makes sure that id is sent with the open.
            if ((stmt->flags & SQC_HASID) != 0) {
                cursor->stmt_id = stmt->stmt_id;
                cursor->flags |= SQC_IDVALID;
            } else if (cursor->cmd_text != nullptr && cursor->cmd_text[0] != nullptr) {
                if (_iqprepare(stmt, cursor->cmd_text[0], block) < 0)
                    return sq_code(block);
                if (!defprep_on(block))
                    cursor->coll_marker = 0;
                cursor->stmt_type = stmt->stmt_type;
                // The prepare went out but its id is not known yet. Zero instead of -1 keeps the
                // block below from preparing the text a second time, and without SQC_IDVALID no id
                // is sent.
                if ((stmt->flags & SQC_DEFPREP) != 0) {
                    stmt->stmt_id = 0;
                    cursor->stmt_id = 0;
                    _sqcursor_held_here(stmt, block);
                }
            }
        }
    }

    // A cursor that is still open but has finished its rows, with automatic free wanted, is freed
    // now, and opening it again fails as not declared.
    if (cursor_build::kActsOnAutofree && cap0(block, kCap0AutofreeBits) && conn_deferrable(block)
        && _sqautofree_wanted(cursor, block) != 0 && (cursor->flags & SQC_OPEN) != 0 && (cursor->flags & SQC_DONE) != 0) {
        _sqautofree(cursor, block);
        _iqseterr(errnum::kNotDeclared);
        return -1;
    }
    if (cursor->cmd_text == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (indesc != nullptr) {
        in = _sqdescriptor(indesc, block);
        if (in == nullptr)
            return sq_code(block);
    }
    // A descriptor, named or passed, takes precedence over the input variables kept in the cursor.
    sqinputs inputs = in != nullptr ? sqinputs{in->sqld, in->sqlvar} : sqinputs{cursor->nin, cursor->in_vars};
    cursor->flags &= ~static_cast<uint32_t>(SQC_SCROLLUNSURE);

    bool ndescid_sent = false;
    // An id of -1 means there is no server statement, so the cursor's own text is prepared. An XA
    // record that has SQC_HASID but no id is prepared even when the open is going to be deferred.
    if ((!skip && cursor->stmt_id == -1)
        || (block->xa_mode != 0 && (cursor->flags & SQC_HASID) != 0 && cursor->stmt_id == -1)) {
        cursor->flags &= ~static_cast<uint32_t>(SQC_NONAME);
        if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
            return sq_code(block);
        // The inputs are checked before the text is sent, so bad values leave no half-built
        // request behind.
        if (_sqcheck_eos(inputs.items, values, inputs.count) != 0)
            return sq_code(block);
        if (_sqs_cmd(cursor->cmd_text, _sqcmdqmarks(cursor->cmd_text), block) < 0)
            return sq_code(block);
        if (cap0(block, kCap0NdescidBits) && (defprep_on(block) || unanswered)) {
            _sqs_ndesc_id(block);
            ndescid_sent = true;
        } else {
            _sqs_ndesc(block);
        }
        _sqs_wantdone(block);
        // With deferred prepare and an open that follows at once, the answer is read together with
        // the open's. A deferrable cursor may return below without sending more, so its answer is
        // read here.
        if (!(defprep_on(block) && _sqdeferrable(cursor, block) == 0))
            _sqr_messages(cursor, 0, block);
        if (sq_code(block) < 0 && sq_code(block) != errnum::kAlreadyDeferred) {
            if (!_sqconn_lost(block, loss))
                cursor->flags &= ~static_cast<uint32_t>(SQC_OPEN | SQC_DONE);
            return sq_code(block);
        }
    }

    if (cursor->stmt_type == SQ_STMT_INSERT && kind == 1)
        return _iqseterr(errnum::kInsertOpenKind);

    if (_sqdeferrable(cursor, block) != 0) {
        // In an ANSI database a second open of a deferred cursor is an error; elsewhere it
        // replaces the saved inputs and stays pending.
        if (cursor->defer_open_state != SQ_DEFER_NONE && kind != 2 && ansi_database(block)) {
            _iqseterr(errnum::kAlreadyDeferred);
            return -1;
        }
        if (cursor->defer_open_state == SQ_DEFER_NONE || kind != 2) {
            // The inputs are saved at OPEN time, since the request that uses them goes out in a
            // later call.
            if constexpr (cursor_build::kSavesInputs) {
                sqlda view{};
                view.sqld = static_cast<int16_t>(inputs.count);
                view.sqlvar = inputs.items;
                if (save_idesc(cursor, indesc, inputs.items != nullptr ? &view : nullptr, block) != 0)
                    return -1;
            }
            if (reoptimise != 0)
                cursor->flags |= SQC_REOPT;
            else
                cursor->flags &= ~static_cast<uint32_t>(SQC_REOPT);
            cursor->defer_open_state = SQ_DEFER_PENDING;
            _sqsetCODE(block);
            return 0;
        }
    }

    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    if (_sqcheck_eos(inputs.items, values, inputs.count) != 0)
        return sq_code(block);
    // The id is left out when the open follows a prepare that is still unanswered: one just sent
    // with _sqs_ndesc_id, or the linked statement's, unless SQC_IDVALID says the id is known.
    if (!ndescid_sent
        && (stmt == nullptr || (stmt->flags & SQC_LINKED) == 0 || (stmt->flags & SQC_DEFPREP) == 0
            || (cursor->flags & SQC_IDVALID) != 0))
        _sqs_id(cursor->stmt_id, block);
    if (cursor->_SQCname != nullptr && (cursor->flags & SQC_NONAME) == 0)
        _sqs_name(cursor, block);
    if ((cursor->flags & SQC_SCROLL) != 0)
        _sqs_scroll(block);
    if ((cursor->flags & SQC_HOLD) != 0)
        _sqs_hold(block);

    if (cursor->stmt_type != SQ_STMT_INSERT) {
        if (_sqs_vs(SQLI_BIND, inputs.count, inputs.items, values, block) < 0)
            return input_failed(cursor, block);
        // Rows buffered by an earlier open must not be taken for rows of this one.
        cursor->row_count = 0;
        cursor->buf_pos = cursor->buf_start;
        cursor->first_row = 0;
        cursor->last_row = 0;
        if (_sqs_blobs(nullptr, values, block, 0, inputs.items, inputs.count) != 0)
            return input_failed(cursor, block);
    } else if ((cursor->flags & SQC_OPEN) != 0 && has_pending_rows(cursor)) {
        // An insert cursor opened again still holds unsent rows. They are flushed and the answer
        // read first, so a failure there stops the new open.
        _sqcurflush(cursor, block);
        if (_sqr_messages(cursor, 0, block) < 0)
            return sq_code(block);
    }

    // The request goes ahead of the open. SQC_AUTOFREE_NOW is set on the cursor and its linked
    // statement, and the error branch below relies on it.
    if (cursor_build::kActsOnAutofree && cap0(block, kCap0AutofreeBits) && cursor->stmt_type != SQ_STMT_INSERT
        && _sqautofree_wanted(cursor, block) != 0) {
        _sqs_autofree(block);
        cursor->flags |= SQC_AUTOFREE_NOW;
        if (stmt != nullptr)
            stmt->flags |= SQC_AUTOFREE_NOW;
    }
    if (cursor_build::kReoptimises && cap0(block, kCap0Reopt) && reoptimise != 0)
        _sqs_reoptopen(block);
    else
        _sqs_open(block);

    connp *conn = block->current_conn;
    _sqcursor_held_here(cursor, block);
    // With optofc and kind 2 the open's replies stay unread here, so the cursor is marked open on
    // the strength of a successful send alone.
    if (!(conn != nullptr && conn->optofc != 0 && kind == 2))
        _sqr_messages(cursor, unanswered ? 0 : OptMsg, block);

    int32_t code = sq_code(block);
    if (_sqconn_lost(block, loss))
        return code;
    // kAlreadyDeferred is negative but does not count as a failure: the cursor becomes open and
    // the code is still returned.
    if (code < 0 && code != errnum::kAlreadyDeferred) {
        cursor->flags &= ~static_cast<uint32_t>(SQC_OPEN | SQC_DONE);
        if (code == errnum::kAutofreeOnPrepared && (cursor->flags & SQC_AUTOFREE_NOW) != 0)
            _sqautofree(cursor, block);
        return code;
    }
    cursor->flags |= SQC_OPEN | SQC_IDVALID;
    cursor->flags &= ~static_cast<uint32_t>(SQC_DONE);
    if (code == 0)
        _sqsetCODE(block);
    return sq_code(block);
}

}  // extern "C"
