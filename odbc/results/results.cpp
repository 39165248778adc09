// Rowsets: rows taken from the server's fetch buffer (forward only) or from the rows a static cursor has
// kept, converted into the columns the application bound (column-wise or row-wise, with the bind offset),
// with the row status array and the rows-fetched count; and SQLGetData's reading of the current row.
#include "odbc/results/results.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "odbc/catalog/catalog.h"
#include "odbc/descriptors/descriptor.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/statement.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/fetch.h"

namespace odbc {

namespace {

constexpr int32_t kErrRowError = 11008;
constexpr int32_t kErrRowPosition = 11089;
constexpr int16_t kNoDataResult = 100;
constexpr unsigned char kCapNetworkFloat = 0x10;  // capability byte 1: floats in network byte order

bool isBlob(int16_t type)
{
    return type == SQLT_BYTE || type == SQLT_TEXT;
}

}  // namespace

int16_t nextCursorRow(StmtBlock *stmt, std::vector<unsigned char> &out, int32_t &word)
{
    ResultState &r = stmt->result;
    ReplyState &rs = stmt->exec.reply;
    if (r.buffer_next >= rs.rows_in_buffer) {
        if (r.server_done)
            return kNoDataResult;
        const FetchShape shape = statementFetchShape(stmt, r.array_size);
        // A positioned change may have put the server's cursor back: the next rows are then named.
        const int64_t absolute = r.server_moved ? r.rows_read + 1 : 0;
        int16_t rc = fetchRows(stmt, shape.rows_per_fetch, shape.buffer_size, absolute, word);
        r.server_moved = false;
        // A positioned change reaches the row the server's cursor stands on: known when one row came.
        r.server_row = rc >= 0 && rs.rows_in_buffer == 1 ? r.rows_read + 1 : 0;
        r.buffer_next = 0;
        r.buffer_offset = 0;
        if (rc == kNoDataResult || (rc >= 0 && rs.rows_in_buffer == 0)) {
            r.server_done = true;
            return kNoDataResult;
        }
        if (rc < 0)
            return rc;
    }
    const auto index = static_cast<size_t>(r.buffer_next);
    const auto length = static_cast<size_t>(rs.row_lengths[index]);
    if (r.buffer_offset + length > rs.rows.size())
        return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
    out.assign(rs.rows.begin() + static_cast<std::ptrdiff_t>(r.buffer_offset),
               rs.rows.begin() + static_cast<std::ptrdiff_t>(r.buffer_offset + length));
    r.buffer_offset += length;
    ++r.buffer_next;
    return 0;
}

namespace {

// The next row of the result set: the server cursor's, or a catalog result's made from it.
int16_t nextServerRow(StmtBlock *stmt, std::vector<unsigned char> &out, int32_t &word)
{
    int16_t rc = stmt->exec.catalog != nullptr ? catalog::nextRow(stmt, out, word) : nextCursorRow(stmt, out, word);
    if (rc == 0)
        ++stmt->result.rows_read;
    return rc;
}

// A static cursor keeps rows up to row n (or all with n = 0): 0, or an error.
int16_t keepRows(StmtBlock *stmt, int64_t n, int32_t &word)
{
    ResultState &r = stmt->result;
    while (n == 0 || static_cast<int64_t>(r.kept.size()) < n) {
        std::vector<unsigned char> row;
        int16_t rc = nextServerRow(stmt, row, word);
        if (rc == kNoDataResult)
            return 0;
        if (rc < 0)
            return rc;
        r.kept.push_back(std::move(row));
    }
    return 0;
}

using Field = RowField;

// The type of a column's values in a row image: its own, or the one the fetch asked for in its place.
int16_t arrivingType(const DescRecord &rec) { return rec.fetch_type != 0 ? rec.fetch_type : rec.server_type; }

// The fields of a row image, walked in column order: most types take their stored size, VARCHAR its
// length byte's worth when the server sends it unpadded, the variable forms (LVARCHAR, BOOLEAN, the
// user-defined types) a flag byte, a 4-byte length and the bytes, BYTE and TEXT their 56-byte descriptor.
// False when a field reaches past the row.
// typeOf(c) gives column c's (type code, length word), false when there is no such column.
template <typename TypeOf>
bool walkFieldsBy(const StmtBlock *stmt, int32_t count, TypeOf typeOf, const std::vector<unsigned char> &row,
                  std::vector<Field> &fields)
{
    const DbcBlock *dbc = connectionOf(const_cast<StmtBlock *>(stmt));
    const bool unpadded = dbc != nullptr && dbc->conn != nullptr && dbc->conn->pad_varchar != 0;
    fields.clear();
    size_t at = 0;
    for (int32_t c = 1; c <= count; ++c) {
        int32_t typeWord = 0, lengthWord = 0;
        if (!typeOf(c, typeWord, lengthWord))
            return false;
        const int t = typeWord & 0xFF;
        const size_t left = row.size() - at;
        int64_t size = 0;
        if (t == SQLT_LVARCHAR || t == SQLT_BOOLEAN || t == SQLT_UDTVAR || t == SQLT_UDTFIXED) {
            if (left < 5)
                return false;
            int32_t n = ldlong(reinterpret_cast<const char *>(row.data() + at + 1));
            if (n < 0)
                return false;
            size = 5 + static_cast<int64_t>(n);
        } else if ((t == SQLT_VARCHAR || t == SQLT_NVARCHAR) && unpadded) {
            if (left < 1)
                return false;
            size = 1 + row[at];
        } else if (isBlob(static_cast<int16_t>(t))) {
            size = kBlobDescriptorSize;
        } else {
            size = gettupsize(t, lengthWord);
        }
        if (size < 0 || static_cast<uint64_t>(size) > left)
            return false;
        fields.push_back({at, static_cast<size_t>(size)});
        at += static_cast<size_t>(size);
    }
    return true;
}

bool walkFields(const StmtBlock *stmt, const std::vector<unsigned char> &row, std::vector<Field> &fields)
{
    DescBlock &ird = const_cast<StmtBlock *>(stmt)->desc.ird;
    auto typeOf = [&ird](int32_t c, int32_t &type, int32_t &length) {
        const DescRecord *rec = ird.record(c);
        if (rec == nullptr)
            return false;
        type = arrivingType(*rec);
        length = rec->encoded_length;
        return true;
    };
    return walkFieldsBy(stmt, ird.count, typeOf, row, fields);
}

// Reads column c of a row image into v (the bytes of a BYTE or TEXT value into blob): 0 or an error.
int16_t readColumn(StmtBlock *stmt, const std::vector<unsigned char> &row, const std::vector<Field> &fields,
                   int32_t c, ColumnValue &v, std::string &scratch, std::vector<unsigned char> &blob, bool fetchLarge,
                   int32_t &word)
{
    const DescRecord *ird = stmt->desc.ird.record(c);
    if (ird == nullptr || c < 1 || static_cast<size_t>(c) > fields.size())
        return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
    const Field &f = fields[static_cast<size_t>(c - 1)];
    const auto type = static_cast<int16_t>(arrivingType(*ird) & 0xFF);
    const DbcBlock *dbc = connectionOf(stmt);
    const bool networkFloats = dbc != nullptr && dbc->conn != nullptr && (dbc->conn->capabilities[1] & kCapNetworkFloat) != 0;
    if (!readField(row.data() + f.start, f.size, type, ird->encoded_length, networkFloats, v, scratch))
        return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
    if (isBlob(type) && !v.null) {
        if (fetchLarge) {
            if (int16_t rc = fetchBlob(stmt, row.data() + f.start, blob, word); rc < 0)
                return rc;
        }
        v.bytes = std::string_view(reinterpret_cast<const char *>(blob.data()), blob.size());
    }
    return 0;
}

template <typename T>
T *advance(T *p, SQLLEN bytes)
{
    return p == nullptr ? nullptr : reinterpret_cast<T *>(reinterpret_cast<char *>(p) + bytes);
}

// The bookmark of row i of the rowset: its number in the result set, as an INTEGER value, or for a
// binary target (SQL_C_VARBOOKMARK) its four bytes, kept in number.
ColumnValue bookmarkValue(const StmtBlock *stmt, size_t i, int16_t cType, int32_t &number)
{
    number = stmt->result.at.rowset_start + static_cast<int32_t>(i);
    ColumnValue v;
    if (cType == SQL_C_VARBOOKMARK) {
        v.type = SQLT_UDTFIXED;
        v.length_word = sizeof number;
        v.bytes = std::string_view(reinterpret_cast<const char *>(&number), sizeof number);
        return v;
    }
    v.type = SQLT_INTEGER;
    v.length_word = 4;
    v.value.v_type = SQLT_INTEGER;
    v.value.v_int = number;
    return v;
}

// Asks for the queued BYTE and TEXT values and converts them; their rows that failed are kept for the
// row status. 0, or the failure of a lost connection.
int16_t convertBlobQueue(StmtBlock *stmt, int32_t &word)
{
    ResultState &r = stmt->result;
    return convertQueuedBlobs(stmt, r.blob_queue, r.blob_failures, word);
}

// Converts row i of the rowset into every bound column (and the bookmark column when bookmarks are on):
// 0, 1 (a warning) or -1.
int16_t deliverRow(StmtBlock *stmt, size_t i, int32_t &word)
{
    DescBlock *ard = stmt->desc.ard_in_use;
    const std::vector<unsigned char> &row = stmt->result.rowset[i];
    const SQLLEN offset = ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0;
    const DbcBlock *dbc = connectionOf(stmt);
    const int32_t form = dbc != nullptr ? dbc->wide_form : kFormUcs2;
    ResultState &r = stmt->result;
    std::string &scratch = r.field_copy;
    std::vector<unsigned char> blob;
    // The current row's fields are walked where SQLGetData looks for them, which then walks it no more.
    const bool current = i + 1 == static_cast<size_t>(std::max(r.row_in_rowset, 1));
    std::vector<Field> &fields = current ? r.walked : r.delivered;
    if (current)
        r.walked_row = nullptr;
    if (!walkFields(stmt, row, fields))
        return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
    if (current)
        r.walked_row = row.data();
    int16_t worst = 0;
    if (const DescRecord *mark = ard->record(0);
        stmt->desc.attr.use_bookmarks != 0 && mark != nullptr && mark->data_ptr != nullptr) {
        CTarget t;
        t.c_type = mark->concise_type == SQL_C_DEFAULT ? SQL_C_BOOKMARK : mark->concise_type;
        const SQLLEN element = t.c_type == SQL_C_BOOKMARK ? static_cast<SQLLEN>(sizeof(BOOKMARK)) : mark->octet_length;
        const SQLLEN step = ard->bind_type == SQL_BIND_BY_COLUMN ? element : static_cast<SQLLEN>(ard->bind_type);
        const SQLLEN lengthStep =
            ard->bind_type == SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(sizeof(SQLLEN)) : static_cast<SQLLEN>(ard->bind_type);
        const auto n = static_cast<SQLLEN>(i);
        t.data = advance(static_cast<char *>(mark->data_ptr), offset + n * step);
        t.room = mark->octet_length;
        t.length = advance(mark->octet_length_ptr, offset + n * lengthStep);
        t.indicator = advance(mark->indicator_ptr, offset + n * lengthStep);
        int32_t number = 0;
        if (int16_t rc = convertToC(stmt, codeSetsOf(stmt), form, bookmarkValue(stmt, i, t.c_type, number), t, nullptr,
                                    word);
            rc < 0)
            return -1;
    }
    for (int32_t c = 1; c <= ard->count && c <= stmt->desc.ird.count; ++c) {
        DescRecord *rec = ard->record(c);
        if (rec == nullptr || (rec->data_ptr == nullptr && rec->indicator_ptr == nullptr && rec->octet_length_ptr == nullptr))
            continue;
        const DescRecord *ird = stmt->desc.ird.record(c);
        const auto type = static_cast<int16_t>(arrivingType(*ird) & 0xFF);
        int16_t ctype = rec->concise_type == SQL_C_DEFAULT ? defaultCType(type, ird->encoded_length) : rec->concise_type;
        SQLLEN element = cTypeSize(ctype);
        if (element == 0)
            element = rec->octet_length;
        const SQLLEN step = ard->bind_type == SQL_BIND_BY_COLUMN ? element : static_cast<SQLLEN>(ard->bind_type);
        const SQLLEN lengthStep =
            ard->bind_type == SQL_BIND_BY_COLUMN ? static_cast<SQLLEN>(sizeof(SQLLEN)) : static_cast<SQLLEN>(ard->bind_type);
        const auto n = static_cast<SQLLEN>(i);
        CTarget t;
        t.c_type = ctype;
        t.data = rec->data_ptr == nullptr ? nullptr : advance(static_cast<char *>(rec->data_ptr), offset + n * step);
        t.room = rec->octet_length;
        t.length = advance(rec->octet_length_ptr, offset + n * lengthStep);
        t.indicator = advance(rec->indicator_ptr, offset + n * lengthStep);
        t.precision = rec->precision;
        t.scale = rec->scale;
        ColumnValue v;
        const size_t first = stmt->diag.records.size();
        const bool queued = r.queue_blobs && isBlob(type);
        int16_t rc = readColumn(stmt, row, fields, c, v, scratch, blob, !queued, word);
        if (rc == 0 && queued && !v.null) {
            // The value's bytes are asked for with the other rows' values once the request's rows are
            // converted (convertQueuedBlobs).
            QueuedBlob entry;
            const RowField &f = fields[static_cast<size_t>(c - 1)];
            std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(f.start), kBlobDescriptorSize,
                        entry.descriptor.begin());
            entry.row = i;
            entry.column = c;
            entry.value = v;
            entry.target = t;
            r.blob_queue.push_back(entry);
            if (r.blob_queue.size() == kBlobQueueEntries && convertBlobQueue(stmt, word) < 0)
                return -1;
            continue;
        }
        if (rc == 0)
            rc = convertToC(stmt, codeSetsOf(stmt), form, v, t, nullptr, word);
        setRowColumnFrom(stmt, first, c, static_cast<int32_t>(i + 1));
        if (rc < 0)
            return -1;
        worst = std::max(worst, rc);
    }
    return worst;
}

}  // namespace

int16_t standOnRow(StmtBlock *stmt, int32_t row, int32_t &word)
{
    ResultState &r = stmt->result;
    const int64_t number = static_cast<int64_t>(r.at.rowset_start) + row - 1;
    if (r.server_row == number)
        return 0;
    ReplyState &rs = stmt->exec.reply;
    std::vector<unsigned char> rows = std::move(rs.rows);
    std::vector<int32_t> lengths = std::move(rs.row_lengths);
    const int32_t inBuffer = rs.rows_in_buffer, rowId = rs.row_id;
    const bool arrived = rs.row_arrived, done = rs.rows_done;
    rs.clearRows();
    const int16_t rc = fetchRows(stmt, 1, std::max(rs.row_size, 1), number, word);
    const bool onRow = rc >= 0 && rs.rows_in_buffer == 1;
    rs.rows = std::move(rows);
    rs.row_lengths = std::move(lengths);
    rs.rows_in_buffer = inBuffer;
    rs.row_id = rowId;
    rs.row_arrived = arrived;
    rs.rows_done = done;
    r.server_moved = true;
    r.server_row = onRow ? number : 0;
    if (rc < 0)
        return rc;
    return onRow ? int16_t{0} : recordDriverError(stmt, kErrRowPosition, word);
}

int16_t deliverRowAgain(StmtBlock *stmt, int32_t row, int32_t &word)
{
    if (row < 1 || static_cast<size_t>(row) > stmt->result.rowset.size())
        return recordDriverError(stmt, kErrCursorState, word);
    // A row converted again on its own reads its BYTE and TEXT values at once.
    ResultState &r = stmt->result;
    const bool queued = r.queue_blobs;
    r.queue_blobs = false;
    int16_t rc = deliverRow(stmt, static_cast<size_t>(row - 1), word);
    r.queue_blobs = queued;
    return rc;
}

bool readDescribedRow(const StmtBlock *stmt, const std::vector<unsigned char> &row, std::vector<ColumnValue> &values,
                      std::vector<std::string> &scratch)
{
    const std::vector<ColumnDesc> &columns = stmt->exec.reply.columns;
    auto typeOf = [&columns](int32_t c, int32_t &type, int32_t &length) {
        type = columns[static_cast<size_t>(c - 1)].server_type;
        length = columns[static_cast<size_t>(c - 1)].length;
        return true;
    };
    std::vector<Field> fields;
    if (!walkFieldsBy(stmt, static_cast<int32_t>(columns.size()), typeOf, row, fields))
        return false;
    const DbcBlock *dbc = connectionOf(const_cast<StmtBlock *>(stmt));
    const bool networkFloats = dbc != nullptr && dbc->conn != nullptr && (dbc->conn->capabilities[1] & kCapNetworkFloat) != 0;
    values.assign(columns.size(), ColumnValue{});
    scratch.assign(columns.size(), std::string());
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto type = static_cast<int16_t>(columns[c].server_type & 0xFF);
        if (!readField(row.data() + fields[c].start, fields[c].size, type, columns[c].length, networkFloats, values[c],
                       scratch[c]))
            return false;
    }
    return true;
}

namespace {

// An empty row image that keeps the room of a row the rowset held before.
std::vector<unsigned char> spareRow(ResultState &r)
{
    if (r.spare_rows.empty())
        return {};
    std::vector<unsigned char> row = std::move(r.spare_rows.back());
    r.spare_rows.pop_back();
    row.clear();
    return row;
}

}  // namespace

void resetResults(StmtBlock *stmt)
{
    stmt->result = ResultState{};
}

int16_t fetchRowset(StmtBlock *stmt, int16_t orientation, int64_t offset, bool extended, SQLULEN *rowsFetched,
                    int32_t &word)
{
    ResultState &r = stmt->result;
    const StmtAttributes &attr = stmt->desc.attr;
    FetchSettings settings;
    settings.scrollable = attr.cursor_type == SQL_CURSOR_STATIC;
    settings.rowset_size = std::max<int64_t>(extended ? attr.rowset_size
                                                      : static_cast<int64_t>(stmt->desc.ard_in_use->array_size), 1);
    settings.use_bookmarks = attr.use_bookmarks != 0;
    settings.bookmark = static_cast<const int32_t *>(attr.fetch_bookmark_ptr);
    FetchRowRoutine probe = [stmt](int32_t &w) -> int16_t {
        int16_t rc = keepRows(stmt, 0, w);
        stmt->result.at.row_reached = static_cast<int32_t>(stmt->result.kept.size());
        return rc;
    };
    if (rowsFetched != nullptr)
        *rowsFetched = 0;
    int16_t rc = setFetchSpec(stmt, r.at, settings, orientation, offset, probe, word);
    if (rc != 0)
        return rc;
    for (std::vector<unsigned char> &gone : r.rowset)
        r.spare_rows.push_back(std::move(gone));
    r.rowset.clear();
    r.deleted.clear();
    r.walked_row = nullptr;
    r.walked.clear();
    r.piece.restart(-1);
    r.blob.clear();
    r.blob_column = -1;
    r.row_in_rowset = 1;
    r.array_size = settings.rowset_size;
    r.queue_blobs = statementFetchShape(stmt, settings.rowset_size).rows_per_fetch > 1;
    r.blob_queue.clear();
    r.blob_failures.clear();
    const auto size = static_cast<size_t>(settings.rowset_size);
    SQLUSMALLINT *status = extended ? r.extended_status : stmt->desc.ird.array_status_ptr;
    int64_t start = 0;
    // Rows are converted as they come, request by request: the BYTE and TEXT values of a request's rows
    // are the server's to give until its next fetch.
    int16_t result = 0;
    size_t delivered = 0, failed = 0;
    auto deliverRows = [&]() -> int16_t {
        if (delivered == 0 && !r.rowset.empty()) {
            r.at.rowset_start = static_cast<int32_t>(start);
            r.at.current_row = static_cast<int32_t>(start);
            stmt->desc.attr.current_row = start;
            stmt->desc.attr.rowset_first_row = start;
            stmt->desc.attr.rowset_position = 1;
        }
        for (; delivered < r.rowset.size(); ++delivered) {
            const size_t i = delivered;
            const size_t first = stmt->diag.records.size();
            int16_t rc2 = deliverRow(stmt, i, word);
            if (rc2 < 0)
                ++failed;
            setRowColumnFrom(stmt, first, 0, static_cast<int32_t>(i + 1));
            if (status != nullptr)
                status[i] = rc2 < 0 ? SQL_ROW_ERROR : rc2 > 0 ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
            result = std::max(result, rc2);
        }
        return convertBlobQueue(stmt, word);
    };
    if (r.at.off_end == 0) {
        if (!settings.scrollable) {
            start = r.rows_read + 1;
            while (r.rowset.size() < size) {
                const bool nextRequest = r.buffer_next >= stmt->exec.reply.rows_in_buffer && !r.server_done;
                if (nextRequest && delivered < r.rowset.size()) {
                    if ((rc = deliverRows()) < 0)
                        return rc;
                }
                std::vector<unsigned char> row = spareRow(r);
                rc = nextServerRow(stmt, row, word);
                if (rc == kNoDataResult)
                    break;
                if (rc < 0)
                    return rc;
                r.rowset.push_back(std::move(row));
            }
        } else {
            if (r.at.direction == kDirLast) {
                if ((rc = keepRows(stmt, 0, word)) < 0)
                    return rc;
                r.at.last_row = static_cast<int32_t>(r.kept.size());
                start = std::max<int64_t>(static_cast<int64_t>(r.kept.size()) - settings.rowset_size + 1, 1);
            } else {
                start = r.at.position;
            }
            if ((rc = keepRows(stmt, start + settings.rowset_size - 1, word)) < 0)
                return rc;
            if (r.server_done)
                r.at.last_row = static_cast<int32_t>(r.kept.size());
            for (int64_t n = start; n < start + settings.rowset_size && n <= static_cast<int64_t>(r.kept.size()); ++n) {
                const std::vector<unsigned char> &kept = r.kept[static_cast<size_t>(n - 1)];
                std::vector<unsigned char> row = spareRow(r);
                row.assign(kept.begin(), kept.end());
                r.rowset.push_back(std::move(row));
            }
        }
    }
    const size_t rows = r.rowset.size();
    if (rows == 0) {
        r.at.off_end = 1;
        r.at.current_row = 0;
        r.at.rowset_rows = 0;
        if (!settings.scrollable)
            r.at.rowset_start = 0;
        if (status != nullptr) {
            for (size_t i = 0; i < size; ++i)
                status[i] = SQL_ROW_NOROW;
        }
        if (stmt->desc.ird.rows_processed_ptr != nullptr && !extended)
            *stmt->desc.ird.rows_processed_ptr = 0;
        return kNoDataResult;
    }
    r.at.rowset_rows = static_cast<int32_t>(rows);
    if ((rc = deliverRows()) < 0)
        return rc;
    // A value that could not be had leaves its row with the others converted, as a warning of the row.
    for (size_t i : r.blob_failures) {
        if (status != nullptr && status[i] != SQL_ROW_ERROR)
            status[i] = SQL_ROW_SUCCESS_WITH_INFO;
        result = std::max<int16_t>(result, 1);
    }
    r.blob_failures.clear();
    if (status != nullptr) {
        for (size_t i = rows; i < size; ++i)
            status[i] = SQL_ROW_NOROW;
    }
    if (rowsFetched != nullptr)
        *rowsFetched = rows;
    if (stmt->desc.ird.rows_processed_ptr != nullptr && !extended)
        *stmt->desc.ird.rows_processed_ptr = rows;
    if (failed == rows)
        return -1;
    if (failed > 0)
        return recordDriverError(stmt, kErrRowError, word) > 0 ? 1 : -1;
    return result;
}

int16_t getColumnData(StmtBlock *stmt, int32_t column, const CTarget &target, int32_t &word)
{
    ResultState &r = stmt->result;
    const size_t index = static_cast<size_t>(std::max(r.row_in_rowset, 1) - 1);
    if (index >= r.rowset.size())
        return recordDriverError(stmt, kErrCursorState, word);
    if (r.piece.column != column)
        r.piece.restart(column);
    std::string &scratch = r.field_copy;
    ColumnValue v;
    const bool fetchLarge = r.blob_column != column;
    if (fetchLarge)
        r.blob.clear();
    // An application reads a row's columns one after the other: the row is walked once for all of them.
    if (r.walked_row != r.rowset[index].data()) {
        r.walked_row = nullptr;
        if (!walkFields(stmt, r.rowset[index], r.walked))
            return recordDriverErrorEx(stmt, kErrLink, kDetailProtocol, word);
        r.walked_row = r.rowset[index].data();
    }
    const std::vector<Field> &fields = r.walked;
    if (int16_t rc = readColumn(stmt, r.rowset[index], fields, column, v, scratch, r.blob,
                                fetchLarge && !r.piece.started, word);
        rc < 0)
        return rc;
    r.blob_column = column;
    const DbcBlock *dbc = connectionOf(stmt);
    return convertToC(stmt, codeSetsOf(stmt), dbc != nullptr ? dbc->wide_form : kFormUcs2, v, target, &r.piece, word);
}

}  // namespace odbc

namespace odbc {

int16_t getBookmark(StmtBlock *stmt, const CTarget &target, int32_t &word)
{
    ResultState &r = stmt->result;
    const size_t index = static_cast<size_t>(std::max(r.row_in_rowset, 1) - 1);
    if (index >= r.rowset.size())
        return recordDriverError(stmt, kErrCursorState, word);
    CTarget t = target;
    if (t.c_type == SQL_C_DEFAULT)
        t.c_type = SQL_C_BOOKMARK;
    const DbcBlock *dbc = connectionOf(stmt);
    int32_t number = 0;
    return convertToC(stmt, codeSetsOf(stmt), dbc != nullptr ? dbc->wide_form : kFormUcs2,
                      bookmarkValue(stmt, index, t.c_type, number), t, nullptr, word);
}

}  // namespace odbc
