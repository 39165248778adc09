// FETCH of a SCROLL cursor: positions that lie in the rows of the last batch are served from the buffer;
// the others are asked of the server (SFETCH), whose batch then replaces the buffer's.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/rows/fetch.h"
#include "sqli/rows/fetch_rows.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr int32_t kNoRows = 100;

bool defprep_cursor(const sqcursor *cursor, sqlitcb *block)
{
    return (block->options & SQ_OPT_DEFPREP) != 0 && _sqdeferrable(cursor, block) != 0;
}

// The position of ABSOLUTE and RELATIVE: the first item of the position list (a long host variable as
// it is, any other type through a value record), else the target's.
int32_t position_of(struct sqlda *position, const sqfetchspec *spec)
{
    if (position == nullptr || position->sqld < 1 || position->sqlvar == nullptr)
        return spec->position;
    sqlvar_struct &item = position->sqlvar[0];
    if (item.sqldata == nullptr)
        return spec->position;
    const int host = item.sqltype & SQLT_TYPEMASK;
    if (host == CTYPE_LONG) {
        int64_t value = 0;
        std::memcpy(&value, item.sqldata, sizeof value);
        return static_cast<int32_t>(value);
    }
    if (host == CTYPE_INT || host == SQLT_INTEGER) {
        int32_t value = 0;
        std::memcpy(&value, item.sqldata, sizeof value);
        return value;
    }
    val_t value{};
    if (_sqhostval(&item, &value) != 0)
        return spec->position;
    return tolong(&value);
}

// What a failed scroll request must give back: the rows of the previous batch, when they are still there.
struct SavedBatch {
    int16_t row_count;
    char *buf_pos;
    int32_t first_row;
    int32_t last_row;
    int32_t *table;
};

// Asks the server for the row of kind and position. SQLCODE; 100 when there is no such row.
int32_t ask_server(sqcursor *cursor, int kind, int32_t position, struct sqlda *out, int descriptor,
                   sqlitcb *block)
{
    _sqclrca(block);
    SavedBatch saved{cursor->row_count, cursor->buf_pos, cursor->first_row, cursor->last_row, nullptr};
    const bool variable = cursor->var_col_count != 0;
    if (variable) {
        // A new row table for the new batch; the old one is kept until the batch has arrived.
        saved.table = cursor->_SQCcl_tupleinfo;
        cursor->_SQCcl_tupleinfo = nullptr;
        if (alloc_coll_tuple_info(cursor, block) != 0) {
            cursor->_SQCcl_tupleinfo = saved.table;
            cursor->flags |= SQC_SCROLLUNSURE;
            return sq_code(block);
        }
    }
    auto restore = [&](bool rows_intact) {
        if (variable) {
            std::free(cursor->_SQCcl_tupleinfo);
            cursor->_SQCcl_tupleinfo = saved.table;
            saved.table = nullptr;
        }
        if (rows_intact) {
            cursor->row_count = saved.row_count;
            cursor->buf_pos = saved.buf_pos;
            cursor->first_row = saved.first_row;
            cursor->last_row = saved.last_row;
            return;
        }
        // Rows of the failed batch have overwritten the old ones: nothing of either can be served.
        cursor->row_count = 0;
        cursor->buf_pos = cursor->buf_start;
        cursor->first_row = 0;
        cursor->last_row = 0;
    };
    sq_rows_reset(cursor);
    cursor->first_row = 0;
    cursor->last_row = 0;
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr) {
        restore(true);
        return sq_code(block);
    }
    if (!(defprep_cursor(cursor, block) && cursor->defer_open_state != SQ_DEFER_OPENED))
        _sqs_id(cursor->stmt_id, block);
    int rettype_error = 0;
    const int count = out != nullptr ? out->sqld : cursor->nout;
    sqlvar_struct *items = out != nullptr ? out->sqlvar : cursor->out_vars;
    if ((block->current_conn->capabilities[0] & 0x20) != 0 && (cursor->flags & SQC_RETTYPE1) == 0 && count > 0
        && !defprep_cursor(cursor, block))
        rettype_error =
            sendrettype(cursor, block, count, items, SQ_RT_FETCH | (descriptor != 0 ? SQ_RT_FETCH_DESCRIPTOR : 0));
    int32_t size = cursor->buffer_size;
    if (defprep_cursor(cursor, block) && size <= 0)
        size = _sqdefprepbufsize(block, 1);
    _sqs_sfetch(kind, position, size, block);
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_messages(cursor, 0, block);
    if (_sqconn_lost(block, loss)) {
        // The cursor went with its connection; only the row table kept aside is still this call's.
        if (variable)
            std::free(saved.table);
        return sq_code(block);
    }
    if (rettype_error != 0)
        _iqseterr(rettype_error);
    if (sq_code(block) < 0) {
        restore(cursor->row_count == 0);
        cursor->flags |= SQC_SCROLLUNSURE;
        return sq_code(block);
    }
    if (cursor->row_count <= 0) {
        restore(true);
        return _iqseterr(kNoRows);
    }
    if (variable) {
        std::free(saved.table);
        saved.table = nullptr;
    }
    sq_rows_rewind(cursor);
    return sq_code(block);
}

}  // namespace

extern "C" {

int sqli_tuple_check(sqcursor *cursor, int *kind, int32_t *position)
{
    const int32_t held = sq_rows_held(cursor);
    // The row last delivered, by its number.
    const int32_t current = cursor->last_row - cursor->row_count;
    int32_t wanted = *position;
    switch (*kind) {
    case SQLI_FETCH_NEXT:
        return cursor->row_count > 0 ? 0 : 1;
    case SQLI_FETCH_LAST:
        return 1;
    case SQLI_FETCH_PRIOR:
        if (held == 0 || current <= cursor->first_row || current > cursor->last_row)
            return 1;
        return sq_rows_seek(cursor, current - 1 - cursor->first_row, held) == 0 ? 0 : 1;
    case SQLI_FETCH_CURRENT:
        if (held == 0 || current < cursor->first_row || current > cursor->last_row
            || sq_rows_seek(cursor, current - cursor->first_row, held) != 0) {
            _iqseterr(errnum::kNoCurrentRow);
            return -1;
        }
        return 0;
    case SQLI_FETCH_FIRST:
        wanted = 1;
        break;
    case SQLI_FETCH_RELATIVE:
        if (wanted == 0) {
            *kind = SQLI_FETCH_CURRENT;
            return sqli_tuple_check(cursor, kind, position);
        }
        // Right after OPEN the cursor stands before row 1, so the move is to row n. After a failed
        // request whose rows replaced the batch no row number is known: the server moves from its own
        // position.
        if (held == 0 && (cursor->flags & SQC_SCROLLUNSURE) != 0)
            return 1;
        wanted = current + wanted;
        break;
    case SQLI_FETCH_ABSOLUTE:
        break;
    default:
        return 1;
    }
    // ABSOLUTE wanted.
    *kind = SQLI_FETCH_ABSOLUTE;
    *position = wanted;
    if (wanted < 1) {
        _iqseterr(kNoRows);
        return -1;
    }
    if (held == 0 || wanted < cursor->first_row || wanted > cursor->last_row)
        return 1;
    if (held == 1 && (wanted != cursor->first_row || (cursor->flags & SQC_DONE) != 0))
        return 1;
    return sq_rows_seek(cursor, wanted - cursor->first_row, held) == 0 ? 0 : 1;
}

int _iqsftch(sqcursor *cursor, struct sqlda *position, struct sqlda *out, int descriptor, sqfetchspec *spec,
             const char *descname)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        return -1;
    int kind = spec->kind;
    int32_t wanted = position_of(position, spec);
    int check = sqli_tuple_check(cursor, &kind, &wanted);
    if (check < 0)
        return sq_code(block);
    if (check == 1) {
        if (ask_server(cursor, kind, wanted, out, descriptor, block) != 0)
            return sq_code(block);
    }
    if (cursor->row_count <= 0 || sq_code(block) != 0)
        return sq_code(block);
    if ((block->options & SQ_OPT_DEFPREP) != 0 && _sqdeferrable(cursor, block) != 0 && descriptor != 0
        && cursor->defer_open_state == SQ_DEFER_OPENING) {
        const sq_loss_mark loss = _sqloss_mark(block);
        sqli_describe_stmt(0, cursor, nullptr, descname);
        if (_sqconn_lost(block, loss))
            return sq_code(block);
    }
    const int mode = (descriptor != 0 ? SQ_UPD_DESCRIPTOR : 0) | (spec->need_indicator != 0 ? SQ_UPD_NEEDIND : 0);
    if (descriptor != 0)
        _iqupdtargs(cursor, 0, nullptr, out, mode, block);
    else if (out != nullptr)
        _iqupdtargs(cursor, out->sqld, out->sqlvar, nullptr, mode, block);
    else
        _iqupdtargs(cursor, cursor->nout, cursor->out_vars, nullptr, mode, block);
    sq_rows_advance(cursor);
    if (sq_code(block) == 0)
        _sqsetCODE(block);
    return sq_code(block);
}

}  // extern "C"
