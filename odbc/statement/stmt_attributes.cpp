// Statement attributes: SQLSetStmtAttr, SQLGetStmtAttr (narrow, A and W forms; no attribute is a text)
// and SQLSetScrollOptions. Row and parameter attributes are fields of the descriptors in use.
#include <algorithm>
#include <cstring>

#include "odbc/descriptors/descriptor.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/statement/exchange.h"

namespace odbc {
namespace {

// Sets and reads the attributes of an ODBC statement. The exported entry points go through
// onStatement, which checks the handle, locks the statement, traces the call, clears old
// diagnostics and then runs the real routine. A set passes the state rules of checkSetState first
// and then stores its value, either in the statement's own attribute block or in the descriptor
// that holds it: the application descriptors in use or the implementation descriptors. Values the
// driver cannot honour are often replaced by the nearest one it supports, with the option-changed
// diagnostic. SQLSetScrollOptions is translated into a rowset size plus a cursor type set.
constexpr int kTraceSetStmtAttrW = 6020, kTraceGetStmtAttrW = 6014, kTraceSetScrollOptions = 69;

// The driver's own statement attributes.
enum DriverStmtAttribute : int32_t {
    // The two done counters are read-only: setStmtAttribute has no case for them, so setting one
    // ends in its default branch with kErrOption. The rows-in-buffer number has a case there, but
    // only to refuse the set.
    kAttrDoneCounter2 = 1048, kAttrDoneCounter3 = 1049, kAttrUdtFetchType = 2253, kAttrInsertCursor = 2255,
    kAttrOdbcTypesOnly = 2257, kAttrFetchBufferSize = 2258, kAttrFlag2260 = 2260, kAttrTypesOnlyMode = 2262,
    kAttrFlag2263 = 2263, kAttrFlag2265 = 2265, kAttrFlag2325 = 2325, kAttrRowsInBuffer = 2326,
};
// Numbers handed to recordDriverError; the other kErr names used below come from the included
// headers.
enum StmtAttributeError : int32_t {
    kErrBookmarksOff = 11068, kErrNotImplemented = 11092, kErrAttributeValue = 11095, kErrAttributeId = 11097,
    kErrCannotSetNow = 11119, kErrRowsetSize = 11087, kErrConcurrency = 11088,
};
// Detail number recorded along with kErrGeneral when a statement tries to leave the types-only
// mode that its connection imposes.
constexpr int32_t kDetailTypesOnly = 11415;
// The number of a null pointer stands for any invalid attribute value.
constexpr int32_t kErrValue = kErrNullPointer;

// Attributes that decide what kind of cursor an execution opens, so checkSetState refuses them
// once a statement is prepared. SQL_ATTR_SIMULATE_CURSOR and SQL_ATTR_CURSOR_SENSITIVITY are not
// supported at all, but being listed here means that from state 2 on the state error is reported
// instead of kErrAttributeId.
bool isCursorShaping(int32_t attribute)
{
    switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE: case SQL_ATTR_CONCURRENCY: case SQL_ATTR_SIMULATE_CURSOR:
    case SQL_ATTR_USE_BOOKMARKS: case SQL_ATTR_CURSOR_SCROLLABLE: case SQL_ATTR_CURSOR_SENSITIVITY:
        return true;
    default: return false;
    }
}

bool zeroOrOne(intptr_t v) { return v == 0 || v == 1; }
// A statement without a connection counts as having scrollable cursors off.
bool scrollableCursorsOn(StmtBlock *stmt)
{
    DbcBlock *dbc = connectionOf(stmt);
    return dbc != nullptr && dbc->info.scrollable_cursors != 0;
}

// A cursor that scrolls when the connection allows scrollable cursors, else a forward-only one with the
// option-changed warning.
int16_t setScrolling(StmtBlock *stmt, bool scroll, bool warnAlways, int32_t &word)
{
    // cursor_type and scrollable are written together so that the two attributes cannot disagree,
    // whichever of them the application set.
    StmtAttributes &a = stmt->desc.attr;
    bool on = scroll && scrollableCursorsOn(stmt);
    a.cursor_type = on ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
    a.scrollable = on ? SQL_SCROLLABLE : SQL_NONSCROLLABLE;
    // warnAlways serves the keyset-driven and dynamic types: even when scrolling is on they become
    // a static cursor, so the application must be told. The attributes are already stored at this
    // point, and the warning does not undo them.
    if ((scroll && !on) || warnAlways)
        return recordDriverError(stmt, kErrOptionChanged, word);
    return 0;
}

// Makes value (null, the implicit descriptor or an application-allocated one of the statement's
// connection) the statement's ARD (kind kLinkArd) or APD.
int16_t setAppDescriptor(StmtBlock *stmt, int32_t kind, SQLPOINTER value, int32_t &word)
{
    DescLinks &d = stmt->desc;
    // A reference to the link itself, so that the assignment near the end changes the statement's
    // descriptor in use.
    DescBlock *&inUse = kind == kLinkArd ? d.ard_in_use : d.apd_in_use;
    DescBlock *implicit = kind == kLinkArd ? &d.ard : &d.apd;
    DescBlock *next = implicit;
    // Null and the implicit descriptor both mean going back to the implicit one and need no
    // checks. Any other value must be a valid descriptor handle, allocated by the application and
    // on the same connection; a refusal here leaves the current link as it was.
    if (value != nullptr && value != implicit) {
        if (validateHandle(value, kDescHandle) != 0)
            return recordDriverError(stmt, kErrValue, word);
        next = static_cast<DescBlock *>(value);
        if (next->state != kDescAllocated)
            return recordDriverError(stmt, kErrNotAllocated, word);
        if (connectionOf(next) != connectionOf(stmt))
            return recordDriverError(stmt, kErrAttributeValue, word);
    }
    // An application descriptor keeps track of the statements using it through the assign and
    // unassign calls, which the implicit one does not need. The old one is detached before the new
    // one is attached, and setting the descriptor already in use does neither.
    if (inUse != implicit && inUse != next) {
        if (int16_t rc = unassignDescFromStmt(stmt, inUse, kind, word); rc != 0)
            return rc;
    }
    if (next != implicit && inUse != next) {
        if (int16_t rc = assignDescToStmt(stmt, next, kind, word); rc != 0)
            return rc;
    }
    inUse = next;
    // The implementation descriptor on the same side (IRD for rows, IPD for parameters) holds
    // validation results that were made against the previous application descriptor. They are
    // dropped so that the bindings are checked again.
    resetAllValidated(stmt, kind == kLinkArd ? &d.ird : &d.ipd);
    return 0;
}

// The state rules of a set: 0 or the recorded result.
int16_t checkSetState(StmtBlock *stmt, int32_t attribute, int32_t &word)
{
    // In state 1 anything may be set. In states 2 and 3 (prepared) and 4 to 7 (executed or on a
    // cursor) only the cursor-shaping attributes are refused, with a different error for each
    // group. For example, SQL_ATTR_CURSOR_TYPE in state 3 gives kErrCannotSetNow and in state 5
    // kErrCursorState, while SQL_ATTR_MAX_ROWS passes in both.
    int32_t state = stmt->state;
    bool shaping = isCursorShaping(attribute);
    if (state == 2 || state == 3)
        return shaping ? recordDriverError(stmt, kErrCannotSetNow, word) : int16_t{0};
    if (state >= 4 && state <= 7)
        return shaping ? recordDriverError(stmt, kErrCursorState, word) : int16_t{0};
    // From state 8 on the statement is in the middle of a sequence such as data at execution, so
    // nearly everything is a sequence error. SQL_ATTR_METADATA_ID is the one attribute let
    // through, and a cancelled statement reports the cursor-shaping ones as not settable now.
    if (state >= 8) {
        if (attribute == SQL_ATTR_METADATA_ID)
            return 0;
        if (shaping && stmt->desc.attr.cancelled == 1)
            return recordDriverError(stmt, kErrCannotSetNow, word);
        return recordDriverError(stmt, kErrSequence, word);
    }
    return 0;
}

// Sets one of the driver's own 0 or 1 attributes. The range check stands before the switch and so
// covers each case, which also makes the narrowing to 16 bits lossless.
int16_t setDriverFlag(StmtBlock *stmt, int32_t attribute, intptr_t v, int32_t &word)
{
    StmtAttributes &a = stmt->desc.attr;
    DbcBlock *dbc = connectionOf(stmt);
    if (!zeroOrOne(v))
        return recordDriverError(stmt, kErrValue, word);
    auto flag = static_cast<int16_t>(v);
    switch (attribute) {
    case kAttrInsertCursor: a.insert_cursor = flag; return 0;
    case kAttrOdbcTypesOnly: a.odbc_types_only = flag; return 0;
    case kAttrFlag2325: a.flag2325 = flag; return 0;
    case kAttrFlag2260:
        // Flags 2260 and 2265 exclude each other. Turning 2260 on while 2265 is set on the
        // statement or its connection keeps the old value and records option changed; turning it
        // off is not restricted. The 2265 case below makes the matching check, but only against
        // the statement's own 2260.
        if (flag == 1 && (a.flag2265 != 0 || (dbc != nullptr && dbc->flag2265 != 0)))
            return recordDriverError(stmt, kErrOptionChanged, word);
        a.flag2260 = flag;
        return 0;
    case kAttrTypesOnlyMode:
        // A connection in types-only mode binds its statements: they may turn the mode on again
        // but not off.
        if (flag == 0 && dbc != nullptr && dbc->info.odbc_types_only == 1)
            return recordDriverErrorEx(stmt, kErrGeneral, kDetailTypesOnly, word);
        a.odbc_types_only_mode = flag;
        return 0;
    case kAttrFlag2263:
    case kAttrFlag2265:
        // Narrower than checkSetState, which has already let states 1 to 7 through: these two
        // flags can change only in states 1 and 4, not on a prepared statement or an open cursor.
        if (stmt->state != 1 && stmt->state != 4)
            return recordDriverError(stmt, kErrSequence, word);
        if (attribute == kAttrFlag2265 && flag == 1 && a.flag2260 != 0)
            return recordDriverError(stmt, kErrOptionChanged, word);
        (attribute == kAttrFlag2263 ? a.flag2263 : a.flag2265) = flag;
        return 0;
    default: return 0;
    }
}

}  // namespace

// Applies one attribute, whose value arrives in the pointer argument itself: integers are read
// from its bits as v, pointers are stored as given. The result is 0 or what recordDriverError
// returned, which may be just a warning about a value that was stored in adjusted form.
int16_t setStmtAttribute(StmtBlock *stmt, int32_t attribute, SQLPOINTER value, int32_t &word)
{
    if (int16_t rc = checkSetState(stmt, attribute, word); rc != 0)
        return rc;
    DescLinks &d = stmt->desc;
    StmtAttributes &a = d.attr;
    auto v = reinterpret_cast<intptr_t>(value);
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
        // Capped at 2147483 so that the timeout times 1000 still fits a 32-bit integer: 3000000 is
        // stored as 2147483. The comparison is unsigned, so a negative value counts as huge and is
        // capped too. No diagnostic is recorded for the cap.
        a.query_timeout = static_cast<int32_t>(std::min<uintptr_t>(static_cast<uintptr_t>(v), INT32_MAX / 1000));
        return setQueryTimeout(stmt, a.query_timeout, word);
    case SQL_ATTR_MAX_ROWS: a.max_rows = v; return 0;
    case SQL_ATTR_NOSCAN:
        if (!zeroOrOne(v))
            return recordDriverError(stmt, kErrValue, word);
        a.noscan = static_cast<int32_t>(v);
        return 0;
    case SQL_ATTR_MAX_LENGTH: a.max_length = v; return 0;
    case SQL_ATTR_ASYNC_ENABLE:
        // Refused whatever the value; the value only decides which error is recorded.
        return recordDriverError(stmt, zeroOrOne(v) ? kErrNotImplemented : kErrValue, word);
    // Row and parameter binding attributes live in the descriptor in use, not in the statement.
    // After a switch of descriptor the statement therefore works with, and reports, the values of
    // the new one.
    case SQL_ATTR_ROW_BIND_TYPE: d.ard_in_use->bind_type = static_cast<SQLULEN>(v); return 0;
    case SQL_ATTR_CURSOR_TYPE:
        switch (v) {
        case SQL_CURSOR_FORWARD_ONLY: return setScrolling(stmt, false, false, word);
        case SQL_CURSOR_STATIC: return setScrolling(stmt, true, false, word);
        case SQL_CURSOR_KEYSET_DRIVEN: case SQL_CURSOR_DYNAMIC: return setScrolling(stmt, true, true, word);
        default: return recordDriverError(stmt, kErrValue, word);
        }
    case SQL_ATTR_CONCURRENCY:
        if (v < SQL_CONCUR_READ_ONLY || v > SQL_CONCUR_VALUES)
            return recordDriverError(stmt, kErrValue, word);
        // The driver has two levels, read-only and lock. The row-version and values levels (3 and
        // 4) are stored as lock with the option-changed warning.
        a.concurrency = v == SQL_CONCUR_READ_ONLY ? SQL_CONCUR_READ_ONLY : SQL_CONCUR_LOCK;
        return v > SQL_CONCUR_LOCK ? recordDriverError(stmt, kErrOptionChanged, word) : int16_t{0};
    case SQL_ATTR_KEYSET_SIZE:
        // A keyset size other than 0 is not supported: 0 is stored in any case, and asking for
        // more only adds the warning.
        a.keyset_size = 0;
        return v != 0 ? recordDriverError(stmt, kErrOptionChanged, word) : int16_t{0};
    // The rowset size kept in the statement, apart from SQL_ATTR_ROW_ARRAY_SIZE, which is the
    // array size of the ARD.
    case SQL_ROWSET_SIZE:
        if (v == 0)
            return recordDriverError(stmt, kErrValue, word);
        a.rowset_size = v;
        return 0;
    case SQL_ATTR_SIMULATE_CURSOR: case SQL_ATTR_CURSOR_SENSITIVITY:
        return recordDriverError(stmt, kErrAttributeId, word);
    case SQL_ATTR_RETRIEVE_DATA:
        if (!zeroOrOne(v))
            return recordDriverError(stmt, kErrNotImplemented, word);
        a.retrieve_data = static_cast<int32_t>(v);
        return 0;
    case SQL_ATTR_USE_BOOKMARKS:
        if (v < 0 || v > 2)
            return recordDriverError(stmt, kErrValue, word);
        a.use_bookmarks = static_cast<int16_t>(v);
        return 0;
    case SQL_ATTR_ENABLE_AUTO_IPD: {
        DbcBlock *dbc = connectionOf(stmt);
        if (!zeroOrOne(v))
            return recordDriverError(stmt, kErrValue, word);
        // Automatic filling of the IPD needs a server that can describe input parameters, as noted
        // on the connection; without it even 0 is refused.
        if (dbc == nullptr || dbc->describe_input == 0)
            return recordDriverError(stmt, kErrNotImplemented, word);
        a.enable_auto_ipd = static_cast<int32_t>(v);
        return 0;
    }
    case SQL_ATTR_FETCH_BOOKMARK_PTR: a.fetch_bookmark_ptr = value; return 0;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: d.apd_in_use->bind_offset_ptr = static_cast<SQLLEN *>(value); return 0;
    case SQL_ATTR_PARAM_BIND_TYPE: d.apd_in_use->bind_type = static_cast<SQLULEN>(v); return 0;
    case SQL_ATTR_PARAM_OPERATION_PTR: d.apd_in_use->array_status_ptr = static_cast<SQLUSMALLINT *>(value); return 0;
    // Status arrays and processed counts belong to the implementation descriptors. These cannot be
    // replaced (SQL_ATTR_IMP_ROW_DESC and SQL_ATTR_IMP_PARAM_DESC are refused below), so the
    // statement's own ipd and ird are used directly.
    case SQL_ATTR_PARAM_STATUS_PTR: d.ipd.array_status_ptr = static_cast<SQLUSMALLINT *>(value); return 0;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: d.ipd.rows_processed_ptr = static_cast<SQLULEN *>(value); return 0;
    case SQL_ATTR_PARAMSET_SIZE:
        d.apd_in_use->array_size = static_cast<SQLULEN>(v);
        // Remembers that the application gave a size itself, which the size alone would not show
        // when it equals the default.
        a.paramset_size_set = 1;
        return 0;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: d.ard_in_use->bind_offset_ptr = static_cast<SQLLEN *>(value); return 0;
    case SQL_ATTR_ROW_OPERATION_PTR: d.ard_in_use->array_status_ptr = static_cast<SQLUSMALLINT *>(value); return 0;
    case SQL_ATTR_ROW_STATUS_PTR: d.ird.array_status_ptr = static_cast<SQLUSMALLINT *>(value); return 0;
    case SQL_ATTR_ROWS_FETCHED_PTR: d.ird.rows_processed_ptr = static_cast<SQLULEN *>(value); return 0;
    case SQL_ATTR_ROW_ARRAY_SIZE:
        if (v == 0)
            return recordDriverError(stmt, kErrValue, word);
        d.ard_in_use->array_size = static_cast<SQLULEN>(v);
        return 0;
    case kAttrUdtFetchType:
        if (v != SQL_C_CHAR && v != SQL_C_BINARY)
            return recordDriverError(stmt, kErrValue, word);
        a.udt_fetch_type = static_cast<int16_t>(v);
        return 0;
    case kAttrFetchBufferSize:
        // The fetch buffer size is fixed. Setting it stores the default again and warns when
        // another size was asked for.
        a.fetch_buffer_size = kDefaultFetchBufferSize;
        return v != kDefaultFetchBufferSize ? recordDriverError(stmt, kErrOptionChanged, word) : int16_t{0};
    case kAttrInsertCursor: case kAttrOdbcTypesOnly: case kAttrFlag2325: case kAttrFlag2260:
    case kAttrTypesOnlyMode: case kAttrFlag2263: case kAttrFlag2265:
        return setDriverFlag(stmt, attribute, v, word);
    case kAttrRowsInBuffer:
        return recordDriverError(stmt, isOdbc3Application(stmt) ? kErrAttributeValue : kErrValue, word);
    case SQL_ATTR_APP_ROW_DESC: return setAppDescriptor(stmt, kLinkArd, value, word);
    case SQL_ATTR_APP_PARAM_DESC: return setAppDescriptor(stmt, kLinkApd, value, word);
    case SQL_ATTR_IMP_ROW_DESC: case SQL_ATTR_IMP_PARAM_DESC: return recordDriverError(stmt, kErrNotAllocated, word);
    case SQL_ATTR_METADATA_ID:
        if (!zeroOrOne(v))
            return recordDriverError(stmt, kErrValue, word);
        a.metadata_id = static_cast<int32_t>(v);
        return 0;
    case SQL_ATTR_CURSOR_SCROLLABLE:
        if (!zeroOrOne(v))
            return recordDriverError(stmt, kErrValue, word);
        // Takes the same path as SQL_ATTR_CURSOR_TYPE, so asking for a scrollable cursor also
        // makes the cursor type static, or forward-only with a warning when the connection does
        // not allow scrolling.
        return setScrolling(stmt, v == SQL_SCROLLABLE, false, word);
    default: return recordDriverError(stmt, kErrOption, word);
    }
}

// Reads one attribute into the application's buffer. The attributes have fixed sizes, so room is
// not consulted and the buffer must be large enough for the width that the helper chosen below
// writes.
int16_t getStmtAttribute(StmtBlock *stmt, int32_t attribute, SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length,
                         int32_t &word)
{
    int32_t state = stmt->state;
    // A row number exists only once the cursor stands on a row, so it can be read in states 6 and
    // 7. The other attributes are readable up to state 7; from state 8 on, the check below refuses
    // all of them.
    if (attribute == SQL_ROW_NUMBER && state >= 1 && state <= 5)
        return recordDriverError(stmt, kErrCursorState, word);
    if (state >= 8)
        return recordDriverError(stmt, kErrSequence, word);
    DescLinks &d = stmt->desc;
    const StmtAttributes &a = d.attr;
    // The three helpers differ in the width they write: number a SQLULEN, pointer an address,
    // small a 4-byte integer. Changing the helper of an attribute changes how many bytes land in
    // the application's memory. Either output may be null and is then skipped, and memcpy allows a
    // buffer that is not aligned.
    auto number = [&](SQLULEN v) -> int16_t {
        if (value != nullptr)
            std::memcpy(value, &v, sizeof v);
        if (length != nullptr)
            *length = sizeof v;
        return 0;
    };
    auto pointer = [&](const void *p) -> int16_t {
        if (value != nullptr)
            std::memcpy(value, &p, sizeof p);
        if (length != nullptr)
            *length = sizeof p;
        return 0;
    };
    auto small = [&](SQLINTEGER v) -> int16_t {
        if (value != nullptr)
            std::memcpy(value, &v, sizeof v);
        if (length != nullptr)
            *length = sizeof v;
        return 0;
    };
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT: return number(static_cast<SQLULEN>(a.query_timeout));
    case SQL_ATTR_MAX_ROWS: return number(static_cast<SQLULEN>(a.max_rows));
    case SQL_ATTR_NOSCAN: return number(static_cast<SQLULEN>(a.noscan));
    case SQL_ATTR_MAX_LENGTH: return number(static_cast<SQLULEN>(a.max_length));
    case SQL_ATTR_CURSOR_TYPE: return number(static_cast<SQLULEN>(a.cursor_type));
    case SQL_ATTR_CONCURRENCY: return number(static_cast<SQLULEN>(a.concurrency));
    case SQL_ATTR_KEYSET_SIZE: return number(static_cast<SQLULEN>(a.keyset_size));
    case SQL_ROWSET_SIZE: return number(static_cast<SQLULEN>(a.rowset_size));
    case SQL_ATTR_RETRIEVE_DATA: return number(static_cast<SQLULEN>(a.retrieve_data));
    case SQL_ATTR_USE_BOOKMARKS: return number(static_cast<SQLULEN>(a.use_bookmarks));
    case SQL_ATTR_FETCH_BOOKMARK_PTR: return pointer(a.fetch_bookmark_ptr);
    case SQL_ATTR_METADATA_ID: return number(static_cast<SQLULEN>(a.metadata_id));
    case SQL_ATTR_CURSOR_SCROLLABLE: return number(static_cast<SQLULEN>(a.scrollable));
    case SQL_ATTR_ROW_BIND_TYPE: return number(d.ard_in_use->bind_type);
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: return pointer(d.ard_in_use->bind_offset_ptr);
    case SQL_ATTR_ROW_OPERATION_PTR: return pointer(d.ard_in_use->array_status_ptr);
    case SQL_ATTR_ROW_ARRAY_SIZE: return number(d.ard_in_use->array_size);
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: return pointer(d.apd_in_use->bind_offset_ptr);
    case SQL_ATTR_PARAM_BIND_TYPE: return number(d.apd_in_use->bind_type);
    case SQL_ATTR_PARAM_OPERATION_PTR: return pointer(d.apd_in_use->array_status_ptr);
    case SQL_ATTR_PARAMSET_SIZE: return number(d.apd_in_use->array_size);
    case SQL_ATTR_PARAM_STATUS_PTR: return pointer(d.ipd.array_status_ptr);
    case SQL_ATTR_PARAMS_PROCESSED_PTR: return pointer(d.ipd.rows_processed_ptr);
    case SQL_ATTR_ROW_STATUS_PTR: return pointer(d.ird.array_status_ptr);
    case SQL_ATTR_ROWS_FETCHED_PTR: return pointer(d.ird.rows_processed_ptr);
    case SQL_ATTR_ASYNC_ENABLE: return recordDriverError(stmt, kErrNotImplemented, word);
    case SQL_ATTR_ENABLE_AUTO_IPD: {
        DbcBlock *dbc = connectionOf(stmt);
        if (dbc == nullptr || dbc->describe_input == 0)
            return recordDriverError(stmt, kErrNotImplemented, word);
        return small(a.enable_auto_ipd);
    }
    case SQL_ATTR_SIMULATE_CURSOR: case SQL_ATTR_CURSOR_SENSITIVITY:
        return recordDriverError(stmt, kErrAttributeId, word);
    // The bookmark is the current row's number in the result, offered only when bookmarks have
    // been turned on.
    case SQL_GET_BOOKMARK:
        if (a.use_bookmarks == SQL_UB_OFF)
            return recordDriverError(stmt, kErrBookmarksOff, word);
        return number(static_cast<SQLULEN>(a.current_row));
    case SQL_ROW_NUMBER:
        // A static cursor keeps the number of the first row of its rowset and a position in it
        // counted from 1, hence the minus 1: first row 21 and position 3 give row 23. A
        // forward-only cursor uses the running row number.
        return number(static_cast<SQLULEN>(a.cursor_type == SQL_CURSOR_STATIC
                                               ? a.rowset_first_row + a.rowset_position - 1
                                               : a.current_row));
    // The attribute names count from 1 and the array from 0, so counter 2 is element 1.
    case kAttrDoneCounter2: return small(a.done_counters[1]);
    case kAttrDoneCounter3: return small(a.done_counters[2]);
    case kAttrUdtFetchType: return small(a.udt_fetch_type);
    case kAttrInsertCursor: return small(a.insert_cursor);
    case kAttrOdbcTypesOnly: return small(a.odbc_types_only);
    case kAttrFetchBufferSize: return small(a.fetch_buffer_size);
    case kAttrFlag2260: return small(a.flag2260);
    case kAttrTypesOnlyMode: return small(a.odbc_types_only_mode);
    case kAttrFlag2263: return small(a.flag2263);
    case kAttrFlag2265: return small(a.flag2265);
    case kAttrFlag2325: return small(a.flag2325);
    case kAttrRowsInBuffer:
        // Also guards the division below: without a known row length there is no count to give.
        // The division rounds down to whole rows, so a row longer than the buffer gives 0.
        if (a.row_length <= 0)
            return recordDriverError(stmt, kErrCursorState, word);
        // An integer attribute: the buffer length does not apply (the application may give 0).
        return small(kDefaultFetchBufferSize / a.row_length);
    case SQL_ATTR_APP_ROW_DESC: return pointer(d.ard_in_use);
    case SQL_ATTR_APP_PARAM_DESC: return pointer(d.apd_in_use);
    case SQL_ATTR_IMP_ROW_DESC: return pointer(&d.ird);
    case SQL_ATTR_IMP_PARAM_DESC: return pointer(&d.ipd);
    default: return recordDriverError(stmt, kErrOption, word);
    }
}

// Maps the older SQLSetScrollOptions onto the attributes. The checks run in a fixed order (state,
// concurrency, keyset, rowset), and nothing is stored until they have passed. Only read-only
// concurrency is accepted; the other defined levels count as not implemented and undefined ones as
// kErrConcurrency.
int16_t setScrollOptions(StmtBlock *stmt, SQLUSMALLINT concurrency, SQLLEN keyset, SQLUSMALLINT rowset,
                         int32_t &word)
{
    if (stmt->state >= 2)
        return recordDriverError(stmt, kErrSequence, word);
    if (concurrency != SQL_CONCUR_READ_ONLY)
        return recordDriverError(stmt,
                                 concurrency >= SQL_CONCUR_LOCK && concurrency <= SQL_CONCUR_VALUES
                                     ? kErrNotImplemented
                                     : kErrConcurrency,
                                 word);
    if (keyset == SQL_SCROLL_DYNAMIC)
        return recordDriverError(stmt, kErrNotImplemented, word);
    // The named cursor kinds are zero or negative constants; a positive keyset is a keyset size,
    // which is not supported. It must not be smaller than the rowset, so keyset 5 with rowset 10
    // gives kErrRowsetSize, while keyset 50 with rowset 10 gives kErrNotImplemented.
    bool known = keyset == SQL_SCROLL_FORWARD_ONLY || keyset == SQL_SCROLL_STATIC || keyset == SQL_SCROLL_KEYSET_DRIVEN;
    if (!known)
        return recordDriverError(stmt, keyset < rowset ? kErrRowsetSize : kErrNotImplemented, word);
    if (rowset == 0)
        return recordDriverError(stmt, kErrRowsetSize, word);
    stmt->desc.attr.rowset_size = rowset;
    // A keyset-driven request is passed on as static, so unlike SQL_CURSOR_KEYSET_DRIVEN set
    // through SQLSetStmtAttr it brings no warning of its own. The warning still comes when the
    // connection does not allow scrolling, and the rowset size stays stored then.
    auto type = keyset == SQL_SCROLL_FORWARD_ONLY ? SQL_CURSOR_FORWARD_ONLY : SQL_CURSOR_STATIC;
    return setStmtAttribute(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(type)),
                            word);
}

}  // namespace odbc

using namespace odbc;

namespace {

// The frame around each entry point: body does the work and returns the 16-bit result, with word
// carrying what the recording routines pass on to setInfoReturn for the final return code.
template <typename Body>
SQLRETURN onStatement(SQLHSTMT hstmt, const char *name, int id, const std::wstring &arguments, Body body)
{
    // The handle must be validated before its mutex is touched, since the memory behind an invalid
    // one may not be a statement.
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    std::lock_guard<std::recursive_mutex> lock(stmt->mutex);
    // Checked under the lock, because another thread may have changed the state while this one
    // waited. State 0 is answered like an invalid handle, before any trace or diagnostic is
    // written to the block.
    if (stmt->state == 0)
        return SQL_INVALID_HANDLE;
    traceCall(stmt, name, id, arguments);
    // Diagnostics of the previous call are dropped before the body runs, so those left afterwards
    // are from this call.
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = body(stmt, word);
    return traceReturn(stmt, name, id, setInfoReturn(stmt, rc, word));
}

// Shared by the three exported forms, so the trace shows the W name whichever of them was called.
SQLRETURN setStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value)
{
    return onStatement(hstmt, "SQLSetStmtAttrW", kTraceSetStmtAttrW, L"attribute " + std::to_wstring(attribute),
                       [&](StmtBlock *stmt, int32_t &word) { return setStmtAttribute(stmt, attribute, value, word); });
}

SQLRETURN getStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length)
{
    return onStatement(hstmt, "SQLGetStmtAttrW", kTraceGetStmtAttrW, L"attribute " + std::to_wstring(attribute),
                       [&](StmtBlock *stmt, int32_t &word) {
                           return getStmtAttribute(stmt, attribute, value, room, length, word);
                       });
}

}  // namespace

extern "C" {

// The last argument, the length of a text value, is left unnamed because it is not used.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    return setStmtAttr(hstmt, attribute, value);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttrA(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    return setStmtAttr(hstmt, attribute, value);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    return setStmtAttr(hstmt, attribute, value);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                                 SQLINTEGER room, SQLINTEGER *length)
{
    return getStmtAttr(hstmt, attribute, value, room, length);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttrA(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER room, SQLINTEGER *length)
{
    return getStmtAttr(hstmt, attribute, value, room, length);
}
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value,
                                                  SQLINTEGER room, SQLINTEGER *length)
{
    return getStmtAttr(hstmt, attribute, value, room, length);
}

// The arguments are widened into the trace text here, before onStatement has checked the handle;
// the handle itself is not read for it.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT hstmt, SQLUSMALLINT concurrency, SQLLEN keyset,
                                                      SQLUSMALLINT rowset)
{
    return onStatement(hstmt, "SQLSetScrollOptions", kTraceSetScrollOptions,
                       L"concurrency " + std::to_wstring(concurrency) + L", keyset " + std::to_wstring(keyset) +
                           L", rowset " + std::to_wstring(rowset),
                       [&](StmtBlock *stmt, int32_t &word) {
                           return setScrollOptions(stmt, concurrency, keyset, rowset, word);
                       });
}

}  // extern "C"
