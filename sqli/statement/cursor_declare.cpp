// DECLARE of cursors (on a static statement text, or on a prepared statement) and the automatic-free and
// deferred-prepare settings.
#include <cstring>
#include <initializer_list>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/collections/stmt_collection.h"

// ANSI reserved-word lookup of the data-type library; without it no name is taken for one.
extern "C" int a_kwcheck(const char *word) __attribute__((weak));

namespace {

constexpr int kAnsiReservedWarning = 5;
// The only bits of a caller's options that a declare acts on, 0x1020 together; other option bits
// are masked out before they can reach a record's flags.
constexpr uint32_t kDeclareOptions = SQC_SCROLL | SQC_HOLD;
// Bits a statement gives up when a cursor that lacks them is declared on it.
constexpr uint32_t kCursorOwnedBits[] = {SQC_NOAUTOFREE, SQC_AUTOFREE, SQC_AUTOFREE_NOW, SQC_CLOSEDONCE};

// Writes the count and item pointer straight into the record through the references; a null list
// gives 0 and null. The items stay the caller's array, and a non-null array must have a first
// element, because its flags are read whatever the count says. An array marked as allocated at run
// time is also marked in use through that first element.
void record_list(sqlda *list, int16_t &count, sqlvar_struct *&items)
{
    count = list != nullptr ? list->sqld : 0;
    items = list != nullptr ? list->sqlvar : nullptr;
    if (items != nullptr && (items[0].sqlflags & SQLVAR_RTALLOC) != 0)
        items[0].sqlflags |= SQLVAR_INUSE;
}

void warn_reserved_name(const char *name, sqlitcb *block)
{
    _sqwarnset(0, block);  // reads DBANSIWARN on first use
    // A zero result from a_kwcheck means the name is reserved, so any other result ends the check.
    // The null test on the function itself must come before the call, since the weak symbol has no
    // address when the library isn't linked.
    if (Noansiwarn != 0 || a_kwcheck == nullptr || name == nullptr || a_kwcheck(name) != 0)
        return;
    block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
    block->sqlca_ptr->sqlwarn.sqlwarn5 = 'W';
    if constexpr (cursor_build::kRecordsOutcome)
        _sqfeWARN(kAnsiReservedWarning);
}

// Shared by both declare entries. It first settles what an earlier use of the record left behind,
// then sets it up afresh, so the input and output lists, the text and the flags must be filled in
// after _sqsetup. Returns the current SQLCODE, negative when the old cursor could not be closed or
// released.
int declare_static(sqcursor *record, const char *name, char **texts, sqlda *in, sqlda *out, int options,
                   sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (record->stmt_id != -1) {
        // Both bits together identify a cursor that sqli_curs_decl_dynm declared: this function
        // sets SQC_STATIC and that one then adds SQC_HASID.
        if ((record->flags & (SQC_STATIC | SQC_HASID)) == (SQC_STATIC | SQC_HASID)) {
            // A cursor declared on a prepared statement is emptied in place rather than freed and made
            // anew: the caller keeps using this record (so it must not be freed automatically either).
            record->flags &= ~static_cast<uint32_t>(SQC_AUTOFREE_NOW);
            if ((record->flags & SQC_OPEN) != 0 && relcursor(record, 0, block) < 0)
                return sq_code(block);
            _sqrelease_cursor(record, block);
            if (sq_code(block) < 0)
                return sq_code(block);
            record->stmt_type = 0;
        } else if (_sqcmpcmdtxt(record->cmd_text, texts) != 0 || (record->flags & SQC_STATIC) != 0
                   || (record->flags & kDeclareOptions) != (static_cast<uint32_t>(options) & kDeclareOptions)) {
            // Reached when the text differs, the record is already a static cursor, or scroll or
            // hold changes. A record with the same text and options and without SQC_STATIC skips
            // the close and keeps its state until _sqsetup.
            sqli_curs_close(0, record);
            if (sq_code(block) < 0)
                return sq_code(block);
        }
    }
    _sqsetup(record);
    record_list(in, record->nin, record->in_vars);
    record_list(out, record->nout, record->out_vars);
    if (_sqcopycmdtxt(record, texts) != 0)
        return _iqseterr(errnum::kNoMemory);
    // Old scroll and hold bits are cleared first so that they don't survive a new declare. Flags
    // of 0x1008 at this point with options 0x20 become 0x8, then 0x29.
    record->flags &= ~kDeclareOptions;
    record->flags |= SQC_STATIC | (static_cast<uint32_t>(options) & kDeclareOptions);
    warn_reserved_name(record->_SQCname, block);
    return sq_code(block);
}

// Needs both XA mode and a transaction id, where a format id of -1 stands for none.
bool in_xa_transaction(const sqlitcb *block)
{
    return block->xa_mode != 0 && block->xa_xid.format_id != -1;
}

}  // namespace

extern "C" {

int sqli_curs_decl_stat(int, sqcursor *record, const char *name, char **texts, struct sqlda *in,
                        struct sqlda *out, int options, void *literals, char *colnames, int stmt_type,
                        int listpos, int collflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    const cursor_build::UnrecordedOutcome quiet(block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (collflag != 0) {
        // Collection cursors can be neither scroll nor hold, so either bit is refused before the
        // hand-over.
        if ((static_cast<uint32_t>(options) & kDeclareOptions) != 0)
            return _iqseterr(errnum::kCollectionOption);
        return hand_to_collections(tsn_cl_cdcl, block, record, name, texts, in, out, literals, colnames, stmt_type,
                                   listpos);
    }
    return declare_static(record, name, texts, in, out, options, block);
}

int sqli_curs_decl_dynm(int, sqcursor *cursor, const char *name, sqcursor *stmt, int options, int collflag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    if (collflag != 0 || (stmt != nullptr && stmt->coll_marker == 1)) {
        if ((static_cast<uint32_t>(options) & kDeclareOptions) != 0)
            return _iqseterr(errnum::kCollectionOption);
        if (sq_code(block) == errnum::kNoMemory)
            return sq_code(block);
        return hand_to_collections(tsn_cl_ddcl, block, cursor, name, stmt);
    }
    if (cursor == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (cursor->stmt_id != -1) {
        const sq_loss_mark loss = _sqloss_mark(block);
        _sqrelease_cursor(cursor, block);
        // Losing the connection during the release may free its records, so the cursor must not be
        // touched after that.
        if (_sqconn_lost(block, loss))
            return sq_code(block);
    }
    if (stmt == nullptr || stmt->cmd_text == nullptr)
        return _iqseterr(errnum::kBadStatement);
    // Null lists leave the cursor with no inputs or outputs of its own; a linked cursor is then
    // passed to _sqstealinfo with its statement.
    if (declare_static(cursor, name, stmt->cmd_text, nullptr, nullptr, options, block) < 0)
        return sq_code(block);
    // Only the first cursor on a statement is linked to it, and none inside an XA transaction;
    // later cursors get the text without the link. The link matters at release: _sqrelease_cursor
    // and relcursor send no release request for a record whose _SQCcursptr is set.
    if ((stmt->flags & SQC_LINKED) == 0 && !in_xa_transaction(block)) {
        cursor->_SQCcursptr = stmt;
        stmt->_SQCcursptr = cursor;
        stmt->flags |= SQC_LINKED;
        _sqstealinfo(cursor, stmt);
        for (uint32_t bit : kCursorOwnedBits) {
            if ((cursor->flags & bit) == 0)
                stmt->flags &= ~bit;
        }
    }
    // Set last because _sqrelease_cursor zeroes the flags; a later declare on this record relies
    // on it to choose emptying in place.
    cursor->flags |= SQC_HASID;
    return sq_code(block);
}

int sqli_autofree_set(int first, sqcursor *record, int mode)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    const cursor_build::UnrecordedOutcome quiet(block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    // Modes 2 and 3 set the default in the block's options and ignore the record. Each sets one
    // bit and clears its opposite, so the two are never both on.
    if (mode == 2) {
        block->options = static_cast<uint16_t>((block->options | SQ_OPT_AUTOFREE) & ~SQ_OPT_NOAUTOFREE);
    } else if (mode == 3) {
        block->options = static_cast<uint16_t>((block->options | SQ_OPT_NOAUTOFREE) & ~SQ_OPT_AUTOFREE);
    } else if (cursor_build::names_cursor(mode)) {
        if (record == nullptr || (record->cmd_text == nullptr && (record->flags & SQC_HASID) == 0))
            return _iqseterr(errnum::kNotDeclared);
        if ((record->flags & SQC_PREPARED) != 0)
            return _iqseterr(errnum::kAutofreeOnPrepared);
        const bool on = cursor_build::autofree_on(first, mode);
        uint32_t set = on ? SQC_AUTOFREE : SQC_NOAUTOFREE;
        uint32_t clear = on ? SQC_NOAUTOFREE : SQC_AUTOFREE;
        // A linked cursor and statement are changed together so that they agree on automatic free.
        // Turning it on takes flags of 0x409 to 0x809.
        for (sqcursor *target : {record, record->_SQCcursptr}) {
            if (target == nullptr)
                continue;
            target->flags = (target->flags | set) & ~clear;
        }
    }
    return sq_code(block);
}

int sqli_defprep_set(int, int value)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    const cursor_build::UnrecordedOutcome quiet(block);
    if constexpr (cursor_build::kRecordsOutcome) {
        if (int32_t cleared = _sqclrca(block); cleared != 0)
            return cleared;
    }
    // Values other than 0 and 1 leave the setting as it was and report no error.
    if (value == 1)
        block->options |= SQ_OPT_DEFPREP;
    else if (value == 0)
        block->options = static_cast<uint16_t>(block->options & ~SQ_OPT_DEFPREP);
    // Without clearing, the code standing is the last statement's, not this setting's.
    return cursor_build::kRecordsOutcome ? sq_code(block) : 0;
}

}  // extern "C"
