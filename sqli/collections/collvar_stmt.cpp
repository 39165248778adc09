// Statements on a collection or ROW host variable: INSERT, UPDATE, DELETE and singleton SELECT run on
// the value in the program, EXECUTE of such a prepared statement with its placeholders filled from the
// values given, and the working literal records a statement record keeps.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqlda.h"
#include "sqli/collections/collvar.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

using namespace clvar;

namespace {

// Runs a statement directly on a collection or ROW value in program memory. tsn_cl_stmnt finds the
// value among the host items, marks nulls in a copy of the literal records and lets statementOn
// choose the operation by statement type. tsn_cl_execute resolves descriptors, has conv_desc2lit
// put item addresses where the placeholders were, and then takes the same path; a SELECT goes to
// tsn_cl_slct, which reads one element through a local cursor. The record's placeholder template
// outlives each execution, so the working records can be filled again.
constexpr int kStmtUpdateCurrent = 7;
constexpr int kStmtDeleteCurrent = 8;
constexpr int kStmtDeleteAll = 32;
constexpr int kStmtUpdateAll = 33;

bool isCountValue(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    return low == SQLT_SMALLINT || low == SQLT_INTEGER || low == CTYPE_SHORT || low == CTYPE_INT ||
           low == CTYPE_LONG;
}

bool isCharItem(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    // Host types are mapped to their SQL type first, so one comparison serves both numberings.
    const int sql = low >= CTYPE_FIRST ? rtosqltype(low) : low;
    return sql == SQLT_CHAR || sql == SQLT_VARCHAR || sql == SQLT_NCHAR || sql == SQLT_NVARCHAR;
}

int16_t indicatorOf(const sqlvar_struct &item)
{
    // sqlind wins over sqlidata; an item with neither yields 0, so it counts as not null.
    if (item.sqlind != nullptr)
        return *item.sqlind;
    int16_t ind = 0;
    if (item.sqlidata != nullptr)
        _sqhostind(item.sqlitype, item.sqlidata, item.sqlilen, &ind);
    return ind;
}

int statementOn(coll_t *value, int stmt_type, char *colnames, std::vector<tsn_literal> &recs, sqcursor *cursor,
                int listpos)
{
    const bool row = isRowValue(value);
    // INSERT and both deletes add or remove whole elements, which a ROW with its fixed fields
    // cannot take, so they are refused before the dispatch.
    const bool collectionsOnly =
        stmt_type == SQ_STMT_INSERT || stmt_type == kStmtDeleteCurrent || stmt_type == kStmtDeleteAll;
    if (row && collectionsOnly)
        return errnum::kNotOnRow;
    switch (stmt_type) {
    case SQ_STMT_INSERT:
        return tsn_rc_construct(value, colnames, recs.data(), listpos);
    case kStmtUpdateCurrent:
        return tsn_rc_updcur(value, colnames, recs.data(), cursor);
    case kStmtDeleteCurrent: {
        // The delete works on the value kept with the cursor, not on the value argument, because
        // the position belongs to that one.
        ClCursor *cc = cursor != nullptr ? static_cast<ClCursor *>(cursor->coll_pos) : nullptr;
        if (cc == nullptr || cc->value == nullptr)
            return errnum::kNotDeclared;
        return tsn_coll_delete(cc->value, &cc->cursor, 0);
    }
    case kStmtDeleteAll:
        return tsn_coll_delete(value, nullptr, 1);
    case kStmtUpdateAll: {
        // Only a ROW with no elements yet skips tsn_rc_setall. It is built by tsn_rc_construct
        // here so that a wrong number of values can be reported with the UPDATE's own error code.
        if (!row || value->cl_cardinality > 0)
            return tsn_rc_setall(value, colnames, recs.data());
        const int rc = tsn_rc_construct(value, colnames, recs.data(), 0);
        return rc == errnum::kValueCount ? errnum::kPlaceholderCount : rc;
    }
    default:
        return 0;
    }
}

// Ends a statement: its error, or success.
int finish(int rc, sqlitcb *block)
{
    if (rc != 0)
        return _iqseterr(rc);
    _sqsetCODE(block);
    return sq_code(block);
}

} // namespace

namespace clvar {

// Pairs items with records by address: a record belongs to an item when lit_value equals sqldata.
// The inner loop does not stop at the first match, so a variable used twice has both records
// marked.
void setlitnull(int count, const sqlvar_struct *items, std::vector<tsn_literal> &recs)
{
    for (int i = 0; i < count; ++i) {
        const sqlvar_struct &item = items[i];
        // A null address would match every record whose lit_value is null.
        if (item.sqldata == nullptr)
            continue;
        const bool null = indicatorOf(item) == -1;
        for (tsn_literal &lit : recs) {
            if (lit.lit_value != item.sqldata || Records::isEnd(lit))
                continue;
            // The null record keeps its address but loses length, flags and text mark, so
            // setvalptr takes its null branch. The flag on character items stops setvalptr from
            // reading lit_flags as a DATETIME or INTERVAL qualifier.
            if (null)
                lit = {lit.lit_value, TSN_LIT_NULL, 0, 0, 0};
            else if (isCharItem(item))
                lit.lit_flags = static_cast<int16_t>(lit.lit_flags | TSN_LIT_FROMHOST);
        }
    }
}

int collectionValue(const sqlvar_struct *item, coll_t **value)
{
    *value = nullptr;
    if (item == nullptr || !clientCollectionType(item->sqltype))
        return errnum::kNotCollection;
    if (item->sqldata == nullptr)
        return errnum::kNoCollection;
    *value = reinterpret_cast<coll_t *>(item->sqldata);
    // The pointer is already set when kCollectionUntyped is returned, so a caller may accept that
    // code and go on, as tsn_cl_stmnt does.
    return descriptionOf(*value) != nullptr ? 0 : errnum::kCollectionUntyped;
}

bool clientCollectionType(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return SQLT_ISCOLLORROW(type) || low == CTYPE_COLLECTION || low == CTYPE_ROW;
}

// The caller owns the malloc'ed copy; null means that memory ran out. A null argument is copied as
// the zeroed end record.
tsn_literal *heapRecords(const tsn_literal *from)
{
    static const tsn_literal kEnd{};
    const std::vector<tsn_literal> recs = copyRecords(from != nullptr ? from : &kEnd);
    auto *copy = static_cast<tsn_literal *>(std::malloc(recs.size() * sizeof(tsn_literal)));
    if (copy != nullptr)
        std::memcpy(copy, recs.data(), recs.size() * sizeof(tsn_literal));
    return copy;
}

int conv_desc2lit(sqcursor *record, int count, const sqlvar_struct *items)
{
    if (record->cl_literals == nullptr)
        return 0;
    // Taken before the first fill, because filling overwrites the placeholders in cl_literals.
    // Later executions find the positions in this template.
    if (record->cl_literal_template == nullptr) {
        record->cl_literal_template = heapRecords(static_cast<tsn_literal *>(record->cl_literals));
        if (record->cl_literal_template == nullptr)
            return errnum::kNoMemory;
    }
    const auto *templ = static_cast<const tsn_literal *>(record->cl_literal_template);
    auto *work = static_cast<tsn_literal *>(record->cl_literals);
    int used = 0;
    // With records constant, placeholder, placeholder, end and two items, work[1] gets items[0]
    // and work[2] gets items[1]. One item fails at the second placeholder, three fail at the check
    // after the loop.
    for (int i = 0; !Records::isEnd(templ[i]); ++i) {
        if (templ[i].lit_kind != TSN_LIT_PLACEHOLDER)
            continue;
        if (used >= count)
            return record->stmt_type == SQ_STMT_INSERT ? errnum::kValueCount : errnum::kPlaceholderCount;
        const sqlvar_struct &item = items[used++];
        const int low = item.sqltype & SQLT_TYPEMASK;
        // The record points at the program's variable without copying it, so the variable must
        // stay valid until the statement has run.
        work[i] = {item.sqldata, static_cast<int16_t>(low == CTYPE_ROW ? CTYPE_ROW : rtosqltype(low)),
                   static_cast<int16_t>(item.sqllen), 0, 0};
    }
    if (used != count)
        return record->stmt_type == SQ_STMT_INSERT ? errnum::kValueCount : errnum::kPlaceholderCount;
    return 0;
}

} // namespace clvar

extern "C" {

int tsn_cl_stmnt(int count, sqlvar_struct *items, void *literals, char *colnames, sqcursor *cursor, int stmt_type,
                 int listpos, sqlitcb *block)
{
    int first = 0;
    // An integer item in front of others is a count and is skipped. With four items and a leading
    // INTEGER, items[1] is the collection and 4 - 1 - 1 = 2 values follow.
    if (count > 1 && items != nullptr && isCountValue(items[0]))
        first = 1;
    if (items == nullptr || first >= count)
        return _iqseterr(errnum::kNotCollection);
    coll_t *value = nullptr;
    // A missing description is let through here; tsn_rc_updcur and tsn_rc_setall test for it
    // themselves.
    if (const int rc = collectionValue(&items[first], &value); rc != 0 && rc != errnum::kCollectionUntyped)
        return _iqseterr(rc);
    static const tsn_literal kEnd{};
    // setlitnull changes records, so it gets a copy; a null marked in this run must not remain in
    // a prepared statement's records.
    std::vector<tsn_literal> recs = copyRecords(literals != nullptr ? static_cast<tsn_literal *>(literals) : &kEnd);
    setlitnull(count - first - 1, items + first + 1, recs);
    return finish(statementOn(value, stmt_type, colnames, recs, cursor, listpos), block);
}

int tsn_cl_slct(sqlvar_struct *items, int outcount, sqlvar_struct *outitems, char *colnames, sqlitcb *block)
{
    coll_t *value = nullptr;
    if (const int rc = collectionValue(items, &value); rc != 0)
        return _iqseterr(rc);
    coll_cursor cursor{};
    if (const int rc = tsn_coll_open(value, &cursor); rc != 0)
        return _iqseterr(rc);
    char *data = nullptr;
    int len = 0;
    int rc = tsn_coll_next(value, &cursor, &data, &len);
    if (rc == 0)
        rc = tsn_rc_get(value, &cursor, data, len, colnames, outcount, outitems, 0, block);
    // A second read proves that the element was the only one: 0 means another exists, 100 is the
    // wanted end. The output items are already filled when kMoreThanOneRow is returned. A ROW is
    // exempt.
    if (rc == 0 && !isRowValue(value)) {
        char *second = nullptr;
        int secondLen = 0;
        const int more = tsn_coll_next(value, &cursor, &second, &secondLen);
        rc = more == 0 ? errnum::kMoreThanOneRow : more == 100 ? 0 : more;
    }
    // Every path after a successful open reaches this close, including a failed read or
    // conversion.
    tsn_coll_close(value, &cursor);
    return finish(rc, block);
}

int tsn_cl_execute(sqcursor *record, sqlda *in, const char *indesc, sqlda *out, const char *outdesc,
                   sqlitcb *block)
{
    if (record == nullptr || record->stmt_type == 0)
        return _iqseterr(errnum::kNotDeclared);
    // A named descriptor replaces the one passed in; if it is not found, the SQLCODE already in
    // the block is returned.
    if (indesc != nullptr && (in = _sqdescriptor(indesc, block)) == nullptr)
        return sq_code(block);
    // The first item is the collection itself, so at least one is needed even without
    // placeholders.
    if (in == nullptr || in->sqld < 1)
        return _iqseterr(errnum::kNoValues);
    if (record->stmt_type == SQ_STMT_SELECT) {
        if (outdesc != nullptr && (out = _sqdescriptor(outdesc, block)) == nullptr)
            return sq_code(block);
        return tsn_cl_slct(in->sqlvar, out != nullptr ? out->sqld : 0, out != nullptr ? out->sqlvar : nullptr,
                           record->cl_colnames, block);
    }
    if (const int rc = conv_desc2lit(record, in->sqld - 1, in->sqlvar + 1); rc != 0)
        return _iqseterr(rc);
    // The whole item list goes along again so that setlitnull can match the addresses just stored
    // and apply the indicators. With no cursor passed, statements on the current element end in an
    // error.
    return tsn_cl_stmnt(in->sqld, in->sqlvar, record->cl_literals, record->cl_colnames, nullptr, record->stmt_type,
                        record->cl_listpos, block);
}

} // extern "C"
