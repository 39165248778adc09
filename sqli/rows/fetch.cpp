// FETCH of a cursor: the entry points, the deferred open of the optimised open-fetch-close mode, the
// refill of the fetch buffer by one FETCH request, and delivery of one row, or of a whole batch into
// arrays of host variables, from the buffer.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "errnums.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/counted_block.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/diag_success.h"
#include "sqli/rows/fetch.h"
#include "sqli/rows/fetch_rows.h"
#include "sqli/rows/unpack_plan.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/collections/stmt_collection.h"
#include "sqli/statement/stmt.h"

namespace {

constexpr int32_t kNoRows = 100;
constexpr int64_t kArrayBufferMax = 32767;

bool defprep_on(const sqlitcb *block)
{
    return (block->options & SQ_OPT_DEFPREP) != 0;
}

// The linked statement whose PREPARE went out without its reply being read.
bool statement_unanswered(const sqcursor *cursor)
{
    const sqcursor *stmt = cursor->_SQCcursptr;
    return stmt != nullptr && (stmt->flags & SQC_LINKED) != 0 && (stmt->flags & SQC_DEFPREP) != 0;
}

// A fetch-array batch needs a buffer of size bytes; a smaller one is replaced (also in the statement
// that shares it). 0 or -406.
int32_t array_buffer(sqcursor *cursor, int32_t size)
{
    if (cursor->buf_start != nullptr && cursor->buffer_size >= size) {
        cursor->buffer_size = size;
        return 0;
    }
    auto *fresh = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    if (fresh == nullptr)
        return errnum::kNoMemory;
    char *old = cursor->buf_start;
    sqcursor *partner = _sqshared(cursor, old) != 0 ? cursor->_SQCcursptr : nullptr;
    std::free(old);
    if (partner != nullptr) {
        partner->buf_start = fresh;
        partner->buf_pos = fresh;
        partner->buffer_size = size;
    }
    cursor->buf_start = fresh;
    cursor->buf_pos = fresh;
    cursor->buffer_size = size;
    return 0;
}

// Clears the row-warning bitmap's row index and bits-valid word before a new batch.
void reset_row_warnings(sqcursor *cursor, const sqlitcb *block)
{
    if (sqdrw_store *store = _sqdrw_store_on(cursor, block->current_conn); store != nullptr) {
        store->state = 0;
        store->sized = 0;
    }
}

// What the row-warning bitmap says of the row being delivered (the row at store.sized while bits have
// been set for the buffer).
enum class RowMark { Plain, Warned, NoBitmap };

RowMark row_mark(const sqdrw_store &store)
{
    if (store.state != 1)
        return RowMark::Plain;
    if (store.bitmap == nullptr)
        return RowMark::NoBitmap;
    const int32_t index = store.sized;
    const bool set = index >= 0 && index <= store.capacity && (store.bitmap[index / 8] & (1 << (index % 8))) != 0;
    return set ? RowMark::Warned : RowMark::Plain;
}

// The row warning of the row being delivered: raised when its bit is set. 0, or -1 (-1812 recorded).
int row_warning(sqcursor *cursor, sqlitcb *block)
{
    sqdrw_store *store = _sqdrw_store_on(cursor, block->current_conn);
    if (store == nullptr) {
        if ((block->options & SQ_OPT_ROWWARN_SQLCA) != 0 && cursor->row_count == 1)
            return 0;
        _iqseterr(errnum::kBadRecordKind);
        return -1;
    }
    const RowMark mark = row_mark(*store);
    if (mark == RowMark::NoBitmap) {
        _iqseterr(errnum::kBadRecordKind);
        return -1;
    }
    if (store->state == 1)
        ++store->sized;
    if (mark == RowMark::Warned) {
        block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
        block->sqlca_ptr->sqlwarn.sqlwarn4 = 'W';
    }
    return 0;
}

// The items that receive the row: the output list, or the host variables recorded at DECLARE.
struct Targets {
    int count;
    sqlvar_struct *items;
};

Targets targets_of(const sqcursor *cursor, struct sqlda *out)
{
    if (out != nullptr)
        return Targets{out->sqld, out->sqlvar};
    return Targets{cursor->nout, cursor->out_vars};
}

// Asks the server for the next batch (FETCH) and reads it into the buffer. SQLCODE; 100 when no row came.
int32_t refill(sqcursor *cursor, struct sqlda *out, int descriptor, const char *descname, bool &done_seen,
               sqlitcb *block)
{
    const bool array = FetArrSize > 0 && descriptor == 0;
    const int32_t array_rows = array ? _sqfetarrsize(cursor->row_size) : 0;
    sq_rows_reset(cursor);
    if (array && cursor->row_size > 0) {
        // A batch of more than 32767 bytes is cut to what fits in them.
        const int64_t wanted = static_cast<int64_t>(FetArrSize) * cursor->row_size;
        if (array_buffer(cursor, static_cast<int32_t>(std::min<int64_t>(wanted, kArrayBufferMax))) != 0)
            return _iqseterr(errnum::kNoMemory);
    }
    if (_sqs_(0, block) != 0 || block->current_conn == nullptr)
        return sq_code(block);
    const bool deferrable = _sqdeferrable(cursor, block) != 0;
    const bool defprep_cursor = defprep_on(block) && deferrable;
    if (!(defprep_cursor && cursor->defer_open_state != SQ_DEFER_OPENED)) {
        if (!defprep_on(block) && deferrable && statement_unanswered(cursor))
            return _iqseterr(errnum::kNotPrepared);
        _sqs_id(cursor->stmt_id, block);
    }
    int rettype_error = 0;
    Targets targets = targets_of(cursor, out);
    const connp *conn = block->current_conn;
    if ((conn->capabilities[0] & 0x20) != 0 && (cursor->flags & SQC_RETTYPE1) == 0 && targets.count > 0
        && !defprep_cursor) {
        int options = SQ_RT_FETCH | (descriptor != 0 ? SQ_RT_FETCH_DESCRIPTOR : 0)
                      | (out != nullptr && descriptor == 0 ? SQ_RT_FETCH_LIST : 0);
        rettype_error = sendrettype(cursor, block, targets.count, targets.items, options);
    }
    int32_t size = cursor->buffer_size;
    if (defprep_cursor && size <= 0)
        size = _sqdefprepbufsize(block, 0);
    // A batch that must be smaller than the application's setting asks for its own row count: the
    // setting itself is the process's and stays as it is.
    _sqs_fetch_rows(size, array ? array_rows : FetArrSize, block);
    reset_row_warnings(cursor, block);
    const sq_loss_mark loss = _sqloss_mark(block);
    _sqr_messages(cursor, 0, block);
    if (_sqconn_lost(block, loss))
        return sq_code(block);
    if (rettype_error != 0)
        _iqseterr(rettype_error);
    done_seen = (cursor->flags & SQC_DONE) != 0;
    // Whatever arrived is served from the start of the buffer, also after an error.
    sq_rows_rewind(cursor);
    int32_t code = sq_code(block);
    if (code < 0) {
        if (code == errnum::kAutofreeOnPrepared && (cursor->flags & SQC_AUTOFREE_NOW) != 0)
            _sqautofree(cursor, block);
        return code;
    }
    if (cursor->row_count <= 0) {
        if (array)
            block->sqlca_ptr->sqlerrd[2] = 0;
        return _iqseterr(kNoRows);
    }
    return code;
}

// One row from the buffer into the targets.
void deliver_one(sqcursor *cursor, struct sqlda *out, int descriptor, int need_indicator, const char *descname,
                 sqlitcb *block)
{
    if (descriptor != 0 && defprep_on(block) && cursor->defer_open_state == SQ_DEFER_OPENING
        && _sqdeferrable(cursor, block) != 0) {
        const sq_loss_mark loss = _sqloss_mark(block);
        sqli_describe_stmt(0, cursor, nullptr, descname);
        if (_sqconn_lost(block, loss))
            return;
    }
    Targets targets = targets_of(cursor, descriptor != 0 ? nullptr : out);
    int mode = (descriptor != 0 ? SQ_UPD_DESCRIPTOR : 0) | (need_indicator != 0 ? SQ_UPD_NEEDIND : 0);
    _iqupdtargs(cursor, targets.count, targets.items, descriptor != 0 ? out : nullptr, mode, block);
    row_warning(cursor, block);
    sq_rows_advance(cursor);
}

// The original pointers of a list whose items step through arrays, put back at the end.
class ArrayPointers {
public:
    ArrayPointers(sqlvar_struct *items, int count) : items_(items)
    {
        for (int i = 0; items != nullptr && i < count; ++i)
            saved_.push_back(Saved{items[i].sqldata, items[i].sqlind, items[i].sqlidata});
    }
    ~ArrayPointers()
    {
        for (size_t i = 0; i < saved_.size(); ++i) {
            items_[i].sqldata = saved_[i].data;
            items_[i].sqlind = saved_[i].ind;
            items_[i].sqlidata = saved_[i].idata;
        }
    }
    ArrayPointers(const ArrayPointers &) = delete;
    ArrayPointers &operator=(const ArrayPointers &) = delete;

private:
    struct Saved {
        char *data;
        int16_t *ind;
        char *idata;
    };
    sqlvar_struct *items_;
    std::vector<Saved> saved_;
};

bool has_blob_columns(const sqcursor *cursor)
{
    for (int i = 0; i < cursor->ncols; ++i) {
        int type = cursor->col_desc[i].coltype & SQLT_TYPEMASK;
        if (type == SQLT_BYTE || type == SQLT_TEXT)
            return true;
    }
    return false;
}

// The BYTE/TEXT values of the rows of an array fetch, received after the rows themselves.
void receive_array_blobs(sqcursor *cursor, int rows, Targets targets, int need_indicator, sqlitcb *block)
{
    int values = has_blobs(cursor, rows, targets.count, targets.items, need_indicator, block);
    if (values <= 0)
        return;
    snd_blob_spec(cursor, rows, values, targets.count, targets.items, block);
    int received = ret_arr_blobs(cursor, rows, targets.count, targets.items, need_indicator, block);
    if (received < 0)
        return;  // an error reply ended the exchange
    get_eot(values - received, block);
}

// A whole batch into arrays of host variables. SQLCODE.
int32_t deliver_array(sqcursor *cursor, struct sqlda *out, int need_indicator, sqlitcb *block)
{
    const int32_t capacity = _sqfetarrsize(cursor->row_size);
    const int rows = cursor->row_count;
    if (rows > capacity)
        return _iqseterr(errnum::kTooManyRows);
    Targets targets = targets_of(cursor, out);
    int delivered = 0;
    {
        // Every pointer steps through its array row by row and is put back at the first element after.
        ArrayPointers restore(targets.items, targets.count);
        const int base = SQ_UPD_ARRAY | (need_indicator != 0 ? SQ_UPD_NEEDIND : 0);
        for (int r = 0; r < rows; ++r) {
            int mode = base | (r > 0 ? SQ_UPD_NEXTROW | SQ_UPD_COUNTSEEN : 0);
            _iqupdtargs(cursor, targets.count, targets.items, nullptr, mode, block);
            if (sq_code(block) < 0)
                break;
            sq_rows_advance(cursor);
            ++delivered;
        }
    }
    // The blob code reads the delivered rows again from the buffer start, each item at its first element.
    if (sq_code(block) >= 0 && delivered > 0 && has_blob_columns(cursor))
        receive_array_blobs(cursor, delivered, targets, need_indicator, block);
    block->sqlca_ptr->sqlerrd[2] = delivered;
    return sq_code(block);
}

// A FETCH NEXT of a sequential cursor, into host variables or an output list, whose row is in the buffer
// already: nothing to ask of the server and nothing of the general checks can fail. The deferred-open
// states before the OPEN went out are left to the general way.
// deferrable tells whether the cursor is one whose OPEN may be deferred.
bool next_row_buffered(const sqcursor *cursor, const char *outdesc, const sqfetchspec *spec, bool deferrable)
{
    return cursor->row_count > 0 && cursor->coll_marker == 0 && outdesc == nullptr && FetArrSize <= 0
           && (cursor->flags & (SQC_OPEN | SQC_SCROLL)) == SQC_OPEN
           && (cursor->stmt_type == SQ_STMT_SELECT || cursor->stmt_type == SQ_STMT_EXECPROC)
           && (spec == nullptr || spec->kind == SQLI_FETCH_NEXT)
           && (cursor->cmd_text != nullptr || (cursor->flags & SQC_HASID) != 0)
           && (!deferrable || cursor->defer_open_state == SQ_DEFER_OPENING
               || cursor->defer_open_state == SQ_DEFER_OPENED);
}

// That row delivered with the outcome the general way gives it, minus the steps that cannot change it.
int32_t fetch_buffered_row(sqcursor *cursor, struct sqlda *out, const sqfetchspec *spec, bool deferrable,
                           sqlitcb *block)
{
    if (_sqclrca_after_success(block) == 0) {
        if (int32_t cleared = _sqclrca(block); cleared != 0)
            return cleared;
    }
    if (deferrable)
        cursor->defer_open_state = SQ_DEFER_OPENED;
    deliver_one(cursor, out, 0, spec != nullptr ? spec->need_indicator : 0, nullptr, block);
    if (sq_code(block) == 0)
        _sqsetCODE(block);
    return sq_code(block);
}

// What a row delivered alone leaves besides its values: the row-warning bitmap past it, the deferred
// open done, the buffer position on the next row, and the route the next FETCH may take again.
void leave_alone(sqcursor *cursor, const Targets &targets, int mode, sqdrw_store *store, bool deferrable,
                 sqlitcb *block)
{
    sqdiag::clear_outcome_after_success(block);
    if (store->state == 1)
        ++store->sized;
    if (deferrable)
        cursor->defer_open_state = SQ_DEFER_OPENED;
    sq_rows_advance(cursor);
    sq_alone_route &route = block->alone_route;
    route.calls = block->calls;
    // The rows left are delivered alone by the same plan, one after the other, when they lie within
    // the buffer: what is looked at for each of them is then only what the program may change.
    route.plan = sqplan::plan_for_rows_left(cursor);
    route.cursor = route.plan != nullptr ? cursor : nullptr;
    route.items = targets.items;
    route.row_warnings = store;
    route.count = targets.count;
    route.mode = mode;
}

// The row at the buffer position delivered alone by the route's plan, with the calls some of its values
// need: what sqplan::deliver_alone_with_calls gives. Out of line: the usual row needs none.
[[gnu::noinline]] int delivered_with_calls(sqcursor *cursor, const Targets &targets, int mode, sqlitcb *block)
{
    const auto &plan = *static_cast<const sqplan::UnpackPlan *>(block->alone_route.plan);
    const sqplan::GeneralSteps general{cursor, mode, block};
    return sqplan::deliver_alone_with_calls(plan, targets.items, cursor->buf_pos, (mode & SQ_UPD_NEEDIND) != 0,
                                            general);
}

// The FETCH before this one on the block delivered a row alone from the same cursor into the same items,
// and no other call has reached the block since: the cursor's record and connection, the diagnostics
// area and the unpacking plan stand as it left them, and the rows left in the buffer are ones the plan
// reads (leave_alone), so only what moves with each row and what the program may change without a call
// (FetArrSize, its host items) is looked at again. False when the route does not hold or the row needs
// the general way; nothing is changed then.
bool fetched_again(sqcursor *cursor, const Targets &targets, int mode, sqlitcb *block)
{
    const sq_alone_route &route = block->alone_route;
    if (route.calls + 1 != block->calls || route.cursor != cursor || route.items != targets.items
        || route.count != targets.count || route.mode != mode || cursor->row_count <= 0 || FetArrSize > 0)
        return false;
    auto *store = static_cast<sqdrw_store *>(route.row_warnings);
    if (row_mark(*store) != RowMark::Plain)
        return false;
    const auto &plan = *static_cast<const sqplan::UnpackPlan *>(route.plan);
    if (plan.has_chars && !sqplan::plain_characters(plan))
        return false;
    // The usual row is stored without a call; one with a value that needs a call is stored again from
    // its first column, with the calls.
    int delivered = sqplan::deliver_alone_call_free(plan, targets.items, cursor->buf_pos, (mode & SQ_UPD_NEEDIND) != 0);
    if (delivered == sqplan::kNeedsCalls)
        delivered = delivered_with_calls(cursor, targets, mode, block);
    if (delivered != sqplan::kOk)
        return false;
    // What leave_alone leaves that the FETCH before did not leave already. The row was one of the row
    // size, at a position within the buffer, with rows left.
    sqdiag::clear_outcome_after_success(block);
    if (store->state == 1)
        ++store->sized;
    sq_rows_advance_fixed(cursor);
    block->alone_route.calls = block->calls;
    return true;
}

// A FETCH NEXT into host variables (the targets) of a row already in the buffer, in one pass: the checks
// of the general way that could lead elsewhere, the row's values stored as its plan says, and the outcome
// of a plain success written over the one the FETCH before left. Anything else (a warning or error to
// record, a plan not made or not holding, a row warning, the end of the buffer, the first FETCH after a
// statement that left anything in sqlca or the area) leaves sqlca, the area and the cursor as they were,
// and is the general way's: false. Out of line: the usual FETCH takes fetched_again.
[[gnu::noinline]] bool fetched_alone(sqcursor *cursor, const Targets &targets, int mode, sqlitcb *block)
{
    block->alone_route.cursor = nullptr;
    if (_sqcursor_holder(cursor, block) != nullptr)
        return false;
    const bool deferrable = sq_deferrable_on(cursor, block->current_conn) != 0;
    if (!next_row_buffered(cursor, nullptr, nullptr, deferrable) || !sqdiag::success_repeatable(block))
        return false;
    // The row's warning as row_warning finds it: a cursor without a store is refused, a row whose bit is
    // set warns.
    sqdrw_store *store = _sqdrw_store_on(cursor, block->current_conn);
    if (store == nullptr || row_mark(*store) != RowMark::Plain)
        return false;
    if (_sqdeliver_planned(cursor, targets.count, targets.items, mode, block) == 0)
        return false;
    leave_alone(cursor, targets, mode, store, deferrable, block);
    return true;
}

int fetch_on(sqlitcb *block, sqcursor *cursor, struct sqlda *position, struct sqlda *out, const char *outdesc,
             sqfetchspec *spec);

// _iqnftch's lists as descriptors for fetch_on. Kept out of line so that the usual FETCH, which never
// gets here, does not set up their room.
[[gnu::noinline]] int fetch_items(sqlitcb *block, sqcursor *cursor, int poscount, struct sqlvar_struct *positems,
                                  int outcount, struct sqlvar_struct *outitems, int kind, int32_t position,
                                  int need_indicator)
{
    struct sqlda positions {};
    positions.sqld = static_cast<int16_t>(poscount);
    positions.sqlvar = positems;
    struct sqlda outputs {};
    outputs.sqld = static_cast<int16_t>(outcount);
    outputs.sqlvar = outitems;
    sqfetchspec spec{position, kind, need_indicator};
    return fetch_on(block, cursor, positems != nullptr && poscount > 0 ? &positions : nullptr,
                    outitems != nullptr ? &outputs : nullptr, nullptr, &spec);
}

}  // namespace

extern "C" {

int _iqftch(sqcursor *cursor, struct sqlda *out, int descriptor, int need_indicator, const char *descname)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        return -1;
    if (cursor->row_count <= 0 && (cursor->flags & SQC_DONE) != 0) {
        // A fetch array delivers no row here, as after a refill that brought none, whatever the call
        // before delivered.
        if (FetArrSize > 0 && descriptor == 0)
            block->sqlca_ptr->sqlerrd[2] = 0;
        if (_sqdeferrable(cursor, block) != 0 && (cursor->flags & SQC_SERVERCLOSED) != 0
            && (cursor->flags & SQC_SCROLL) == 0 && (cursor->flags & SQC_AUTOFREE_NOW) != 0)
            _sqautofree(cursor, block);  // the record is gone after this
        return _iqseterr(kNoRows);
    }
    bool refilled = false;
    bool done_seen = false;
    if (cursor->row_count <= 0) {
        refilled = true;
        int32_t code = refill(cursor, out, descriptor, descname, done_seen, block);
        if (code != 0)
            return code;
    }
    if (FetArrSize > 0 && descriptor == 0) {
        deliver_array(cursor, out, need_indicator, block);
    } else {
        deliver_one(cursor, out, descriptor, need_indicator, descname, block);
    }
    if (sq_code(block) == 0 && !(refilled && done_seen))
        _sqsetCODE(block);
    return sq_code(block);
}

int sqli_curs_fetch(int, sqcursor *cursor, struct sqlda *position, struct sqlda *out, const char *outdesc,
                    sqfetchspec *spec)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    return fetch_on(block, cursor, position, out, outdesc, spec);
}

int _iqnftch(sqcursor *cursor, int poscount, struct sqlvar_struct *positems, int outcount,
             struct sqlvar_struct *outitems, int kind, int32_t position, int need_indicator)
{
    sqlitcb *block = sqblock::counted_block();
    if (block == nullptr)
        return -1;
    // The usual FETCH of a program reading a cursor row by row into host variables (those of the call, or
    // the ones recorded at DECLARE).
    if (kind == SQLI_FETCH_NEXT && cursor != nullptr) {
        const Targets targets = outitems != nullptr ? Targets{static_cast<int16_t>(outcount), outitems}
                                                    : Targets{cursor->nout, cursor->out_vars};
        const int mode = need_indicator != 0 ? SQ_UPD_NEEDIND : 0;
        if (fetched_again(cursor, targets, mode, block) || fetched_alone(cursor, targets, mode, block))
            return 0;
    }
    return fetch_items(block, cursor, poscount, positems, outcount, outitems, kind, position, need_indicator);
}

}  // extern "C"

namespace {

// FETCH in every form, once the control block is there.
int fetch_on(sqlitcb *block, sqcursor *cursor, struct sqlda *position, struct sqlda *out, const char *outdesc,
             sqfetchspec *spec)
{
    const HolderCurrent session(cursor, block);
    if (cursor != nullptr) {
        const bool deferrable = _sqdeferrable(cursor, block) != 0;
        if (next_row_buffered(cursor, outdesc, spec, deferrable))
            return fetch_buffered_row(cursor, out, spec, deferrable, block);
    }
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    if (cursor != nullptr && cursor->coll_marker != 0)
        return hand_to_collections(tsn_cl_fetch, block, cursor, out, outdesc);
    if (cursor == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    // Only a record with nothing declared is set up here: a cursor fetched before its OPEN keeps its
    // DECLARE and answers -400.
    if (cursor->cmd_text == nullptr && (cursor->flags & SQC_HASID) == 0)
        _sqsetup(cursor);
    if (_sqdeferrable(cursor, block) != 0) {
        switch (cursor->defer_open_state) {
        case SQ_DEFER_NONE:
            return _iqseterr(errnum::kNotOpen);
        case SQ_DEFER_PENDING: {
            cursor->defer_open_state = SQ_DEFER_OPENING;
            const int reoptimise = (cursor->flags & SQC_REOPT) != 0 ? 1 : 0;
            int32_t opened = sqli_curs_open(0, cursor, cursor->saved_in_vars, cursor->saved_in_desc_name, nullptr, 2,
                                            reoptimise);
            if (opened < 0)
                return opened;
            break;
        }
        default:
            cursor->defer_open_state = SQ_DEFER_OPENED;
            break;
        }
    }
    if ((cursor->flags & SQC_OPEN) == 0)
        return _iqseterr(errnum::kNotOpen);
    if (cursor->stmt_type != SQ_STMT_SELECT && cursor->stmt_type != SQ_STMT_EXECPROC)
        return _iqseterr(errnum::kWrongCursorKind);
    int descriptor = 0;
    if (outdesc != nullptr) {
        out = _sqdescriptor(outdesc, block);
        if (out == nullptr)
            return sq_code(block);
        descriptor = 1;
    }
    sqfetchspec next{0, SQLI_FETCH_NEXT, 0};
    if (spec == nullptr)
        spec = &next;
    if ((cursor->flags & SQC_SCROLL) != 0)
        return _iqsftch(cursor, position, out, descriptor, spec, outdesc);
    if (spec->kind != SQLI_FETCH_NEXT)
        return _iqseterr(errnum::kSequentialOnly);
    return _iqftch(cursor, out, descriptor, spec->need_indicator, outdesc);
}

}  // namespace
