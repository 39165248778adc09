// The handlers of the reply items that carry a statement's results and the server's errors: describe
// and input describe, tuple, done, error, and the small items. Every length read from the stream is
// checked against what the item may hold before anything is allocated or copied.
#include <algorithm>
#include <cstring>
#include <string>

#include "errnums.h"
#include "int8.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/exchange.h"
#include "odbc/statement/exchange_internal.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"

namespace odbc::reply {
namespace {

constexpr int16_t kStmtSelect = 2, kStmtInsert = 6, kStmtCreateDatabase = 12, kStmtProcedure = 56;
constexpr int16_t kTypeDecimal = 5, kTypeFloat = 3, kTypeSmallFloat = 4;
constexpr int16_t kTypeLvarcharNone = 42, kTypeLastBuiltin = 18;
constexpr int kDistinctBit = 0x800;
constexpr int32_t kNoteEndOfData = 11008, kErrSerialization = 11037, kDetailNoTransaction = 11414;
constexpr int32_t kRowLengthStep = 128;
constexpr size_t kBufferStep = 1024;

bool longForm(const Context &cx)
{
    return cx.dbc->conn != nullptr && (cx.dbc->conn->capabilities[0] & 0x20) != 0;
}

// A string of the form 16-bit length, bytes, pad; at most limit bytes are kept.
std::string readText(const Context &cx, int32_t limit)
{
    int32_t n = static_cast<int32_t>(_igetunsigned(cx.pipe));
    if (streamLost(cx))
        return {};
    std::string text(static_cast<size_t>(n), '\0');
    _igetbuf(text.data(), n, cx.pipe);
    if ((n & 1) != 0)
        _igetpad(cx.pipe);
    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(limit)));
    return text;
}

// The application's form of a text of the database code set (UTF-8 for the diagnostics).
std::string textForApplication(const Context &cx, const std::string &bytes)
{
    if (cx.dbc->codesets == nullptr)
        return bytes;
    std::wstring wide;
    if (codeset::fromDatabase(*cx.dbc->codesets, bytes, wide) != 0)
        return bytes;
    return codeset::toUtf8(wide);
}

bool isExtended(int16_t typeWord)
{
    int low = typeWord & 0xFF;
    return (low > kTypeLastBuiltin && low != kTypeLvarcharNone) || (typeWord & kDistinctBit) != 0;
}

// A DECIMAL of floating scale that the connection wants described as a float.
void convertFloat(const Context &cx, ColumnDesc &column)
{
    column.converted = false;
    column.length_before = column.length;
    if (column.baseType() != kTypeDecimal || (column.length & 0xFF) != 0xFF)
        return;
    int precision = (column.length >> 8) & 0xFF;
    int16_t to = 0;
    if (cx.dbc->float_as_decimal != 0) {
        if (precision == 8)
            to = kTypeSmallFloat;
        else if (precision == 16)
            to = kTypeFloat;
    }
    if (to == 0 && cx.dbc->info.describe_decimal_float != 0)
        to = precision > 8 ? kTypeFloat : kTypeSmallFloat;
    if (to == 0)
        return;
    column.server_type = static_cast<int16_t>((column.server_type & ~0xFF) | to);
    column.length = to == kTypeFloat ? 8 : 4;
    column.converted = true;
}

// The fields after the type word of one described column or parameter.
void readTypeFields(const Context &cx, ColumnDesc &column)
{
    column.server_type = static_cast<int16_t>(column.type_word & 0xFF);
    if (!longForm(cx)) {
        column.length = static_cast<int16_t>(_igetint(cx.pipe));
        return;
    }
    column.ext_id = _igetlong(cx.pipe);
    column.ext_owner = readText(cx, 255);
    column.ext_name = readText(cx, 255);
    column.ext_word1 = static_cast<int16_t>(_igetint(cx.pipe));
    column.ext_word2 = static_cast<int16_t>(_igetint(cx.pipe));
    column.ext_long = _igetlong(cx.pipe);
    column.length = _igetlong(cx.pipe);
}

}  // namespace

int16_t describe(const Context &cx)
{
    ReplyState scratch;
    ReplyState &rs = cx.stmt != nullptr ? cx.stmt->exec.reply : scratch;
    rs.statement_type = static_cast<int16_t>(_igetint(cx.pipe));
    rs.statement_id = static_cast<int16_t>(_igetint(cx.pipe));
    _igetlong(cx.pipe);
    rs.row_size = static_cast<uint16_t>(_igetint(cx.pipe));
    int32_t count = static_cast<int16_t>(_igetint(cx.pipe));
    int32_t namesSize = static_cast<int32_t>(_igetunsigned(cx.pipe));
    if (streamLost(cx) || count < 0)
        return protocolFault(cx);
    rs.clearRows();
    rs.result_set = rs.statement_type == kStmtSelect || (rs.statement_type == kStmtProcedure && count > 0);
    if (cx.stmt != nullptr)
        cx.stmt->desc.attr.row_length = rs.result_set ? rs.row_size : 0;
    rs.single_column = rs.result_set && count == 1;
    rs.extended_types = false;
    // The count is the server's word: a column is added as it is read, so that a count the reply does not
    // hold costs no more than the bytes it does hold.
    std::vector<ColumnDesc> columns;
    std::vector<uint16_t> offsets;
    for (int32_t i = 0; i < count && !streamLost(cx); ++i) {
        ColumnDesc &column = columns.emplace_back();
        offsets.push_back(static_cast<uint16_t>(_igetunsigned(cx.pipe)));
        column.start = longForm(cx) ? _igetlong(cx.pipe) : static_cast<int16_t>(_igetint(cx.pipe));
        column.type_word = static_cast<int16_t>(_igetint(cx.pipe));
        readTypeFields(cx, column);
        if (isExtended(column.type_word))
            rs.extended_types = true;
        convertFloat(cx, column);
        if (column.start < 0 || column.length < 0)
            return protocolFault(cx);
    }
    if (streamLost(cx))
        return protocolFault(cx);
    rs.names.assign(static_cast<size_t>(namesSize) + 1, '\0');
    _igetbuf(rs.names.data(), namesSize, cx.pipe);
    if ((namesSize & 1) != 0)
        _igetpad(cx.pipe);
    if (streamLost(cx))
        return protocolFault(cx);
    for (size_t i = 0; i < columns.size(); ++i) {
        ColumnDesc &column = columns[i];
        size_t offset = offsets[i];
        // A name offset outside the block names nothing; the block is terminated past its end.
        const char *name = offset < static_cast<size_t>(namesSize) ? rs.names.data() + offset : "";
        size_t room = static_cast<size_t>(namesSize) - std::min(offset, static_cast<size_t>(namesSize));
        // Names travel in the database code set; descriptor records keep them in UTF-8.
        column.name = textForApplication(cx, std::string(name, strnlen(name, room)));
        // An expression column keeps the server's label ("(count(*))", "(sum)", "(expression)") as its
        // name, so that applications show a heading for it; it stays unnamed for the driver's generated
        // statements, which can name no such column.
        if (column.name.empty() || column.name[0] == '(')
            column.unnamed = true;
    }
    if (rs.statement_type == kStmtInsert)
        rs.insert_row = columns;
    else
        rs.insert_row.clear();
    if (rs.result_set)
        rs.columns = std::move(columns);
    else {
        rs.columns.clear();
        rs.params = std::move(columns);
    }
    return 0;
}

int16_t inputDescribe(const Context &cx)
{
    int32_t count = static_cast<int16_t>(_igetint(cx.pipe));
    if (streamLost(cx) || count < 0)
        return protocolFault(cx);
    std::vector<ColumnDesc> params;
    for (int32_t i = 0; i < count; ++i) {
        ColumnDesc &param = params.emplace_back();
        param.type_word = static_cast<int16_t>(_igetint(cx.pipe));
        readTypeFields(cx, param);
        convertFloat(cx, param);
        param.unnamed = true;
        if (streamLost(cx) || param.length < 0)
            return protocolFault(cx);
    }
    if (cx.stmt != nullptr)
        cx.stmt->exec.reply.params = std::move(params);
    return 0;
}

int16_t error(const Context &cx)
{
    int16_t code = static_cast<int16_t>(_igetint(cx.pipe));
    if (code == errnum::kIgnoredError) {
        _igetint(cx.pipe);
        _igetint(cx.pipe);
        int32_t n = static_cast<int32_t>(_igetunsigned(cx.pipe));
        _igoblchars(n, cx.pipe);
        return 0;
    }
    int16_t isam = static_cast<int16_t>(_igetint(cx.pipe));
    int16_t offset = static_cast<int16_t>(_igetint(cx.pipe));
    if (cx.stmt != nullptr)
        cx.stmt->exec.reply.error_offset = offset;
    std::string text;
    if (code != errnum::kNoTextError)
        text = textForApplication(cx, readText(cx, kMaxMessageText));
    if (streamLost(cx))
        return protocolFault(cx);
    int16_t rc;
    if (code == 0 || code == errnum::kRoutineError) {
        // The routine's SQLSTATE: five characters and their pad byte.
        std::string state(5, '\0');
        _igetbuf(state.data(), 5, cx.pipe);
        _igetpad(cx.pipe);
        std::string routine = readText(cx, kMaxMessageText);
        if (!routine.empty() && routine.back() == '\n')
            routine.pop_back();
        rc = recordServerError(cx.diag, code == 0 ? errnum::kRoutineError : code, text.c_str(), *cx.word);
        if (StatusRec *record = currentRecord(cx.diag); record != nullptr && state.size() == 5)
            std::memcpy(record->sqlstate, state.c_str(), 6);
    } else if (code == 100) {
        recordDriverError(cx.diag, kNoteEndOfData, *cx.word);
        rc = 0;
    } else if (code == errnum::kAlreadyInTransaction) {
        rc = recordDriverErrorEx(cx.diag, kErrGeneral, kDetailNoTransaction, *cx.word);
    } else if ((code == errnum::kRead || code == errnum::kInsert) && isam == errnum::kIsamDeadlock) {
        rc = recordDriverError(cx.diag, kErrSerialization, *cx.word);
    } else {
        rc = recordServerError(cx.diag, code, text.empty() ? nullptr : text.c_str(), *cx.word);
        if (StatusRec *record = currentRecord(cx.diag); record != nullptr) {
            record->isam_code = isam;
            // A row or table locked by another user: whatever the statement was doing (-244 reading,
            // -271 inserting, ...), the lock is what the application can act on, so its code names the class.
            if (isam == errnum::kIsamLocked)
                mapSqlState(cx.diag, record->sqlstate, isam);
        }
    }
    if (code == errnum::kInterrupted && cx.stmt != nullptr)
        cx.stmt->exec.reply.interrupted = true;
    return rc;
}

int16_t putError(const Context &cx)
{
    // The rows of the PUT inserted before the failing one: they count with the rows of the DONE replies,
    // from which the insert cursor's caller knows the failing row.
    int32_t inserted = _igetlong(cx.pipe);
    if (!streamLost(cx) && cx.stmt != nullptr && inserted > 0)
        cx.stmt->exec.reply.rows_affected += inserted;
    return error(cx);
}

int16_t tuple(const Context &cx)
{
    _igetint(cx.pipe);
    int32_t length = longForm(cx) ? _igetlong(cx.pipe) : static_cast<int32_t>(_igetunsigned(cx.pipe));
    if (streamLost(cx) || length < 0 || length > kMaxRowLength)
        return protocolFault(cx);
    ReplyState scratch;
    ReplyState &rs = cx.stmt != nullptr ? cx.stmt->exec.reply : scratch;
    if (rs.row_lengths.capacity() < static_cast<size_t>(rs.rows_in_buffer) + 1)
        rs.row_lengths.reserve(rs.row_lengths.capacity() + kRowLengthStep);
    size_t used = rs.rows.size();
    size_t wanted = used + static_cast<size_t>(length);
    if (rs.rows.capacity() < wanted)
        rs.rows.reserve((wanted + kBufferStep - 1) / kBufferStep * kBufferStep);
    rs.rows.resize(wanted);
    _igetbuf(rs.rows.data() + used, length, cx.pipe);
    if ((length & 1) != 0)
        _igetpad(cx.pipe);
    if (streamLost(cx))
        return protocolFault(cx);
    rs.row_lengths.resize(static_cast<size_t>(rs.rows_in_buffer));
    rs.row_lengths.push_back(length);
    ++rs.rows_in_buffer;
    rs.row_arrived = true;
    return 0;
}

int16_t done(const Context &cx)
{
    int32_t warnings = _igetint(cx.pipe) & 0xFF;
    int32_t rows = _igetlong(cx.pipe);
    int32_t first = _igetlong(cx.pipe);
    int32_t second = _igetlong(cx.pipe);
    if (streamLost(cx))
        return protocolFault(cx);
    if (cx.stmt == nullptr)
        return 0;
    ReplyState &rs = cx.stmt->exec.reply;
    if (rs.statement_type == kStmtCreateDatabase || rs.statement_type == 1) {
        cx.dbc->db_logged = (warnings & 0x1) != 0;
        cx.dbc->full_server = (warnings & 0x4) != 0;
        cx.dbc->db_ansi = (warnings & 0x2) != 0;
        cx.dbc->float_as_decimal = (warnings & 0x8) != 0;
    }
    rs.rows_affected += rows;
    cx.diag->diag.row_count = static_cast<int32_t>(rs.rows_affected);
    rs.counters[0] = first;
    rs.counters[1] = second;
    int32_t (&counters)[3] = cx.stmt->desc.attr.done_counters;
    counters[0] = rows;
    counters[1] = first;
    counters[2] = second;
    if (rs.row_arrived)
        rs.rows_done = true;
    return 0;
}

int16_t tupleId(const Context &cx)
{
    int32_t id = _igetlong(cx.pipe);
    if (cx.stmt != nullptr)
        cx.stmt->exec.reply.row_id = id;
    return 0;
}

int16_t blobSegment(const Context &cx)
{
    int32_t length = static_cast<int16_t>(_igetint(cx.pipe));
    if (streamLost(cx) || length < 0)
        return protocolFault(cx);
    ReplyState scratch;
    ReplyState &rs = cx.stmt != nullptr ? cx.stmt->exec.reply : scratch;
    size_t used = rs.blob.size();
    rs.blob.resize(used + static_cast<size_t>(length));
    _igetbuf(rs.blob.data() + used, length, cx.pipe);
    if ((length & 1) != 0)
        _igetpad(cx.pipe);
    if (streamLost(cx))
        return protocolFault(cx);
    if (length == 0) {
        rs.blob_done = true;
        if (rs.whole_blob_mode || rs.queued_blobs)
            *cx.stop = true;
    }
    return 0;
}

int16_t version(const Context &cx)
{
    std::string text = readText(cx, kMaxVersionText);
    if (streamLost(cx))
        return protocolFault(cx);
    cx.dbc->server_version_text = text;
    return 0;
}

int16_t cost(const Context &cx)
{
    int32_t estimate = _igetlong(cx.pipe);
    _igetlong(cx.pipe);
    cx.diag->diag.cursor_row_count = estimate;
    return 0;
}

int16_t xaError(const Context &cx)
{
    int16_t code = static_cast<int16_t>(_igetint(cx.pipe));
    cx.dbc->xa_error = code;
    return cx.dbc->xa_call != 0 ? code : 0;
}

int16_t serverInfo(const Context &cx)
{
    for (;;) {
        int16_t type = static_cast<int16_t>(_igetint(cx.pipe));
        if (streamLost(cx))
            return protocolFault(cx);
        if (type < 1)
            return 0;
        int32_t length = static_cast<int32_t>(_igetunsigned(cx.pipe));
        if (type == 2) {
            if (length < 4)
                return protocolFault(cx);
            _igetlong(cx.pipe);
            _igoblchars(length - 4, cx.pipe);
        } else {
            _igoblchars(length, cx.pipe);
        }
    }
}

int16_t insertDone(const Context &cx)
{
    tsn_int8_t value{};
    _igetint8(&value, cx.pipe);
    return 0;
}

int16_t largeObjectData(const Context &cx)
{
    int16_t sub = static_cast<int16_t>(_igetint(cx.pipe));
    if (sub == 2 || sub == 3) {
        int32_t status = _igetlong(cx.pipe);
        return status < 0 ? recordServerError(cx.diag, status, nullptr, *cx.word) : int16_t{0};
    }
    if (sub != 0 && sub != 1)
        return 0;
    int32_t total = _igetlong(cx.pipe);
    if (streamLost(cx))
        return protocolFault(cx);
    if (total < 0) {
        _igetint(cx.pipe);
        return recordServerError(cx.diag, errnum::kNegativeSegment, nullptr, *cx.word);
    }
    // The value is read whole into the statement's value buffer; the fetch code hands it out in pieces.
    ReplyState scratch;
    ReplyState &rs = cx.stmt != nullptr ? cx.stmt->exec.reply : scratch;
    rs.blob.clear();
    while (static_cast<int64_t>(rs.blob.size()) < total) {
        int32_t length = static_cast<int16_t>(_igetint(cx.pipe));
        if (streamLost(cx) || length < 0 || rs.blob.size() + static_cast<size_t>(length) > static_cast<size_t>(total))
            return protocolFault(cx);
        size_t used = rs.blob.size();
        rs.blob.resize(used + static_cast<size_t>(length));
        _igetbuf(rs.blob.data() + used, length, cx.pipe);
        if ((length & 1) != 0)
            _igetpad(cx.pipe);
        if (length == 0)
            break;
    }
    rs.blob_done = true;
    return streamLost(cx) ? protocolFault(cx) : int16_t{0};
}

int16_t transactionState(const Context &cx)
{
    _igetint(cx.pipe);
    _igetint(cx.pipe);
    _igetint(cx.pipe);
    return 0;
}

int16_t routine(const Context &cx)
{
    int32_t handle = _igetlong(cx.pipe);
    if (cx.stmt != nullptr)
        cx.stmt->exec.reply.routine_handle = handle;
    return 0;
}

int16_t fastPathResults(const Context &cx)
{
    int16_t count = static_cast<int16_t>(_igetint(cx.pipe));
    if (streamLost(cx))
        return protocolFault(cx);
    if (count == 0)
        return 0;
    // The driver calls no fast-path routine with output parameters, so values here cannot be placed.
    return protocolFault(cx);
}

}  // namespace odbc::reply
