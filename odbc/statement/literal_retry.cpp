// The literal retry: the rewrite of one refused literal into a marker, and the attempts on a helper
// statement that bind the literals and the application's parameters to the markers of the rewritten
// text.
#include "odbc/statement/literal_retry.h"

#include <sqlext.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "odbc/handles/handles.h"
#include "odbc/parameters/params.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/statement.h"

namespace odbc {
namespace {

constexpr int16_t kKindUpdate = 4, kKindInsert = 6;
constexpr int16_t kTypeText = 12;
constexpr int32_t kRefused[] = {-617, -202, -280, -282};
constexpr int32_t kErrNotImplemented = 11092;

struct Literal {
    size_t open;      // index of the opening quote
    size_t close;     // index of the closing quote
    int32_t markers;  // markers before it
    size_t comma;     // the last comma or opening parenthesis before it (npos: none)
};

// The closed quoted texts of t, in order; markers and commas outside them counted.
std::vector<Literal> literalsOf(std::string_view t)
{
    std::vector<Literal> out;
    int32_t markers = 0;
    size_t comma = std::string_view::npos;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '?') {
            ++markers;
        } else if (c == ',' || c == '(') {
            comma = i;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < t.size() && !(t[j] == c && (j + 1 >= t.size() || t[j + 1] != c)))
                j += t[j] == c ? 2 : 1;
            if (j >= t.size())
                break;
            out.push_back({i, j, markers, comma});
            i = j;
        }
    }
    return out;
}

// The characters between a literal's quotes, a doubled quote given once.
std::string literalValue(std::string_view t, const Literal &lit)
{
    std::string out;
    const char quote = t[lit.open];
    for (size_t i = lit.open + 1; i < lit.close; ++i) {
        out += t[i];
        if (t[i] == quote)
            ++i;
    }
    return out;
}

}  // namespace

bool isRefusedLiteral(int32_t native)
{
    return std::find(std::begin(kRefused), std::end(kRefused), native) != std::end(kRefused);
}

bool rewriteLiteral(std::string_view t, int32_t offset, int32_t native, int16_t kind, bool newerServer,
                    LiteralRewrite &out)
{
    if (offset < 1 || static_cast<size_t>(offset) > t.size())
        return false;
    const size_t at = static_cast<size_t>(offset) - 1;
    const bool backward =
        native == -617 || (!newerServer && (t[at] == ',' || (at + 1 < t.size() && t[at + 1] == ')')));
    const std::vector<Literal> literals = literalsOf(t);
    const Literal *chosen = nullptr;
    for (const Literal &lit : literals) {
        if (backward ? lit.open < at : lit.open >= at) {
            chosen = &lit;
            if (!backward)
                break;
        }
    }
    if (chosen == nullptr)
        return false;
    out.literal = literalValue(t, *chosen);
    out.markers_before = chosen->markers;
    if (backward && kind == kKindInsert && chosen->comma != std::string_view::npos) {
        // The values up to the comma (or parenthesis) before the literal, the marker, and the rest from
        // the comma the server stopped at (or what follows the literal).
        const size_t rest = t[at] == ',' && at > chosen->close ? at : chosen->close + 1;
        out.text = std::string(t.substr(0, chosen->comma + 1)) + "?" + std::string(t.substr(rest));
    } else {
        out.text = std::string(t.substr(0, chosen->open)) + "?" + std::string(t.substr(chosen->close + 1));
    }
    return true;
}

namespace {

template <typename T>
T *moved(T *p, SQLLEN bytes)
{
    return p == nullptr ? nullptr : reinterpret_cast<T *>(reinterpret_cast<char *>(p) + bytes);
}

// Binds the literals and the application's parameters to the markers of the helper's text by the
// slots; the literals' SQL type is SQL_LONGVARCHAR where the server describes the marker as TEXT.
int16_t bindMarkers(StmtBlock *stmt, StmtBlock *helper, LiteralRetry &retry, bool withApplication)
{
    const DescBlock &apd = *stmt->desc.apd_in_use;
    const DescBlock &ipd = stmt->desc.ipd;
    const std::vector<ColumnDesc> &described = helper->exec.reply.params;
    const SQLULEN sets = static_cast<SQLULEN>(parameterSets(stmt));
    // The bind offset moves the application's buffers only: it is added to them here, so that the
    // literals' own buffers are not moved with them.
    const SQLLEN offset = apd.bind_offset_ptr != nullptr ? *apd.bind_offset_ptr : 0;
    if (sets > 1 && apd.bind_type != SQL_PARAM_BIND_BY_COLUMN) {
        int32_t word = 0;
        return recordDriverError(stmt, kErrNotImplemented, word);
    }
    // Each literal is a parameter array of the statement's parameter sets, all of one value.
    retry.buffers.assign(retry.literals.size(), {});
    retry.lengths.assign(retry.literals.size(), {});
    for (size_t j = 0; j < retry.literals.size(); ++j) {
        for (SQLULEN s = 0; s < sets; ++s)
            retry.buffers[j].append(retry.literals[j]).push_back('\0');
        retry.lengths[j].assign(sets, static_cast<SQLLEN>(retry.literals[j].size()));
    }
    for (size_t m = 0; m < retry.slots.size(); ++m) {
        const auto p = static_cast<SQLUSMALLINT>(m + 1);
        const int32_t slot = retry.slots[m];
        SQLRETURN rc = SQL_SUCCESS;
        if (slot >= 0) {
            const auto j = static_cast<size_t>(slot);
            const SQLLEN length = retry.lengths[j].front();
            const bool text = m < described.size() && described[m].baseType() == kTypeText;
            rc = bindParameterCall(helper, p, SQL_PARAM_INPUT, SQL_C_CHAR, text ? SQL_LONGVARCHAR : SQL_CHAR,
                                   static_cast<SQLULEN>(length), 0, retry.buffers[j].data(), length + 1,
                                   retry.lengths[j].data());
        } else if (withApplication) {
            const int32_t b = -1 - slot + 1;
            const DescRecord *a = const_cast<DescBlock &>(apd).record(b);
            const DescRecord *i = const_cast<DescBlock &>(ipd).record(b);
            if (a == nullptr || i == nullptr || b > apd.count || (a->data_ptr == nullptr && a->indicator_ptr == nullptr))
                continue;
            rc = bindParameterCall(helper, p, i->parameter_type, a->concise_type, i->concise_type,
                                   static_cast<SQLULEN>(i->length > 0 ? i->length : i->precision), i->scale,
                                   moved(static_cast<char *>(a->data_ptr), offset), a->octet_length,
                                   moved(a->indicator_ptr, offset));
        }
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return -1;
    }
    DescBlock &hapd = helper->desc.apd;
    hapd.array_size = sets;
    hapd.bind_offset_ptr = nullptr;
    hapd.array_status_ptr = apd.array_status_ptr;
    helper->desc.ipd.array_status_ptr = ipd.array_status_ptr;
    helper->desc.ipd.rows_processed_ptr = ipd.rows_processed_ptr;
    return 0;
}

// Runs the helper's execution and gives its outcome to the statement.
int16_t runHelper(StmtBlock *stmt, StmtBlock *helper, int16_t entry, int32_t &word)
{
    int32_t helperWord = 0;
    int16_t rc = executeStatement(helper, entry, helperWord);
    if (rc == kNeedData) {
        int32_t ignored = 0;
        closeStatement(helper, ignored);
        helper->state = 2;
        return recordDriverError(stmt, kErrNotImplemented, word);
    }
    word = helperWord != 0 ? helperWord : word;
    // The helper's done reply is the statement's: its row count and counters (an INSERT's rowid and
    // serial, attributes 1048 and 1049) are what the application asks the statement for.
    stmt->exec.row_count = helper->exec.row_count;
    stmt->diag.row_count = helper->diag.row_count;
    std::copy(std::begin(helper->exec.reply.counters), std::end(helper->exec.reply.counters),
              std::begin(stmt->exec.reply.counters));
    std::copy(std::begin(helper->desc.attr.done_counters), std::end(helper->desc.attr.done_counters),
              std::begin(stmt->desc.attr.done_counters));
    stmt->exec.executed = true;
    if (rc >= 0)
        stmt->state = 4;
    return rc;
}

void dropHelper(StmtBlock *stmt)
{
    if (stmt->helper == nullptr)
        return;
    int32_t ignored = 0;
    StmtBlock *helper = stmt->helper;
    freeStmt(helper, SQL_DROP, ignored);
    stmt->helper = nullptr;
}

}  // namespace

bool retryLiterals(StmtBlock *stmt, bool prepareOnly, int16_t &result, int32_t &word)
{
    const StatusRec *record = currentRecord(stmt);
    ExecState &ex = stmt->exec;
    if (record == nullptr || !isRefusedLiteral(record->native) || (ex.kind != kKindInsert && ex.kind != kKindUpdate))
        return false;
    const DescBlock &apd = *stmt->desc.apd_in_use;
    const int32_t sets = parameterSets(stmt);
    if (sets > 1 && apd.bind_type != SQL_PARAM_BIND_BY_COLUMN)
        return false;
    dropHelper(stmt);
    DbcBlock *dbc = connectionOf(stmt);
    auto retry = std::make_shared<LiteralRetry>();
    retry->prepared_only = prepareOnly;
    for (int32_t b = 0; b < ex.markers; ++b)
        retry->slots.push_back(-1 - b);
    std::string text = ex.text;
    int32_t native = record->native;
    int32_t offset = ex.reply.error_offset;
    const int16_t kind = ex.kind;
    StmtBlock *helper = nullptr;
    int16_t rc = -1;
    // Each attempt takes one literal out of the text, so the attempts end.
    for (;;) {
        LiteralRewrite rw;
        if (!rewriteLiteral(text, offset, native, kind, dbc->server_version >= 900, rw))
            break;
        const auto index = static_cast<int32_t>(retry->literals.size());
        retry->literals.push_back(std::move(rw.literal));
        retry->slots.insert(retry->slots.begin() + std::min<int32_t>(rw.markers_before, static_cast<int32_t>(retry->slots.size())),
                            index);
        int32_t helperWord = 0;
        if (allocStmt(dbc, &helper, helperWord) < 0) {
            helper = nullptr;
            break;
        }
        helper->caller = stmt;
        rc = prepareStatement(helper, rw.text.c_str(), static_cast<int64_t>(rw.text.size()), helperWord);
        if (rc >= 0 && bindMarkers(stmt, helper, *retry, !prepareOnly) < 0)
            rc = -1;
        if (rc >= 0 && !prepareOnly)
            rc = runHelper(stmt, helper, kEntryExecDirect, word);
        const StatusRec *failure = rc < 0 ? currentRecord(helper) : nullptr;
        if (failure != nullptr && isRefusedLiteral(failure->native) && helper->exec.reply.error_offset > 0) {
            native = failure->native;
            offset = helper->exec.reply.error_offset;
            text = std::move(rw.text);
            clearDiagnostics(stmt);
            addDiagRecords(stmt, helper);
            int32_t ignored = 0;
            freeStmt(helper, SQL_DROP, ignored);
            helper = nullptr;
            continue;
        }
        break;
    }
    if (helper == nullptr) {
        result = -1;
        return true;
    }
    clearDiagnostics(stmt);
    addDiagRecords(stmt, helper);
    result = rc;
    if (rc < 0) {
        int32_t ignored = 0;
        freeStmt(helper, SQL_DROP, ignored);
        return true;
    }
    stmt->helper = helper;
    helper->parent = stmt;
    ex.kind = helper->exec.kind;
    ex.literals = std::move(retry);
    if (prepareOnly)
        stmt->state = 2;
    return true;
}

int16_t executeRetried(StmtBlock *stmt, int16_t entry, int32_t &word)
{
    StmtBlock *helper = stmt->helper;
    if (helper == nullptr || stmt->exec.literals == nullptr)
        return recordDriverError(stmt, kErrSequence, word);
    if (int16_t rc = bindMarkers(stmt, helper, *stmt->exec.literals, true); rc < 0) {
        addDiagRecords(stmt, helper);
        return rc;
    }
    if (helper->state >= 4) {
        int32_t ignored = 0;
        closeStatement(helper, ignored);
    }
    clearDiagnostics(helper);
    int16_t rc = runHelper(stmt, helper, entry, word);
    addDiagRecords(stmt, helper);
    return rc;
}

}  // namespace odbc
