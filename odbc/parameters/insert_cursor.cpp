// Parameter arrays of an INSERT through an insert cursor (see insert_cursor.h): the sets become rows in
// the stored forms of the described columns, gathered in the insert row buffer and sent with PUT.
#include "odbc/parameters/insert_cursor.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "datetime.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/params.h"
#include "odbc/statement/statement.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/requests.h"
#include "value.h"

namespace odbc {
namespace {

constexpr int16_t kStmtInsert = 6;
constexpr int32_t kRowBuffer = 32767;       // the insert row buffer, unless the fetch buffer is larger
constexpr int32_t kMaxShortCount = 32767;   // rows of one PUT when its count travels in 16 bits
constexpr int32_t kBlobDescriptorBytes = 56;
constexpr int32_t kLongFormHeader = 5;      // flag byte and 32-bit length of LVARCHAR and BOOLEAN forms
constexpr int32_t kErrValue = 11060;

bool variableField(int16_t type) { return type == SQLT_LVARCHAR || type == SQLT_BOOLEAN; }
bool blobField(int16_t type) { return type == SQLT_BYTE || type == SQLT_TEXT; }

// The type and length word the server described (a DECIMAL that the driver reports as a float keeps
// its stored form).
int16_t storedType(const ColumnDesc &column) { return static_cast<int16_t>(column.type_word & SQLT_TYPEMASK); }
int32_t storedLength(const ColumnDesc &column) { return column.converted ? column.length_before : column.length; }

bool writable(const ColumnDesc &column)
{
    const int16_t type = storedType(column);
    return variableField(type) || fixedFieldSize(type, storedLength(column)) > 0;
}

// A date as ODBC writes it, "yyyy-mm-dd" (a time after it is left out, as a DATE column keeps none).
bool isoDate(const std::string &text, int32_t &date)
{
    int year = 0, month = 0, day = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10)
        return false;
    if (text.size() > 10 && text[10] != ' ')
        return false;
    int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    return rmdyjul(mdy, &date) == 0;
}

// A date, time or timestamp in ODBC's forms ("yyyy-mm-dd", "hh:mm:ss", both with a blank between and a
// fraction after), as a DATETIME of the fields it has: the column's conversion then extends it, where
// the text itself would have to hold every field of the column.
bool odbcDateTime(const std::string &text, val_t &value)
{
    const bool date = text.size() >= 10 && text[4] == '-' && text[7] == '-';
    const size_t at = date ? 11 : 0;
    const bool time = text.size() >= at + 8 && text[at + 2] == ':' && text[at + 5] == ':';
    if (!date && !time)
        return false;
    const bool fraction = time && text.size() > at + 9 && text[at + 8] == '.';
    std::string fields = text;
    if (fraction && fields.size() > at + 9 + 5)
        fields.resize(at + 9 + 5);  // the five digits a fraction holds
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(date ? TU_YEAR : TU_HOUR, !time ? TU_DAY : fraction ? TU_F5 : TU_SECOND));
    if (dtcvasc(fields.c_str(), &dt) != 0)
        return false;
    value.v_type = SQLT_DATETIME;
    value.v_prec = dt.dt_qual;
    value.v_dec = dt.dt_dec;
    return true;
}

// The value record of a parameter's text for a column of type: text, except a date in ODBC's form (the
// text form of a DATE follows DBDATE), a timestamp in ODBC's form and a BOOLEAN given as ODBC's bit.
val_t valueOfText(int16_t type, bool null, const std::string &text, std::string &scratch)
{
    val_t value{};
    value.v_type = SQLT_CHAR;
    value.v_ind = null ? -1 : 0;
    if (null)
        return value;
    if (type == SQLT_DATE) {
        int32_t date = 0;
        if (isoDate(text, date)) {
            value.v_type = SQLT_DATE;
            value.v_int = date;
            return value;
        }
    }
    if (type == SQLT_DATETIME && odbcDateTime(text, value))
        return value;
    scratch = text;
    if (type == SQLT_BOOLEAN && (text == "1" || text == "0"))
        scratch.assign(1, text == "1" ? 't' : 'f');
    value.v_data = scratch.data();
    value.v_len = static_cast<int32_t>(scratch.size());
    return value;
}

// A parameter's number, as the DECIMAL or FLOAT value that the BIND item would carry: its text would be
// read in the client's numeric conventions, which need not be those it was written in.
val_t numberValue(const PlainNumber &number)
{
    val_t value{};
    if (number.form == PlainNumber::Form::Float) {
        value.v_type = SQLT_FLOAT;
        value.v_double = number.real;
        return value;
    }
    value.v_type = SQLT_DECIMAL;
    value.v_prec = static_cast<int16_t>(dec2prec(&number.decimal));
    value.v_dec = number.decimal;
    return value;
}

// One batch of the insert row buffer: the rows of the sets in it, the BYTE and TEXT data of each row,
// and the sets in order (ignored sets among them, which put no row).
class Batch {
public:
    Batch(StmtBlock *stmt, bool variable) : stmt_(stmt), variable_(variable)
    {
        DbcBlock *dbc = connectionOf(stmt);
        const unsigned char *caps = dbc->conn->capabilities;
        longLengths_ = (caps[0] & 0x08) != 0;
        longCounts_ = (caps[2] & 0x20) != 0;
        limit_ = std::max<int64_t>(kRowBuffer, stmt->desc.attr.fetch_buffer_size);
    }

    // Whether a row of bytes (and its BYTE and TEXT data) still fits; a batch takes at least one row.
    bool fits(int64_t bytes) const
    {
        if (rows_.empty())
            return true;
        const int32_t maxRows = longCounts_ ? INT32_MAX : kMaxShortCount;
        return static_cast<int32_t>(rows_.size()) < maxRows && used_ + bytes <= limit_;
    }

    void add(int32_t set, std::string row, std::vector<std::string> blobs)
    {
        for (const std::string &blob : blobs)
            used_ += static_cast<int64_t>(blob.size());
        used_ += static_cast<int64_t>(row.size());
        rows_.push_back(Row{set, std::move(row), std::move(blobs)});
        sets_.push_back(set);
    }

    void ignore(int32_t set) { sets_.push_back(-set - 1); }

    // Sends the rows with PUT in a request of their own (the cursor opened and closed around them) and
    // marks their sets. 0, or the failure: the set of the row the server refused is marked failed (its
    // row number on the record), the sets after it unused up to the end of the array.
    int16_t send(int32_t &word)
    {
        const int16_t rc = rows_.empty() ? 0 : putRows(word);
        const int64_t inserted = stmt_->exec.reply.rows_affected - before_;
        int64_t row = 0;
        int32_t stop = -1;
        for (int32_t entry : sets_) {
            const int32_t set = entry < 0 ? -entry - 1 : entry;
            if (stop >= 0) {
                noteParameterSet(stmt_, set, kNoData);
                continue;
            }
            if (entry < 0) {
                noteParameterSet(stmt_, set, kNoData);
                continue;
            }
            if (rc < 0 && row >= inserted) {
                stop = set;
                noteParameterSet(stmt_, set, kError);
                setRowColumn(stmt_, SQL_COLUMN_NUMBER_UNKNOWN, set + 1);
                continue;
            }
            noteParameterSet(stmt_, set, 0);
            ++row;
        }
        if (rc < 0)
            stopAt(stop >= 0 ? stop : lastSet());
        rows_.clear();
        sets_.clear();
        used_ = 0;
        before_ = stmt_->exec.reply.rows_affected;
        return rc;
    }

    // The sets after set are not used; the rows-processed count stays at set.
    void stopAt(int32_t set)
    {
        DescBlock &ipd = stmt_->desc.ipd;
        const int32_t sets = parameterSets(stmt_);
        if (ipd.array_status_ptr != nullptr)
            for (int32_t s = set + 1; s < sets; ++s)
                ipd.array_status_ptr[s] = SQL_PARAM_UNUSED;
        if (ipd.rows_processed_ptr != nullptr && set >= 0)
            *ipd.rows_processed_ptr = static_cast<SQLULEN>(set) + 1;
    }

    void start() { before_ = stmt_->exec.reply.rows_affected; }

private:
    struct Row {
        int32_t set;
        std::string bytes;
        std::vector<std::string> blobs;
    };

    int32_t lastSet() const { return sets_.empty() ? -1 : (sets_.back() < 0 ? -sets_.back() - 1 : sets_.back()); }

    void putHeader(currpipe *pipe, int32_t length, int32_t count) const
    {
        _iputint(SQLI_PUT, pipe);
        if (longLengths_)
            _iputlong(length, pipe);
        else
            _iputint(length, pipe);
        if (longCounts_)
            _iputlong(count, pipe);
        else
            _iputint(count, pipe);
    }

    int16_t putRows(int32_t &word)
    {
        DbcBlock *dbc = connectionOf(stmt_);
        currpipe *pipe = dbc->pipe;
        putId(stmt_);
        autoBeginWork(stmt_);
        putCursorName(dbc, serverCursorName(stmt_));
        _iputint(SQLI_OPEN, pipe);
        if (variable_) {
            // Rows of different lengths: one PUT each, its data right after it.
            for (const Row &row : rows_) {
                putHeader(pipe, static_cast<int32_t>(row.bytes.size()), 1);
                _iputpbuf(row.bytes.data(), static_cast<int32_t>(row.bytes.size()), pipe);
                for (const std::string &blob : row.blobs)
                    putSegments(pipe, blob);
            }
        } else {
            const int32_t length = static_cast<int32_t>(rows_.front().bytes.size());
            putHeader(pipe, length, static_cast<int32_t>(rows_.size()));
            for (const Row &row : rows_)
                _iputpbuf(row.bytes.data(), length, pipe);
            for (const Row &row : rows_)
                for (const std::string &blob : row.blobs)
                    putSegments(pipe, blob);
        }
        _iputint(SQLI_CLOSE, pipe);
        return sendRecv(stmt_, dbc, stmt_, false, word);
    }

    StmtBlock *stmt_;
    bool variable_;
    bool longLengths_ = false;
    bool longCounts_ = false;
    int64_t limit_ = kRowBuffer;
    int64_t used_ = 0;
    int64_t before_ = 0;
    std::vector<Row> rows_;
    std::vector<int32_t> sets_;  // set numbers; an ignored set s as -s - 1
};

// The row of set: each parameter's value in its field. 0, or the error number with the parameter.
int32_t rowOfSet(StmtBlock *stmt, int32_t set, std::string &row, std::vector<std::string> &blobs, int32_t &param)
{
    const std::vector<ColumnDesc> &fields = stmt->exec.reply.insert_row;
    for (size_t i = 0; i < fields.size(); ++i) {
        param = static_cast<int32_t>(i) + 1;
        ParamValue value;
        if (int32_t error = parameterValue(stmt, param, set, value); error != 0)
            return error;
        if (int32_t error = appendField(fields[i], value.null, value.bytes, row,
                                        value.number.form != PlainNumber::Form::None ? &value.number : nullptr);
            error != 0)
            return error;
        if (blobField(storedType(fields[i])) && !value.null)
            blobs.push_back(std::move(value.bytes));
    }
    return 0;
}

int16_t recordSetError(StmtBlock *stmt, int32_t error, int32_t param, int32_t set, int32_t &word)
{
    // Driver numbers are positive; the data-type library's conversion errors are server-style numbers.
    int16_t rc = error > 0 ? recordDriverError(stmt, error, word) : recordServerError(stmt, error, "", word);
    setRowColumn(stmt, param, set + 1);
    return rc < 0 ? rc : int16_t{-1};
}

}  // namespace

int32_t fixedFieldSize(int16_t type, int32_t length)
{
    switch (type) {
    case SQLT_CHAR: case SQLT_NCHAR: return std::max(length, 0);
    case SQLT_VARCHAR: case SQLT_NVARCHAR: return 1 + (length & 0xFF);
    case SQLT_SMALLINT: return 2;
    case SQLT_INTEGER: case SQLT_SERIAL: case SQLT_DATE: case SQLT_SMALLFLOAT: return 4;
    case SQLT_FLOAT: return 8;
    case SQLT_INT8: case SQLT_SERIAL8: return 10;
    case SQLT_DECIMAL: case SQLT_MONEY: case SQLT_DATETIME: case SQLT_INTERVAL:
        return ((length & 1) + ((length >> 8) & 0xFF) + 3) / 2;
    case SQLT_BYTE: case SQLT_TEXT: return kBlobDescriptorBytes;
    default: return 0;
    }
}

int32_t appendField(const ColumnDesc &column, bool null, const std::string &text, std::string &row,
                    const PlainNumber *number)
{
    const int16_t type = storedType(column);
    const int32_t length = storedLength(column);
    if (blobField(type)) {
        // The data follows the PUT in segments; the row holds the descriptor, empty but for a NULL's flag.
        std::string field(kBlobDescriptorBytes, '\0');
        if (null) {
            val_t value{};
            value.v_type = type;
            value.v_ind = -1;
            if (int rc = rvaldata(&value, field.data(), type, length); rc != 0)
                return rc;
        }
        row += field;
        return 0;
    }
    std::string scratch;
    val_t value = number != nullptr && !null ? numberValue(*number) : valueOfText(type, null, text, scratch);
    const int32_t size = variableField(type) ? kLongFormHeader + static_cast<int32_t>(text.size()) + 1
                                             : fixedFieldSize(type, length);
    if (size <= 0)
        return kErrValue;
    std::string field(static_cast<size_t>(size), '\0');
    if (int rc = rvaldata(&value, field.data(), type, length); rc != 0)
        return rc;
    if (variableField(type))
        field.resize(static_cast<size_t>(kLongFormHeader + std::max(ldlong(field.data() + 1), 0)));
    // Floats travel as IEEE numbers in network order; the library writes them in the machine's.
    const uint16_t probe = 1;
    if ((type == SQLT_FLOAT || type == SQLT_SMALLFLOAT) && *reinterpret_cast<const unsigned char *>(&probe) == 1)
        std::reverse(field.begin(), field.end());
    row += field;
    return 0;
}

bool usesInsertCursor(StmtBlock *stmt)
{
    const ExecState &ex = stmt->exec;
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc == nullptr || dbc->conn == nullptr)
        return false;
    if (dbc->info.insert_cursors != 1 && stmt->desc.attr.insert_cursor != 1)
        return false;
    if (ex.kind != kStmtInsert || ex.reply.result_set || ex.literals != nullptr || parameterSets(stmt) < 2)
        return false;
    // Every marker bound and described in a field whose stored form the driver writes.
    const std::vector<ColumnDesc> &fields = ex.reply.insert_row;
    if (ex.markers < 1 || fields.size() != static_cast<size_t>(ex.markers) || stmt->desc.ipd.count < ex.markers)
        return false;
    bool variable = false;
    int64_t rowSize = 0;
    for (const ColumnDesc &field : fields) {
        if (!writable(field))
            return false;
        variable = variable || variableField(storedType(field));
        rowSize += fixedFieldSize(storedType(field), storedLength(field));
    }
    // Without 32-bit PUT row lengths only rows known to fit 16 bits can go.
    return (dbc->conn->capabilities[0] & 0x08) != 0 || (!variable && rowSize <= kRowBuffer);
}

int16_t putParameterSets(StmtBlock *stmt, int32_t first, SetsWaiting &waiting, int32_t &word)
{
    bool variable = false;
    for (const ColumnDesc &field : stmt->exec.reply.insert_row)
        variable = variable || variableField(storedType(field));
    Batch batch(stmt, variable);
    batch.start();
    const int32_t sets = parameterSets(stmt);
    for (int32_t set = first; set < sets; ++set) {
        if (set > first) {
            if (int32_t param = nextDataAtExec(stmt, set, 0); param > 0) {
                // The rows gathered so far go before the application is asked for data.
                if (int16_t rc = batch.send(word); rc < 0)
                    return rc;
                waiting.set = set;
                waiting.param = param;
                return 0;
            }
        }
        if (parameterSetIgnored(stmt, set)) {
            batch.ignore(set);
            continue;
        }
        std::string row;
        std::vector<std::string> blobs;
        int32_t param = 0;
        int32_t error = rowOfSet(stmt, set, row, blobs, param);
        releaseSetData(stmt);
        if (error != 0) {
            // The rows before it go in; this set fails and the run ends.
            if (int16_t rc = batch.send(word); rc < 0)
                return rc;
            int16_t failure = recordSetError(stmt, error, param, set, word);
            noteParameterSet(stmt, set, kError);
            batch.stopAt(set);
            return failure;
        }
        int64_t bytes = static_cast<int64_t>(row.size());
        for (const std::string &blob : blobs)
            bytes += static_cast<int64_t>(blob.size());
        if (!batch.fits(bytes)) {
            if (int16_t rc = batch.send(word); rc < 0)
                return rc;
        }
        batch.add(set, std::move(row), std::move(blobs));
    }
    return batch.send(word);
}

}  // namespace odbc
