// PUT of an insert cursor: the entry points, the checks of the cursor and of the row's items, and the
// SERIAL8 value of the last insert.
#include <cstring>

#include "errnums.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/rows/fetch.h"
#include "sqli/rows/insert.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/collections/stmt_collection.h"
#include "sqli/statement/stmt.h"

namespace {

// This is the largest value an int16_t holds, so the rows counted for a statement without columns
// are sent before the next increment could wrap.
constexpr int32_t kNoColumnsBatch = 32767;
constexpr uint8_t kCap0Extended = 0x20;

bool insert_kind(const sqcursor *cursor)
{
    return cursor->stmt_type == SQ_STMT_INSERT || cursor->stmt_type == SQ_STMT_EXECPROC;
}

}  // namespace

extern "C" {

// Checks run from cursor state to row contents, and only a row that passes them reaches
// _sqbufftup. Rows may stay buffered after a successful return, so a server error for one row can
// surface on a later PUT.
int _sqinsput(sqcursor *cursor, struct sqlda *in, val_t *values, sqlitcb *block)
{
    const HolderCurrent session(cursor, block);
    _sqclrca(block);
    if (cursor == nullptr)
        return _iqseterr(errnum::kNoCursor);
    // A closed cursor of another kind gets kWrongCursorKind only while its deferred open is
    // pending; otherwise the answer is kPutNotOpen.
    if ((cursor->flags & SQC_OPEN) == 0) {
        if (insert_kind(cursor) || cursor->defer_open_state != SQ_DEFER_PENDING)
            return _iqseterr(errnum::kPutNotOpen);
        return _iqseterr(errnum::kWrongCursorKind);
    }
    if (!insert_kind(cursor))
        return _iqseterr(errnum::kWrongCursorKind);
    int count = cursor->nin;
    sqlvar_struct *items = cursor->in_vars;
    // A descriptor without items does not replace the input list recorded in the cursor.
    if (in != nullptr && in->sqld > 0 && in->sqlvar != nullptr) {
        count = in->sqld;
        items = in->sqlvar;
    }
    // There are no values to buffer here, so the row is only counted. _sqcurflush just writes the
    // request, hence the replies are read right after it.
    if (cursor->ncols == 0) {
        cursor->row_count = static_cast<int16_t>(cursor->row_count + 1);
        if (cursor->row_count >= kNoColumnsBatch) {
            _sqcurflush(cursor, block);
            _sqr_messages(cursor, 0, block);
        }
        return sq_code(block);
    }
    // Value records of the fourth-generation language come without descriptions: no host type to
    // announce, and the caller's count is the number of its values, described or not.
    const bool value_records = _sqvalue_record_rows() != 0;
    if (value_records)
        count = in != nullptr ? in->sqld : 0;
    // _sqcvterror sends the rows buffered earlier before it records the error, so they are not
    // held back by this bad row.
    if (!value_records && (items == nullptr || count <= 0)) {
        _sqcvterror(cursor, errnum::kNoValues, block);
        return sq_code(block);
    }
    int rettypes = 0;
    const connp *conn = block->current_conn;
    // The count must match before types are announced: 2 items for 3 columns end with kMarkerCount
    // and nothing buffered.
    if (!value_records && conn != nullptr && (conn->capabilities[0] & kCap0Extended) != 0) {
        if (count != cursor->ncols)
            return _iqseterr(errnum::kMarkerCount);
        if ((cursor->flags & SQC_RETTYPE3) == 0 && sendrettype(cursor, block, count, items, SQ_RT_PUT) != 0)
            return sq_code(block);
        rettypes = cursor->_SQCrettype != nullptr ? 1 : 0;
    }
    // _sqbufftup returns nothing; its errors are recorded in the block, where sq_code picks them
    // up.
    _sqbufftup(cursor, count, items, values, rettypes, block);
    return sq_code(block);
}

int sqli_curs_put(int, sqcursor *cursor, struct sqlda *in, const char *indesc)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    // Collection cursors branch off before the descriptor name is looked up, so indesc is handed
    // on unresolved.
    if (cursor != nullptr && cursor->coll_marker != 0)
        return hand_to_collections(tsn_cl_put, block, cursor, in, indesc);
    if (indesc != nullptr) {
        in = _sqdescriptor(indesc, block);
        if (in == nullptr)
            return sq_code(block);
    }
    return _sqinsput(cursor, in, nullptr, block);
}

int _iqinsput(sqcursor *cursor, int count, struct sqlvar_struct *items, val_t *values)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // The count goes with the values even without descriptions: it says how many there are.
    struct sqlda list {};
    list.sqld = static_cast<int16_t>(count);
    list.sqlvar = items;
    // With neither items nor values, null is passed and the core falls back to the recorded list,
    // ignoring count.
    return _sqinsput(cursor, items != nullptr || values != nullptr ? &list : nullptr, values, block);
}

// The caller's value stays untouched when there is no control block.
void tsn_getserial8(tsn_int8_t *value)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr || value == nullptr)
        return;
    std::memcpy(value, &block->last_serial, sizeof *value);
}

}  // extern "C"
