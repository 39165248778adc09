// The frame of the catalog functions: the catalog qualifier, running a built query as the statement's
// catalog result (its own column descriptions in the IRD), turning the server's rows into the result's
// rows, and the internal queries some functions run on helper statements.
#include <sqlext.h>

#include <algorithm>
#include <climits>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/handles/handles.h"
#include "odbc/results/results.h"
#include "odbc/statement/describe_records.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/statement.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqltypes.h"
#include "value.h"

namespace odbc::catalog {

namespace {

constexpr size_t kShortCatalogChars = 32;  // the current catalog's characters that most functions use

// A query value of a server row.
Value valueOf(const ColumnValue &v)
{
    if (v.null)
        return Value::none();
    // A value ends up as text or as a 64-bit number; a type not listed here becomes the text that
    // rvalstr makes of it.
    switch (v.type) {
    case SQLT_CHAR: case SQLT_NCHAR: {
        // Fixed-length text comes blank-padded (a union of literals pads each to the longest); the
        // result's columns are VARCHAR and carry the text without the padding.
        std::string_view text = v.bytes;
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return Value::of(std::string(text));
    }
    case SQLT_VARCHAR: case SQLT_NVARCHAR: case SQLT_LVARCHAR:
        return Value::of(std::string(v.bytes));
    case SQLT_SMALLINT: case SQLT_INTEGER: case SQLT_SERIAL: case SQLT_DATE:
        return Value::of(static_cast<int64_t>(v.value.v_int));
    default: {
        char text[64] = {};
        val_t copy = v.value;
        rvalstr(&copy, text, 0, 1);
        return Value::of(std::string(text));
    }
    }
}

// The row image of a result row: each column in the stored form of its described type.
void encodeRow(const DbcBlock *dbc, const std::vector<Column> &columns, const std::vector<Value> &row,
               std::vector<unsigned char> &out)
{
    // Go by the test and not by the name: a nonzero pad_varchar turns padding off, and without a
    // connection the text is padded.
    const bool unpadded = dbc != nullptr && dbc->conn != nullptr && dbc->conn->pad_varchar != 0;
    out.clear();
    // The bytes must agree with describedColumn: VARCHAR is a length byte and the text, CHAR one
    // byte, SMALLINT two and INTEGER four. A row shorter than the column list is filled up with
    // NULLs.
    for (size_t c = 0; c < columns.size(); ++c) {
        const Value &v = c < row.size() ? row[c] : Value::none();
        unsigned char bytes[4] = {};
        switch (columns[c].type) {
        case ColType::Varchar: {
            // One length byte can hold no more than 255; longer text is cut without a warning.
            const auto max = static_cast<size_t>(std::min(columns[c].length, 255));
            // NULL is a single zero byte of length 1, which tells it from empty text of length 0.
            // With max 4 and padding, "ab" is written as 2, a, b, 0, 0 and NULL as 1, 0, 0, 0, 0.
            std::string text = v.null ? std::string(1, '\0') : v.str();
            text.resize(std::min(text.size(), max));
            out.push_back(static_cast<unsigned char>(text.size()));
            out.insert(out.end(), text.begin(), text.end());
            if (!unpadded)
                out.insert(out.end(), max - text.size(), 0);
            break;
        }
        case ColType::Char: {
            std::string text = v.null ? std::string() : v.str();
            out.push_back(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
            break;
        }
        case ColType::Smallint:
            // The lowest value is kept for NULL, so real numbers are clamped to -32767..32767:
            // 40000 becomes 32767 and -32768 becomes -32767.
            stint(v.null ? INT16_MIN : static_cast<int>(std::clamp<int64_t>(v.number(), INT16_MIN + 1, INT16_MAX)), bytes);
            out.insert(out.end(), bytes, bytes + 2);
            break;
        case ColType::Integer:
            stlong(v.null ? INT32_MIN : static_cast<int32_t>(std::clamp<int64_t>(v.number(), INT32_MIN + 1, INT32_MAX)),
                   bytes);
            out.insert(out.end(), bytes, bytes + 4);
            break;
        }
    }
}

// The description of a result column as the server would give it.
ColumnDesc describedColumn(const Column &c)
{
    ColumnDesc d;
    d.name = c.name;
    d.server_type = static_cast<int16_t>(c.type);
    // 0x100 in the type word marks a column that does not allow NULL, the same bit that measuresOf
    // tests.
    d.type_word = static_cast<int16_t>(static_cast<int>(c.type) | (c.nullable ? 0 : 0x100));
    switch (c.type) {
    case ColType::Varchar: d.length = c.length; break;
    case ColType::Char: d.length = 1; break;
    case ColType::Smallint: d.length = 2; break;
    case ColType::Integer: d.length = 4; break;
    }
    return d;
}

// Appends the diagnostics of a helper statement to the statement.
void copyDiagnostics(StmtBlock *from, StmtBlock *to)
{
    for (const StatusRec &rec : from->diag.records) {
        // The index is taken before the record is added, so it is that record's own position: with
        // two records present, the next one gets index 2.
        to->diag.ranked.push_back(to->diag.records.size());
        to->diag.records.push_back(rec);
    }
}

}  // namespace

int16_t catalogKind(const StmtBlock *stmt)
{
    return stmt->exec.catalog != nullptr ? stmt->exec.catalog->kind : 0;
}

bool exactNames(const Call &call)
{
    return call.metadata_id && call.odbc3;
}

ArgKind kindOf(const Call &call, KindRule rule)
{
    switch (rule) {
    case kRuleIdOrPattern: return call.metadata_id ? kIdentifier : kPattern;
    case kRuleIdOrOrdinary: return call.metadata_id ? kIdentifier : kOrdinary;
    case kRuleValueList: return kValueList;
    case kRuleTablesCatalog: return !call.odbc3 ? kOrdinary : call.metadata_id ? kIdentifier : kPattern;
    }
    return kOrdinary;
}

// An empty string counts as no catalog whether its length is passed as 0 or as SQL_NTS;
// qualifierOf then falls back to the current catalog.
bool usableCatalog(const Arg &arg, const Copied &copied)
{
    return arg.given() && arg.length != 0 && !(arg.length == SQL_NTS && copied.empty());
}

// Leaves out either empty or as a name ending in a colon, ready to stand before an owner-qualified
// table; qualifierValue relies on that last character. When full_server is 0 the prefix is empty,
// even for a catalog that the caller passed.
int16_t qualifierOf(Call &call, const Copied &catalog, bool usable, bool wholeCurrent, std::string &out)
{
    out.clear();
    if (call.dbc->full_server == 0)
        return 0;
    if (usable) {
        if (!isDatabaseName(catalog.text))
            return recordDriverError(call.stmt, kErrLength, call.word);
        out = catalog.text + ":";
        return 0;
    }
    std::wstring current = call.dbc->info.database;
    if (!wholeCurrent && current.size() > kShortCatalogChars)
        current.resize(kShortCatalogChars);
    if (current.empty())
        return 0;
    std::string name;
    if (int32_t rc = codeset::toDatabase(codeSetsOf(call.dbc), current, name); rc != 0)
        return recordDriverError(call.dbc, rc, call.word);
    // The current catalog was checked when it was set; a name that is none stands for no prefix.
    if (isDatabaseName(name))
        out = name + ":";
    return 0;
}

int16_t beginResult(Call &call, Kind kind, bool wholeCurrent, Result &result)
{
    result.kind = kind;
    result.odbc3 = call.odbc3;
    return qualifierOf(call, call.copied[0], usableCatalog(call.args[0], call.copied[0]), wholeCurrent,
                       result.qualifier);
}

// The text starts with the word and, so it can follow only an existing condition. For t.owner,
// exact and joe it gives: and t.owner = 'joe'.
std::string comparison(const char *column, bool exact, const std::string &value)
{
    return std::string(" and ") + column + (exact ? " = '" : " like '") + literal(value) + "' ";
}

// The order matters: prepare the query, replace the column descriptions with the result's own,
// attach the result, then execute. A failed execution detaches it, so catalogKind gives 0 again.
// The result is moved into the statement and must not be used here after that.
int16_t runCatalogQuery(Call &call, Result result, const std::string &query)
{
    StmtBlock *stmt = call.stmt;
    if (int16_t rc = checkPrepare(stmt, true, SQL_NTS, call.word); rc != 0)
        return rc;
    int16_t rc = prepareStatement(stmt, query.c_str(), static_cast<int64_t>(query.size()), call.word);
    if (rc < 0)
        return rc;
    stmt->exec.prepared = true;
    stmt->exec.executed = true;
    const auto columns = static_cast<int32_t>(result.columns.size());
    if (int16_t r = assertDescRecords(stmt, &stmt->desc.ird, columns, call.word); r < 0)
        return r;
    if (int16_t r = forceRecordCount(stmt, &stmt->desc.ird, columns, call.word); r < 0)
        return r;
    for (int32_t n = 1; n <= columns; ++n) {
        if (int16_t r = describeResultColumn(stmt, n, describedColumn(result.columns[static_cast<size_t>(n - 1)]),
                                             call.word);
            r < 0)
            return r;
    }
    stmt->exec.catalog = std::make_shared<Result>(std::move(result));
    int16_t opened = executeStatement(stmt, kEntryExecute, call.word);
    if (opened < 0) {
        stmt->exec.catalog.reset();
        return opened;
    }
    // Neither code is negative here, so taking the larger one keeps a warning from either step.
    return std::max(rc, opened);
}

// Runs the query on a helper statement, which is dropped on every path once it exists. Returns 0
// or a negative code: success with a warning becomes 0, and after a failure rows may still hold
// those already read.
int16_t queryRows(StmtBlock *stmt, int32_t &callWord, const std::string &query, size_t maxRows,
                  std::vector<std::vector<Value>> &rows, OnFailure onFailure)
{
    rows.clear();
    StmtBlock *helper = nullptr;
    int32_t word = 0;
    // There is no helper yet to hold a diagnostic, so this failure is recorded on the caller's
    // statement whatever onFailure says.
    if (int16_t rc = allocStmt(connectionOf(stmt), &helper, word); rc < 0)
        return recordDriverError(stmt, kErrNoMemory, callWord);
    helper->caller = stmt;
    int16_t rc = execDirect(helper, query.c_str(), static_cast<int64_t>(query.size()), word);
    std::vector<unsigned char> raw;
    std::vector<ColumnValue> values;
    std::vector<std::string> scratch;
    while (rc >= 0 && rows.size() < maxRows) {
        int16_t next = nextCursorRow(helper, raw, word);
        if (next == kNoData)
            break;
        if (next < 0) {
            rc = next;
            break;
        }
        if (!readDescribedRow(helper, raw, values, scratch)) {
            // This is recorded on the helper, so that onFailure decides about it as it does about
            // a failed fetch.
            rc = recordDriverErrorEx(helper, kErrLink, kDetailProtocol, word);
            break;
        }
        std::vector<Value> row;
        for (const ColumnValue &v : values)
            row.push_back(valueOf(v));
        rows.push_back(std::move(row));
    }
    // The copy must come before freeStmt, while the helper's records still exist.
    if (rc < 0 && onFailure == OnFailure::Report)
        copyDiagnostics(helper, stmt);
    freeStmt(helper, SQL_DROP, word);
    return rc < 0 ? rc : int16_t{0};
}

std::vector<Value> hookedRow(const Result &result, const std::vector<Value> &row)
{
    std::vector<Value> out;
    out.reserve(result.columns.size());
    for (size_t c = 0; c < result.columns.size(); ++c) {
        const Hook hook = result.columns[c].hook;
        // A hook receives the whole query row as well as its position, so it can compute its value
        // from other items.
        out.push_back(hook != nullptr ? hook(result, row, c) : c < row.size() ? row[c] : Value::none());
    }
    return out;
}

// Needs a catalog result attached to the statement. Rows are handed out from waiting; when it is
// used up, one server row is read and turned into result rows, and the loop goes round again. A
// server row that adds none is thus passed over without ending the result.
int16_t nextRow(StmtBlock *stmt, std::vector<unsigned char> &out, int32_t &word)
{
    Result &result = *stmt->exec.catalog;
    for (;;) {
        if (result.next_waiting < result.waiting.size()) {
            encodeRow(connectionOf(stmt), result.columns, result.waiting[result.next_waiting++], out);
            return 0;
        }
        // The index must go back to 0 together with the clearing, or rows added next would be
        // skipped.
        result.waiting.clear();
        result.next_waiting = 0;
        std::vector<unsigned char> raw;
        if (int16_t rc = nextCursorRow(stmt, raw, word); rc != 0)
            return rc;
        std::vector<ColumnValue> values;
        std::vector<std::string> scratch;
        if (!readDescribedRow(stmt, raw, values, scratch))
            return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
        std::vector<Value> row;
        for (const ColumnValue &v : values)
            row.push_back(valueOf(v));
        if (result.kind == kProcedureColumns) {
            if (int16_t rc = procedureColumnRows(stmt, result, row, word); rc < 0)
                return rc;
        } else {
            result.waiting.push_back(hookedRow(result, row));
        }
    }
}

}  // namespace odbc::catalog
