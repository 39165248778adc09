// The statement engine's requests: prepare (with the description of the result and of the inputs),
// execute, open with the deferred open of OPTOFC, fetch, close and release, and the transaction words
// that auto commit needs around them.
#include "odbc/statement/statement.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>

#include <unistd.h>

#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/insert_cursor.h"
#include "odbc/parameters/param_sets.h"
#include "odbc/parameters/params.h"
#include "odbc/results/setpos.h"
#include "odbc/statement/describe_records.h"
#include "odbc/statement/literal_retry.h"
#include "odbc/statement/sqlparse.h"
#include "odbc/statement/stmt_table.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/requests.h"

namespace odbc {
namespace {

constexpr int16_t kStmtDatabase = 1, kStmtSelect = 2, kStmtUpdate = 4, kStmtDelete = 5;
constexpr int16_t kStmtCreateDatabase = 12, kStmtDropDatabase = 13, kStmtCloseDatabase = 31;
constexpr int16_t kStmtBeginWork = 34, kStmtCommitWork = 35, kStmtRollbackWork = 36, kStmtSetIsolation = 42;
constexpr int32_t kMaxText = 65535;
constexpr int32_t kStateAllocated = 1, kStatePrepared = 2, kStatePreparedRows = 3, kStateExecuted = 4,
                  kStateCursor = 5, kStateNeedData = 8, kStateCanPut = 10;
constexpr int32_t kNoteRowError = 11008;

currpipe *pipeOf(StmtBlock *stmt) { return connectionOf(stmt)->pipe; }

}  // namespace

void putId(StmtBlock *stmt)
{
    _iputint(SQLI_ID, pipeOf(stmt));
    _iputint(stmt->exec.reply.statement_id, pipeOf(stmt));
}

std::string serverCursorName(StmtBlock *stmt)
{
    if (!stmt->cursor_name.empty()) {
        std::string name;
        if (codeset::toDatabase(codeSetsOf(stmt), stmt->cursor_name, name) == 0)
            return name;
    }
    char generated[32];
    std::snprintf(generated, sizeof generated, "SQL_CUR%016" PRIxPTR, reinterpret_cast<uintptr_t>(stmt));
    return generated;
}

namespace {

bool connected(StmtBlock *stmt, int32_t &word)
{
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc != nullptr && dbc->pipe != nullptr && dbc->broken == 0)
        return true;
    recordDriverError(stmt, kErrNotConnected, word);
    return false;
}

// Statements that neither run inside a transaction nor open one: the database statements, the
// transaction statements themselves and SET ISOLATION. Auto commit neither begins nor commits around them.
bool outsideTransactions(int16_t kind)
{
    switch (kind) {
    case kStmtDatabase: case kStmtCreateDatabase: case kStmtDropDatabase: case kStmtCloseDatabase:
    case kStmtBeginWork: case kStmtCommitWork: case kStmtRollbackWork: case kStmtSetIsolation: return true;
    default: return false;
    }
}

// A transaction of the application's own (BEGIN WORK, COMMIT WORK, ROLLBACK WORK) keeps the driver's
// view of whether one is open; leaving a database ends its transaction.
void noteTransaction(DbcBlock *dbc, int16_t kind)
{
    if (kind == kStmtBeginWork)
        dbc->tx_open = 1;
    else if (kind == kStmtCommitWork || kind == kStmtRollbackWork || kind == kStmtDatabase ||
             kind == kStmtCreateDatabase || kind == kStmtCloseDatabase)
        dbc->tx_open = 0;
}


}  // namespace

// With auto commit off in a database with a log, the first statement opens the transaction that the
// application ends with SQLEndTran; the begin travels in the statement's own request. An ANSI database
// begins it by itself with the statement. While an XA branch runs on the connection the branch is the
// transaction: the driver neither begins nor commits work.
void autoBeginWork(StmtBlock *stmt)
{
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc->autocommit != SQL_AUTOCOMMIT_OFF || dbc->db_logged == 0 || dbc->tx_open != 0 ||
        dbc->xa_associated != 0 || outsideTransactions(stmt->exec.kind))
        return;
    if (dbc->db_ansi == 0)
        _iputint(SQLI_BEGINWORK, pipeOf(stmt));
    dbc->tx_open = 1;
}

namespace {

// With auto commit on in an ANSI database, where every statement opens a transaction, a statement that
// returns no rows is committed at once.
int16_t autoCommitWork(StmtBlock *stmt, int32_t &word)
{
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc->autocommit != SQL_AUTOCOMMIT_ON || dbc->db_ansi == 0 || dbc->xa_associated != 0 ||
        outsideTransactions(stmt->exec.kind))
        return 0;
    _iputint(SQLI_COMMIT, dbc->pipe);
    return sendRecv(stmt, dbc, nullptr, false, word);
}

int16_t releaseOnServer(StmtBlock *stmt, int32_t &word)
{
    ExecState &ex = stmt->exec;
    if (!ex.on_server)
        return 0;
    ex.on_server = false;
    ex.cursor_open = false;
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc == nullptr || dbc->pipe == nullptr || dbc->broken != 0)
        return 0;
    putId(stmt);
    _iputint(SQLI_RELEASE, dbc->pipe);
    return sendRecv(stmt, dbc, stmt, false, word);
}

// Waits for the data of parameter n of set (from 0): state 8, SQL_NEED_DATA.
int16_t awaitData(StmtBlock *stmt, int32_t set, int32_t n)
{
    stmt->exec.param_row = set + 1;
    stmt->exec.param_position = static_cast<int16_t>(n);
    stmt->state = kStateNeedData;
    return kNeedData;
}

namespace {

constexpr int16_t kFetchAbsolute = 6;  // SFETCH's kind for a row named by its number

// Writes the cursor's OPEN under its name. A cursor whose rows may be changed in place opens as a scroll
// cursor, so that a positioned change can put the server's cursor on any row of the rowset.
void putOpen(StmtBlock *stmt)
{
    DbcBlock *dbc = connectionOf(stmt);
    if (stmt->desc.attr.concurrency != SQL_CONCUR_READ_ONLY)
        _iputint(SQLI_SCROLL, dbc->pipe);
    putCursorName(dbc, serverCursorName(stmt));
    _iputint(SQLI_OPEN, dbc->pipe);
}

}  // namespace

int16_t openCursor(StmtBlock *stmt, int32_t &word)
{
    ExecState &ex = stmt->exec;
    DbcBlock *dbc = connectionOf(stmt);
    // A cursor's OPEN travels with its first FETCH when the connection defers opens (OPTOFC).
    if (dbc->info.optofc != 0 && !ex.deferral_disabled) {
        ex.deferred = kOpenDeferred;
        ex.cursor_open = true;
        stmt->state = kStateCursor;
        return 0;
    }
    putId(stmt);
    if (int16_t rc = putParameters(stmt, 0, word); rc < 0) {
        discardRequest(dbc);
        return rc;
    }
    autoBeginWork(stmt);
    putOpen(stmt);
    int16_t rc = sendRecv(stmt, dbc, stmt, false, word);
    releaseSetData(stmt);
    ex.executed = true;
    if (rc < 0) {
        stmt->state = kStatePreparedRows;
        return rc;
    }
    ex.cursor_open = true;
    ex.deferred = kOpenNow;
    stmt->state = kStateCursor;
    return rc;
}

// Runs the parameter sets from first on, each in its own request (param_sets.h), until the last or one
// whose data comes at execution. A failed set is recorded with its row and the others still run; the result is
// then success with information (01S01) when another set succeeded, else the failure: an execution
// none of whose sets went in has not succeeded.
int16_t runSets(StmtBlock *stmt, int32_t first, int32_t &word)
{
    ExecState &ex = stmt->exec;
    DbcBlock *dbc = connectionOf(stmt);
    int32_t sets = parameterSets(stmt);
    const bool insertCursor = usesInsertCursor(stmt);
    SetsWaiting waiting;
    if (insertCursor) {
        int16_t rc = putParameterSets(stmt, first, waiting, word);
        if (rc != 0 && waiting.set < 0 && ex.sets_result >= 0)
            ex.sets_result = rc;
    } else {
        runParameterSets(stmt, first, waiting, word);
    }
    if (waiting.set >= 0)
        return awaitData(stmt, waiting.set, waiting.param);
    ex.executed = true;
    ex.param_position = 0;
    ex.param_row = 0;
    ex.row_count = ex.reply.rows_affected;
    stmt->diag.row_count = static_cast<int32_t>(ex.row_count);
    int16_t result = ex.sets_result;
    if (result < 0 && (sets == 1 || (!insertCursor && ex.sets_succeeded == 0))) {
        stmt->state = kStatePrepared;
        return result;
    }
    noteTransaction(dbc, ex.kind);
    if (int16_t rc = autoCommitWork(stmt, word); rc < 0)
        return rc;
    stmt->state = kStateExecuted;
    // An insert cursor stops at the row that failed: the statement fails, the status array tells which
    // rows went in. Sets run one by one go on past a failed set.
    if (result < 0 && !insertCursor)
        return recordDriverError(stmt, kNoteRowError, word) < 0 ? result : int16_t{kSuccessInfo};
    return result;
}

}  // namespace

int16_t prepareStatement(StmtBlock *stmt, const char *text, int64_t length, int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    std::string_view source(text, length == SQL_NTS ? std::strlen(text) : static_cast<size_t>(length));
    ParsedStatement parsed;
    if (int32_t error = parseStatement(source, parsed, stmt->desc.attr.noscan == 0); error != 0)
        return recordDriverErrorEx(stmt, error, kDetailEscape, word);
    if (parsed.text.size() > static_cast<size_t>(kMaxText))
        return recordDriverError(stmt, kErrLength, word);
    if (int16_t rc = releaseOnServer(stmt, word); rc < 0)
        return rc;
    ExecState &ex = stmt->exec;
    if (ex.literals != nullptr && stmt->helper != nullptr) {
        // A new statement: the helper that ran the rewritten text of the last one goes with its literals.
        int32_t ignored = 0;
        freeStmt(stmt->helper, SQL_DROP, ignored);
    }
    ex = ExecState{};
    ex.text = std::move(parsed.text);
    ex.kind = parsed.kind;
    ex.markers = parsed.markers;
    ex.has_select = parsed.has_select;
    ex.database = std::move(parsed.database);
    ex.table = tableOfStatement(ex.text, ex.kind);
    ex.reply.file_paths = std::move(parsed.client_files);
    if (parsed.returns_value)
        ex.call_flags |= kCallReturnValue;

    DbcBlock *dbc = connectionOf(stmt);
    currpipe *pipe = dbc->pipe;
    _iputint(SQLI_PREPARE, pipe);
    _iputint(ex.markers, pipe);
    _iputlbuf(ex.text.data(), static_cast<int32_t>(ex.text.size()), pipe);
    _iputint(SQLI_NDESCRIBE, pipe);
    if (ex.markers > 0)
        _iputint(SQLI_CIDESC, pipe);
    int16_t rc = sendRecv(stmt, dbc, stmt, false, word);
    if (rc < 0) {
        stmt->state = kStateAllocated;
        return rc;
    }
    ex.on_server = ex.reply.statement_id >= 0;
    if (ex.reply.statement_type != 0)
        ex.kind = ex.reply.statement_type;
    if (ex.reply.result_set && ex.reply.single_column)
        ex.call_flags |= kCallOneColumn;
    if (int16_t filled = describeIntoRecords(stmt, word); filled < 0)
        return filled;
    ex.params_described = ex.markers > 0;
    // The IPD counts this statement's markers: records a previous statement left behind go.
    if (stmt->desc.ipd.count != ex.markers) {
        if (int16_t counted = forceRecordCount(stmt, &stmt->desc.ipd, ex.markers, word); counted < 0)
            return counted;
    }
    stmt->state = ex.reply.result_set ? kStatePreparedRows : kStatePrepared;
    return rc;
}

int16_t executeStatement(StmtBlock *stmt, int16_t entry, int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    ExecState &ex = stmt->exec;
    DbcBlock *dbc = connectionOf(stmt);
    if (ex.literals != nullptr && ex.literals->prepared_only)
        return executeRetried(stmt, entry, word);
    ex.entry = entry;
    ex.reply.rows_affected = 0;
    ex.row_count = -1;
    ex.row_count_valid = false;
    ex.reply.clearRows();
    stmt->diag.row_count = 0;
    if (ex.kind == kStmtDatabase && !ex.database.empty()) {
        // The connection names the database the statement opens, also when the open then fails.
        std::wstring name;
        if (dbc->codesets == nullptr || codeset::fromDatabase(*dbc->codesets, ex.database, name) != 0)
            name = codeset::fromBytes(ex.database);
        size_t n = std::min(name.size(), std::size(dbc->info.database) - 1);
        std::wmemcpy(dbc->info.database, name.data(), n);
        dbc->info.database[n] = L'\0';
    }

    ex.sets_result = 0;
    ex.sets_succeeded = 0;
    // A parameter whose data comes at execution stops the run until SQLParamData and SQLPutData give it.
    if (int32_t waiting = nextDataAtExec(stmt, 0, 0); waiting > 0)
        return awaitData(stmt, 0, waiting);
    if (ex.reply.result_set)
        return openCursor(stmt, word);
    return runSets(stmt, 0, word);
}

int16_t executeRow(StmtBlock *stmt, int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    ExecState &ex = stmt->exec;
    int32_t set = std::max(ex.param_row, 1) - 1;
    ex.param_position = 0;
    if (ex.reply.result_set)
        return openCursor(stmt, word);
    return runSets(stmt, set, word);
}

int16_t execDirect(StmtBlock *stmt, const char *text, int64_t length, int32_t &word)
{
    stmt->exec.direct = true;
    int16_t rc = prepareStatement(stmt, text, length, word);
    if (rc < 0) {
        retryLiterals(stmt, false, rc, word);
    } else {
        stmt->exec.prepared = false;
        int16_t run = executeStatement(stmt, kEntryExecDirect, word);
        // A server may refuse the literal only when the statement runs: the retry applies the same.
        if (run < 0)
            retryLiterals(stmt, false, run, word);
        rc = run != 0 ? run : rc;
    }
    stmt->exec.direct = false;
    stmt->exec.executed = true;
    return rc;
}

int16_t fetchRows(StmtBlock *stmt, int32_t rowsPerFetch, int32_t bufferSize, int64_t absoluteRow, int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    ExecState &ex = stmt->exec;
    DbcBlock *dbc = connectionOf(stmt);
    if (!ex.cursor_open)
        return recordDriverError(stmt, kErrCursorState, word);
    if (ex.reply.rows_done && ex.deferred != kOpenDeferred) {
        ex.reply.clearRows();
        ex.reply.rows_done = true;
        return kNoData;
    }
    ex.reply.clearRows();
    putId(stmt);
    if (ex.deferred == kOpenDeferred) {
        if (int16_t rc = putParameters(stmt, 0, word); rc < 0) {
            discardRequest(dbc);
            return rc;
        }
        autoBeginWork(stmt);
        putOpen(stmt);
        ex.deferred = kOpenSent;
    }
    const unsigned char *caps = dbc->conn->capabilities;
    const int32_t bytes = std::max(bufferSize, 1);
    putReturnTypes(stmt);
    if (absoluteRow > 0) {
        _iputint(SQLI_SFETCH, dbc->pipe);
        _iputint(kFetchAbsolute, dbc->pipe);
        _iputlong(static_cast<int32_t>(std::min<int64_t>(absoluteRow, INT32_MAX)), dbc->pipe);
    } else {
        _iputint(SQLI_FETCH, dbc->pipe);
    }
    if ((caps[2] & 0x20) != 0)
        _iputlong(bytes, dbc->pipe);
    else
        _iputint(std::min(bytes, 32767), dbc->pipe);
    // A fetch array of 0 lets the server fill the buffer.
    if (absoluteRow == 0 && (caps[1] & 0xC0) != 0)
        _iputint(rowsPerFetch > 1 ? std::min(rowsPerFetch, 32767) : 0, dbc->pipe);
    int16_t rc = sendRecv(stmt, dbc, stmt, false, word);
    if (rc < 0)
        return rc;
    if (ex.reply.rows_in_buffer == 0) {
        ex.reply.rows_done = true;
        return kNoData;
    }
    return rc;
}

int16_t fetchBlob(StmtBlock *stmt, const unsigned char *descriptor, std::vector<unsigned char> &out, int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    DbcBlock *dbc = connectionOf(stmt);
    ReplyState &rs = stmt->exec.reply;
    rs.blob.clear();
    rs.blob_done = false;
    putId(stmt);
    _iputint(SQLI_BLOBGET, dbc->pipe);
    _iputbuf(descriptor, kBlobDescriptorSize, dbc->pipe);
    int16_t rc = sendRecv(stmt, dbc, stmt, false, word);
    out.swap(rs.blob);
    rs.blob.clear();
    return rc;
}

int16_t fetchBlobs(StmtBlock *stmt, const std::vector<const unsigned char *> &descriptors, const BlobTaker &take,
                   int32_t &word)
{
    if (!connected(stmt, word))
        return -1;
    DbcBlock *dbc = connectionOf(stmt);
    ReplyState &rs = stmt->exec.reply;
    _iputint(SQLI_ARRAYBLOBS, dbc->pipe);
    _iputint(static_cast<int>(descriptors.size()), dbc->pipe);
    putId(stmt);
    for (const unsigned char *descriptor : descriptors) {
        _iputint(SQLI_BLOBGET, dbc->pipe);
        _iputbuf(descriptor, kBlobDescriptorSize, dbc->pipe);
    }
    requestUnderWay(dbc, stmt);
    _iputint(SQLI_EOT, dbc->pipe);
    int16_t first = flushBuffers(stmt, dbc, word);
    if (first != 0) {
        requestAnswered(dbc);
        return first;
    }
    // Each value's segments end with an empty one, which ends a read; the reply's EOT comes after the
    // last value, or early when the server stops at a value it refuses.
    rs.queued_blobs = true;
    bool ended = false;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        rs.blob.clear();
        rs.blob_done = false;
        if (!ended) {
            requestUnderWay(dbc, stmt);
            int16_t rc = readReplies(stmt, dbc, stmt, word);
            first = first == 0 ? rc : first;
            ended = !rs.blob_done;
        }
        take(i, ended ? nullptr : &rs.blob);
    }
    rs.queued_blobs = false;
    rs.blob.clear();
    if (!ended) {
        requestUnderWay(dbc, stmt);
        int16_t rc = readReplies(stmt, dbc, stmt, word);
        first = first == 0 ? rc : first;
    }
    first = unlessTimedOut(dbc, stmt, first);
    if (dbc->conn != nullptr)
        dbc->conn->callback_arg = nullptr;
    return first;
}

int16_t closeStatement(StmtBlock *stmt, int32_t &word)
{
    ExecState &ex = stmt->exec;
    int16_t rc = 0;
    if (ex.cursor_open && ex.deferred != kOpenDeferred) {
        DbcBlock *dbc = connectionOf(stmt);
        if (dbc != nullptr && dbc->pipe != nullptr && dbc->broken == 0) {
            putId(stmt);
            _iputint(SQLI_CLOSE, dbc->pipe);
            rc = sendRecv(stmt, dbc, stmt, false, word);
        }
    }
    ex.cursor_open = false;
    ex.deferred = kOpenNow;
    resetResults(stmt);
    ex.reply.clearRows();
    ex.reply.blob.clear();
    if (ex.reply.file_fd >= 0) {
        close(ex.reply.file_fd);
        ex.reply.file_fd = -1;
    }
    if (stmt->state >= kStateExecuted)
        stmt->state = ex.reply.result_set ? kStatePreparedRows : kStatePrepared;
    return rc;
}

void abandonSequence(StmtBlock *stmt)
{
    if (StmtBlock *helper = changeHelper(stmt); helper != nullptr) {
        abandonSequence(helper);
        int32_t ignored = 0;
        finishChange(stmt, kError, ignored);
        return;
    }
    releaseSetData(stmt);
    stmt->exec.param_position = 0;
    stmt->exec.param_row = 0;
    if (stmt->exec.entry == kEntryExecDirect)
        stmt->state = kStateAllocated;
    else
        stmt->state = stmt->exec.reply.result_set ? kStatePreparedRows : kStatePrepared;
}

int16_t forceCloseStatement(StmtBlock *stmt, int32_t &word)
{
    if (changeHelper(stmt) != nullptr || (stmt->state >= kStateNeedData && stmt->state <= kStateCanPut))
        abandonSequence(stmt);
    return stmt->state >= kStateExecuted ? closeStatement(stmt, word) : int16_t{0};
}

int16_t releaseStatement(StmtBlock *stmt, int32_t &word)
{
    int16_t rc = closeStatement(stmt, word);
    int16_t released = releaseOnServer(stmt, word);
    stmt->exec = ExecState{};
    if (stmt->state > kStateAllocated)
        stmt->state = kStateAllocated;
    return rc < 0 ? rc : released;
}

int16_t describeInputs(StmtBlock *stmt, int32_t &word)
{
    ExecState &ex = stmt->exec;
    if (ex.params_described || !ex.on_server)
        return 0;
    if (!connected(stmt, word))
        return -1;
    DbcBlock *dbc = connectionOf(stmt);
    putId(stmt);
    _iputint(SQLI_CIDESC, dbc->pipe);
    int16_t rc = sendRecv(stmt, dbc, stmt, false, word);
    if (rc < 0)
        return rc;
    ex.params_described = true;
    return describeIntoRecords(stmt, word);
}

bool isSearchedChange(const StmtBlock *stmt)
{
    return stmt->exec.kind == kStmtUpdate || stmt->exec.kind == kStmtDelete;
}

bool holdsSelect(const StmtBlock *stmt) { return stmt->exec.has_select || stmt->exec.kind == kStmtSelect; }

}  // namespace odbc
