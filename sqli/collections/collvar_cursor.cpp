// Statement and cursor records of statements on collection host variables: PREPARE, DECLARE, OPEN,
// FETCH, PUT, FLUSH, CLOSE and FREE. Nothing of this reaches the server: the cursor walks the value held
// in the program with a collection cursor kept behind the record.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqlda.h"
#include "sqli/collections/collvar.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/diag.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

using namespace clvar;

namespace {

// Keeps the life of a collection statement on its sqcursor record. Prepare or declare stores
// literals, text and variables; open binds the coll_t and starts a position in the ClCursor behind
// coll_pos; fetch and put work on that bound value; close ends the position and free empties the
// record. A stmt_id of -1 marks an empty record and coll_marker 1 a collection statement. A
// prepared statement and the cursor declared on it can point at each other through _SQCcursptr, so
// both ends must be cleared together.
constexpr uint32_t kOpenFlags = SQC_OPEN | SQC_IDVALID;

ClCursor *cursorOf(const sqcursor *record) { return static_cast<ClCursor *>(record->coll_pos); }

bool isOpen(const sqcursor *record)
{
    // The ClCursor outlives a close, so its presence alone proves nothing: a bound value is needed
    // as well.
    const ClCursor *cc = cursorOf(record);
    return record->defer_open_state == 1 && cc != nullptr && cc->value != nullptr;
}

// tsn_cl_prep and tsn_cl_ddcl set SQC_HASID, tsn_cl_cdcl does not. The flag therefore decides
// whether values arrive at OPEN and PUT or come from the declared variables.
bool isDynamic(const sqcursor *record) { return (record->flags & SQC_HASID) != 0; }

void freeLiterals(sqcursor *record)
{
    std::free(record->cl_literals);
    std::free(record->cl_literal_template);
    // Cleared so that a later reset or free of the same record does not release them twice.
    record->cl_literals = nullptr;
    record->cl_literal_template = nullptr;
}

// Empties a record for a new statement (its collection state first, which the reset forgets).
void resetRecord(sqcursor *record)
{
    free_cl_cursor(record);
    record->stmt_type = 0;
    _sqsetup(record);
}

// Keeps the statement's literal records, names and LIST position on the record.
int keepStatement(sqcursor *record, void *literals, char *colnames, int stmt_type, int listpos)
{
    record->coll_marker = 1;
    record->stmt_type = static_cast<int16_t>(stmt_type);
    // Only the pointer is kept, so the names must outlive the record's use of them.
    record->cl_colnames = colnames;
    record->cl_listpos = listpos;
    // The record owns this pointer until freeLiterals. The record must have been reset before, or
    // the previous literals would be lost.
    record->cl_literals = heapRecords(static_cast<tsn_literal *>(literals));
    return record->cl_literals != nullptr ? 0 : errnum::kNoMemory;
}

bool hasPlaceholders(const sqcursor *record)
{
    // The template is searched when there is one, the current literals otherwise. With neither,
    // the answer is no.
    const auto *templ = static_cast<const tsn_literal *>(
        record->cl_literal_template != nullptr ? record->cl_literal_template : record->cl_literals);
    for (const tsn_literal *l = templ; l != nullptr && !Records::isEnd(*l); ++l) {
        if (l->lit_kind == TSN_LIT_PLACEHOLDER)
            return true;
    }
    return false;
}

// A borrowed view of a variable list; nothing here is owned or freed.
struct Items {
    int count = 0;
    sqlvar_struct *items = nullptr;
};

// The input or output values of a call: the named descriptor, the list given, or the record's own.
int valuesOf(sqlda *given, const char *descname, int16_t recCount, sqlvar_struct *recItems, sqlitcb *block,
             Items &out)
{
    // A descriptor name overrides the list given, and that list overrides the record's own
    // variables. When the name is not found, the code left in the block is returned.
    if (descname != nullptr && (given = _sqdescriptor(descname, block)) == nullptr)
        return sq_code(block);
    out = given != nullptr ? Items{given->sqld, given->sqlvar} : Items{recCount, recItems};
    return 0;
}

} // namespace

extern "C" {

void free_cl_cursor(sqcursor *record)
{
    if (record == nullptr)
        return;
    freeLiterals(record);
    ClCursor *cc = cursorOf(record);
    if (cc == nullptr)
        return;
    // A closed cursor has a null value here, so its position is not closed a second time. The
    // value itself belongs to the program and is not freed.
    if (cc->value != nullptr)
        tsn_coll_close(cc->value, &cc->cursor);
    delete cc;
    record->coll_pos = nullptr;
}

sqcursor *tsn_cl_prep(const char *name, const char *text, void *literals, char *colnames, int stmt_type,
                      int listpos, sqlitcb *block)
{
    sqcursor *record = sqli_curs_locate(0, name, SQ_KIND_STATEMENT);
    if (record == nullptr) {
        // An error already set by the lookup is kept; kNotDeclared is reported only when there is
        // none.
        if (sq_code(block) >= 0)
            _iqseterr(errnum::kNotDeclared);
        return nullptr;
    }
    // Text still held under this flag is released now and its pointer cleared, so that nothing
    // later frees it again.
    if ((record->flags & SQC_DEFPREP) != 0) {
        _sqfrcmdtxt(record->cmd_text);
        record->cmd_text = nullptr;
        record->flags &= ~static_cast<uint32_t>(SQC_DEFPREP);
    }
    // A record in use without coll_marker belongs to another kind of statement, so it is released
    // the ordinary way first. If the connection is lost in doing so, the prepare stops.
    if (record->stmt_id != -1 && record->coll_marker == 0) {
        const sq_loss_mark loss = _sqloss_mark(block);
        _sqrelease_cursor(record, block);
        if (_sqconn_lost(block, loss))
            return nullptr;
    }
    resetRecord(record);
    // The copy takes a list of text pieces ended by a null pointer, so the single text is wrapped
    // as one.
    char *pieces[] = {const_cast<char *>(text), nullptr};
    if (_sqcopycmdtxt(record, pieces) != 0 || keepStatement(record, literals, colnames, stmt_type, listpos) != 0) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    // Assigned, not added, so flags of an earlier statement do not carry over. The record counts
    // as in use only from here on, after both copies have succeeded.
    record->flags = SQC_PREPARED | SQC_HASID;
    record->stmt_id = 0;
    return record;
}

int tsn_cl_cdcl(sqcursor *record, const char *name, char **texts, sqlda *in, sqlda *out, void *literals,
                char *colnames, int stmt_type, int listpos, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (record->coll_marker == 1 && record->stmt_id != -1) {
        if (isDynamic(record)) {
            // Freeing can remove a named record, so the old pointer must not be used again; the
            // cursor is looked up anew by name.
            tsn_cl_free(record, block);
            record = sqli_curs_locate(0, name, SQ_KIND_CURSOR);
            if (record == nullptr)
                return sq_code(block) < 0 ? sq_code(block) : _iqseterr(errnum::kNotDeclared);
        } else if (_sqcmpcmdtxt(record->cmd_text, texts) != 0) {
            // The existing declaration stays as it is: the call acts as a close and returns that
            // call's code.
            return tsn_cl_close(record, block);
        }
    }
    resetRecord(record);
    if (keepStatement(record, literals, colnames, stmt_type, listpos) != 0 || _sqcopycmdtxt(record, texts) != 0)
        return _iqseterr(errnum::kNoMemory);
    // The item array is referenced, not copied, so the caller's variables must stay in place for
    // later opens, fetches and puts.
    record->nin = in != nullptr ? in->sqld : 0;
    record->in_vars = in != nullptr ? in->sqlvar : nullptr;
    record->nout = out != nullptr ? out->sqld : 0;
    record->out_vars = out != nullptr ? out->sqlvar : nullptr;
    record->flags = SQC_STATIC;
    record->stmt_id = 0;
    // The first input variable is the collection itself. Binding it at the declare lets a DESCRIBE
    // find the value before any OPEN.
    if (record->nin > 0) {
        coll_t *value = nullptr;
        if (const int rc = collectionValue(&record->in_vars[0], &value); rc != 0)
            return _iqseterr(rc);
        record->coll_handle = value;
    }
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_ddcl(sqcursor *cursor, const char *, sqcursor *stmt, sqlitcb *block)
{
    if (cursor == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (stmt == nullptr || stmt->cmd_text == nullptr)
        return _iqseterr(errnum::kBadStatement);
    // The old statement is released only if it still points back at this cursor; otherwise its
    // link belongs to another one.
    if (cursor->stmt_id != -1 && cursor->_SQCcursptr != nullptr && cursor->_SQCcursptr->_SQCcursptr == cursor) {
        cursor->_SQCcursptr->_SQCcursptr = nullptr;
        cursor->_SQCcursptr->flags &= ~static_cast<uint32_t>(SQC_LINKED);
    }
    cursor->_SQCcursptr = nullptr;
    resetRecord(cursor);
    // The literals are copied for the cursor, so that cursor and statement can each be freed
    // alone. The column names remain shared.
    if (keepStatement(cursor, stmt->cl_literals, stmt->cl_colnames, stmt->stmt_type, stmt->cl_listpos) != 0 ||
        _sqcopycmdtxt(cursor, stmt->cmd_text) != 0)
        return _iqseterr(errnum::kNoMemory);
    cursor->stmt_id = 0;
    cursor->flags = SQC_STATIC | SQC_HASID;
    // A statement links to one cursor at a time. A further cursor works from its own copies but
    // has no link, so opening it does not mark the statement open.
    if ((stmt->flags & SQC_LINKED) == 0) {
        cursor->_SQCcursptr = stmt;
        stmt->_SQCcursptr = cursor;
        stmt->flags |= SQC_LINKED;
    }
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_open(sqcursor *record, sqlda *in, const char *descname, sqlitcb *block)
{
    if (record == nullptr || record->stmt_type == 0)
        return _iqseterr(errnum::kNotDeclared);
    Items values;
    if (valuesOf(in, descname, record->nin, record->in_vars, block, values) != 0)
        return sq_code(block);
    record->flags &= ~static_cast<uint32_t>(SQC_SCROLLUNSURE);
    if (isDynamic(record)) {
        // Item 0 must be the collection and the rest are values for the statement: with three
        // items, two go to conv_desc2lit, starting at items + 1. A SELECT takes only the
        // collection.
        if (values.count < 1 || values.items == nullptr)
            return _iqseterr(errnum::kNoValues);
        coll_t *value = nullptr;
        if (const int rc = collectionValue(values.items, &value); rc != 0)
            return _iqseterr(rc);
        record->coll_handle = value;
        if (record->stmt_type != SQ_STMT_SELECT) {
            if (const int rc = conv_desc2lit(record, values.count - 1, values.items + 1); rc != 0)
                return _iqseterr(rc);
        }
    } else if (record->nin > 0 && record->in_vars[0].sqldata != nullptr) {
        // Read again at each OPEN, so a variable that now points to another value is followed. A
        // null pointer leaves the handle from the declare.
        record->coll_handle = record->in_vars[0].sqldata;
    }
    auto *value = static_cast<coll_t *>(record->coll_handle);
    if (value == nullptr)
        return _iqseterr(errnum::kNotCollection);
    record->row_count = 0;
    record->buf_pos = record->buf_start;
    ClCursor *cc = cursorOf(record);
    // Allocated at the first OPEN and reused by later ones until free_cl_cursor deletes it.
    if (cc == nullptr) {
        cc = new (std::nothrow) ClCursor;
        if (cc == nullptr)
            return _iqseterr(errnum::kNoMemory);
        record->coll_pos = cc;
    }
    // Opening an open cursor restarts it: the old position is closed first.
    if (cc->value != nullptr)
        tsn_coll_close(cc->value, &cc->cursor);
    // Stays null until the new position is open, so after a failed open isOpen answers no, even if
    // defer_open_state is still 1.
    cc->value = nullptr;
    cc->current = nullptr;
    if (const int rc = tsn_coll_open(value, &cc->cursor); rc != 0)
        return _iqseterr(rc);
    cc->value = value;
    record->flags = (record->flags | kOpenFlags) & ~static_cast<uint32_t>(SQC_DONE);
    record->defer_open_state = 1;
    // The linked statement gets the open flag and the same value, so a DESCRIBE through the
    // statement finds it too.
    if (sqcursor *stmt = record->_SQCcursptr; stmt != nullptr && isDynamic(record)) {
        stmt->flags |= SQC_OPEN;
        stmt->coll_handle = value;
    }
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_fetch(sqcursor *record, sqlda *out, const char *descname, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (!isOpen(record))
        return _iqseterr(errnum::kNotOpen);
    Items outputs;
    if (valuesOf(out, descname, record->nout, record->out_vars, block, outputs) != 0)
        return sq_code(block);
    ClCursor *cc = cursorOf(record);
    char *data = nullptr;
    int len = 0;
    // Any nonzero result ends the fetch here, before current changes, and becomes the statement's
    // error code.
    if (const int rc = tsn_coll_next(cc->value, &cc->cursor, &data, &len); rc != 0)
        return _iqseterr(rc);
    // Set before the conversion, so the cursor stands on this element even when filling the
    // outputs fails.
    cc->current = data;
    cc->currentLen = len;
    const int rc = tsn_rc_get(cc->value, &cc->cursor, data, len, record->cl_colnames, outputs.count, outputs.items,
                              descname != nullptr ? 1 : 0, block);
    if (rc != 0)
        return _iqseterr(rc);
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_put(sqcursor *record, sqlda *in, const char *descname, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNoCursor);
    Items values;
    if (valuesOf(in, descname, record->nin, record->in_vars, block, values) != 0)
        return sq_code(block);
    if (!isOpen(record))
        return _iqseterr(errnum::kPutNotOpen);
    if (record->stmt_type != SQ_STMT_INSERT)
        return _iqseterr(errnum::kWrongCursorKind);
    // The values fill the placeholders; a collection value ahead of them is the cursor's own.
    const bool leading = values.count > 0 && clientCollectionType(values.items[0].sqltype);
    // With a collection and two values, skip is 1 and two items are passed on. Without a leading
    // collection all items are values.
    const int skip = leading ? 1 : 0;
    if (isDynamic(record)) {
        // Values may be missing only when the statement has no placeholders to fill.
        if (values.count - skip < 1 && hasPlaceholders(record))
            return _iqseterr(errnum::kNoValues);
        if (const int rc = conv_desc2lit(record, values.count - skip, values.items + skip); rc != 0)
            return _iqseterr(rc);
    }
    // A value whose indicator says NULL goes in as NULL, whatever its variable holds.
    std::vector<tsn_literal> recs = copyRecords(static_cast<tsn_literal *>(record->cl_literals));
    // The marking is done on the copy, so a NULL of one PUT does not linger in the record's
    // literals for the next. Without items there are no indicators to read.
    if (values.items != nullptr)
        setlitnull(values.count - skip, values.items + skip, recs);
    // The element is built in the bound value at once, which leaves nothing buffered for a later
    // FLUSH.
    const int rc = tsn_rc_construct(cursorOf(record)->value, record->cl_colnames, recs.data(), 0);
    if (rc != 0)
        return _iqseterr(rc);
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_flush(sqcursor *record, sqlitcb *block)
{
    if (record == nullptr || record->stmt_type == 0)
        return _iqseterr(errnum::kNotDeclared);
    if (!isOpen(record))
        return _iqseterr(errnum::kFlushNotOpen);
    // Nothing has to be written out, so a flush only checks the state: an open cursor of another
    // statement type is refused.
    if (record->stmt_type != SQ_STMT_INSERT && record->stmt_id != -1)
        return _iqseterr(errnum::kFlushNotInsert);
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_close(sqcursor *record, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (!isOpen(record)) {
        // A statement prepared for the client and never declared has nothing to close.
        if ((record->flags & SQC_PREPARED) != 0 && (record->flags & SQC_STATIC) == 0) {
            _sqsetCODE(block);
            return sq_code(block);
        }
        return _iqseterr(errnum::kNotOpenAnsi);
    }
    // The state is cleared whatever tsn_coll_close returns, so a failed close does not leave the
    // cursor open. Literals, text and the ClCursor stay, ready for another OPEN.
    record->flags &= ~static_cast<uint32_t>(SQC_OPEN);
    record->defer_open_state = 0;
    ClCursor *cc = cursorOf(record);
    const int rc = tsn_coll_close(cc->value, &cc->cursor);
    cc->value = nullptr;
    cc->current = nullptr;
    if (rc != 0)
        return _iqseterr(rc);
    _sqsetCODE(block);
    return sq_code(block);
}

int tsn_cl_free(sqcursor *record, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    // Done only when the link is mutual, so another cursor's link to the same statement survives.
    // Skipping it would leave the partner pointing at an emptied record.
    if (sqcursor *other = record->_SQCcursptr; other != nullptr && other->_SQCcursptr == record) {
        other->_SQCcursptr = nullptr;
        other->flags &= ~static_cast<uint32_t>(SQC_LINKED);
    }
    record->_SQCcursptr = nullptr;
    free_cl_cursor(record);
    _sqfrcmdtxt(record->cmd_text);
    record->cmd_text = nullptr;
    record->coll_marker = 0;
    record->coll_handle = nullptr;
    record->stmt_type = 0;
    // This is the mark that prepare and declare test to tell an empty record from one in use.
    record->stmt_id = -1;
    record->flags = 0;
    // Must come last: the call gets the address of the pointer and may take the record away, so no
    // field is touched afterwards.
    if (record->_SQCname != nullptr)
        _sqremove_cursor(&record, block);
    _sqsetCODE(block);
    return sq_code(block);
}

} // extern "C"
