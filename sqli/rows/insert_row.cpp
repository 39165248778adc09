// One row of an insert cursor into its buffer: the checks of the row's values against the columns and
// the return types, the field of each value in the row form of the statement, the room a row of
// variable length needs, and the batch sent when the buffer is full.
//
// No field is written past the buffer: before a value is written the most it can take is known; a
// field that might not fit where it goes is written aside first and copied only when it does fit. A
// buffer of variable-length rows is sized for the buffered rows and the room this row is expected to
// take; a field longer than expected grows it, never overflows it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "locator.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/collections/collvar.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/rows/fetch.h"
#include "sqli/hostvars/hostlang.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/rows/insert.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqlvarlen.h"

namespace {

constexpr int32_t kRowCountMax = 32767;
constexpr int32_t kShortVarcharMax = 255;
constexpr int32_t kEmptyLvarchar = 85;
constexpr int64_t kFieldSlack = 16;
constexpr int64_t kValueTextMax = 256;  // the longest text of a number, date or time value
constexpr int kUdtHeader = 5;
constexpr int kCollectionHeader = 4;
constexpr uint8_t kCap1LongNames = 0x20;

bool is_char_kind(int t) { return t == SQLT_CHAR || t == SQLT_VARCHAR || t == SQLT_NCHAR || t == SQLT_NVARCHAR; }
bool is_varchar_kind(int t) { return t == SQLT_VARCHAR || t == SQLT_NVARCHAR; }
bool is_blob(int t) { return t == SQLT_BYTE || t == SQLT_TEXT; }

bool char_host(int ctype)
{
    return ctype == CTYPE_CHAR || ctype == CTYPE_FIXCHAR || ctype == CTYPE_STRING || ctype == CTYPE_VARCHAR
           || ctype == CTYPE_LVARCHAR;
}

bool padded_varchar(const sqlitcb *block)
{
    return block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
}

gl_cv_desc *client_to_db()
{
    if (_sqdbapi != 0)
        return nullptr;
    RirEnv *env = CheckRirEnv();
    return env != nullptr && env->settings != nullptr ? env->settings->cv_client_to_db : nullptr;
}

// The SQL type of a host variable's value.
int host_sqltype(const sqlvar_struct &item)
{
    int low = item.sqltype & SQLT_TYPEMASK;
    return low <= SQLT_MAXTYPE ? low : rtosqltype(low);
}

// The NULL indicator of an item by the NULL rule (0 when it has none).
int16_t indicator_of(const sqlvar_struct &item)
{
    if (item.sqlind != nullptr)
        return *item.sqlind;
    int16_t converted = 0;
    if (item.sqlidata != nullptr && item.sqlilen > 0)
        _sqhostind(item.sqlitype, item.sqlidata, item.sqlilen, &converted);
    return converted;
}

const tsn_var_t *value_record(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    if (low == CTYPE_LVARCHARPTR || low == CTYPE_VARBINARY || low == SQLT_UDTVAR
        || ((low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR) && (item.sqlflags & SQLVAR_LVARPTR) != 0))
        return reinterpret_cast<const tsn_var_t *>(item.sqldata);
    return nullptr;
}

// Bytes of the text of a character host value.
int64_t text_length(const sqlvar_struct &item)
{
    if (item.sqldata == nullptr)
        return 0;
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    if (ctype == CTYPE_FIXCHAR)
        return std::max(item.sqllen, 0);
    if (const tsn_var_t *var = value_record(item); var != nullptr)
        return var->data != nullptr ? static_cast<int64_t>(strnlen(var->data, static_cast<size_t>(std::max(var->size, 0))))
                                    : 0;
    if (item.sqllen > 0 && ctype != CTYPE_STRING)
        return static_cast<int64_t>(strnlen(item.sqldata, static_cast<size_t>(item.sqllen)));
    return static_cast<int64_t>(std::strlen(item.sqldata));
}

// Bytes of the value of a host variable of a kind with its own length.
int64_t value_length(const sqlvar_struct &item)
{
    if (item.sqldata == nullptr)
        return 0;
    if (const tsn_var_t *var = value_record(item); var != nullptr)
        return std::max(var->length, 0);
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    if (ctype == CTYPE_COLLECTION || ctype == CTYPE_ROW) {
        // The row takes the whole stored form, description included, of the value with its pending
        // changes merged (as the writer merges them), measured with the wider names.
        auto *value = reinterpret_cast<coll_t *>(item.sqldata);
        (void)tsn_coll_tuple(value);  // a failure is the writer's to report: it merges the same way
        return _sqcollformsize(value, 1);
    }
    if (char_host(ctype))
        return text_length(item);
    if (ctype == CTYPE_BOOLEAN)
        return 1;
    return std::max(item.sqllen, 0);
}

// The most bytes the stored form of type t and length len can take (0 for the kinds of own length).
int64_t type_bound(int t, int64_t len)
{
    switch (t) {
    case SQLT_CHAR:
    case SQLT_NCHAR:
        return std::max<int64_t>(len, 0);
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        return kShortVarcharMax + 1;
    case SQLT_SMALLINT:
        return 2;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
    case SQLT_SMALLFLOAT:
        return 4;
    case SQLT_FLOAT:
        return 8;
    case SQLT_INT8:
    case SQLT_SERIAL8:
    case SQLT_REFSERIAL8:
        return 10;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return 130;
    case SQLT_BYTE:
    case SQLT_TEXT:
        return TBLOB_SIZE;
    default:
        return 0;
    }
}

// The most bytes the field of one value can take, whichever way it is written.
int64_t field_bound(int coltype, int32_t collen, const sqlvar_struct &item, const sqlvar_struct *entry)
{
    int64_t bound = std::max(type_bound(coltype, collen), type_bound(host_sqltype(item), item.sqllen));
    if (entry != nullptr)
        bound = std::max(bound, type_bound(entry->sqltype & SQLT_TYPEMASK, entry->sqllen));
    int64_t own = value_length(item);
    if (client_to_db() != nullptr)
        own *= 4;  // converted text may grow
    // A value of another type goes into an LVARCHAR column as its text.
    if (coltype == SQLT_LVARCHAR)
        own = std::max<int64_t>(own, kValueTextMax);
    bound = std::max(bound, kUdtHeader + own);
    return bound + kFieldSlack;
}

// The column's type and length, distinct types over built-in types read as their source type.
void column_type(const sqcoldesc &col, int &type, int32_t &length)
{
    type = col.coltype & SQLT_TYPEMASK;
    length = col.length;
    if ((col.flags & SQD_BUILTIN_DISTINCT) != 0) {
        type = static_cast<int>(col.source_type) & SQLT_TYPEMASK;
        length = static_cast<int32_t>(col.base_length);
    }
}

class RowWriter {
public:
    RowWriter(sqcursor *cursor, int rettypes, sqlitcb *block) : cursor_(cursor), rettypes_(rettypes), block_(block) {}

    // Writes the fields of the row at the buffer position: 0, or the error.
    int write(int count, sqlvar_struct *items);
    int blobs() const { return blobs_; }
    int64_t written() const { return pos_ - cursor_->buf_pos; }

private:
    int field(int index, sqlvar_struct item);
    int blob(const sqlvar_struct &item, int coltype, char *dest);
    int value(sqlvar_struct &item, int coltype, int32_t collen, const sqcoldesc &col, const sqlvar_struct *entry,
              char *dest);
    int64_t length_of(int coltype, int32_t collen, const sqlvar_struct &item, bool marked, const char *dest) const;
    int grow(int64_t length);

    sqcursor *cursor_;
    int rettypes_;
    sqlitcb *block_;
    char *pos_ = nullptr;
    int blobs_ = 0;
};

int RowWriter::write(int count, sqlvar_struct *items)
{
    pos_ = cursor_->buf_pos;
    if (pos_ == nullptr || cursor_->buf_start == nullptr)
        return errnum::kNoMemory;
    const int n = cursor_->col_desc != nullptr ? std::min(count, static_cast<int>(cursor_->ncols)) : 0;
    for (int i = 0; i < n; ++i) {
        if (int r = field(i, items[i]); r != 0)
            return r;
    }
    return 0;
}

// One value; item is a copy, so what is changed for this row stays with this row.
int RowWriter::field(int index, sqlvar_struct item)
{
    const sqcoldesc &col = cursor_->col_desc[index];
    int coltype = 0;
    int32_t collen = 0;
    column_type(col, coltype, collen);
    const sqlvar_struct *entry =
        rettypes_ != 0 && cursor_->_SQCrettype != nullptr && index < cursor_->nrettype ? &cursor_->_SQCrettype[index]
                                                                                        : nullptr;
    const bool marked = entry != nullptr && entry->sqlitype == 1;
    int16_t null_indicator = -1;
    if (item.sqldata == nullptr) {
        if (indicator_of(item) == 0)
            return errnum::kNoValueOrIndicator;
        // Without data the value can only be the NULL its indicator says it is.
        item.sqlind = &null_indicator;
        item.sqlidata = nullptr;
    }
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    if (marked) {
        const int htype = host_sqltype(item);
        if (char_host(ctype) && item.sqllen == 0 && item.sqldata != nullptr)
            item.sqllen = static_cast<int32_t>(text_length(item));
        if (chkrettype(&item, entry, block_) != 0)
            return errnum::kTypeDiffers;
        const bool length_differs = is_char_kind(htype) && item.sqllen != entry->sqllen;
        const bool qualifier_differs = (htype == SQLT_DATETIME || htype == SQLT_INTERVAL) && item.sqllen != entry->sqllen;
        if (length_differs || qualifier_differs) {
            const bool long_varchar =
                is_varchar_kind(htype) && item.sqllen > kShortVarcharMax && entry->sqllen == kShortVarcharMax;
            if (!long_varchar && checknull(&item, entry) == 0)
                return errnum::kTypeDiffers;
        }
    }

    const int64_t bound = field_bound(coltype, collen, item, entry);
    char *buffer_end = cursor_->buf_start + cursor_->buffer_size;
    const int64_t room = buffer_end - pos_;
    std::vector<char> aside;
    char *dest = pos_;
    if (room < bound) {
        aside.assign(static_cast<size_t>(bound), '\0');
        dest = aside.data();
    }
    int r = (ctype == CTYPE_LOCATOR || (item.sqltype & SQLT_TYPEMASK) == CTYPE_FILE)
                ? blob(item, coltype, dest)
                : value(item, coltype, collen, col, entry, dest);
    if (r != 0)
        return r;
    const int64_t length = length_of(coltype, collen, item, marked, dest);
    if (length < 0 || length > bound)
        return errnum::kRowLength;
    if (dest != pos_) {
        if (length > room && (r = grow(length)) != 0)
            return r;
        std::memcpy(pos_, dest, static_cast<size_t>(length));
    }
    pos_ += length;
    return 0;
}

// Room for length more bytes at the write position, in a buffer of variable-length rows. A row that
// does not fit behind the rows already buffered sends those rows first and moves to the buffer's start;
// the buffer grows only for a row larger than the whole of it. 0, or the error.
int RowWriter::grow(int64_t length)
{
    if (cursor_->var_col_count == 0)
        return errnum::kRowLength;
    int64_t row_so_far = pos_ - cursor_->buf_pos;
    if (sq_insert_pending(cursor_) > 0) {
        const std::vector<char> head(cursor_->buf_pos, pos_);
        _sqcurflush(cursor_, block_);
        if (_sqr_messages(cursor_, 0, block_) < 0 || sq_code(block_) < 0)
            return sq_code(block_) < 0 ? sq_code(block_) : errnum::kNoMemory;
        if (allocate_var_tuple_buffer(cursor_, static_cast<int32_t>(row_so_far), block_) != 0)
            return errnum::kNoMemory;
        if (!head.empty())
            std::memcpy(cursor_->buf_pos, head.data(), head.size());
        pos_ = cursor_->buf_pos + row_so_far;
    }
    if (row_so_far + length > INT32_MAX)
        return errnum::kNoMemory;
    if (allocate_var_tuple_buffer(cursor_, static_cast<int32_t>(row_so_far + length), block_) != 0)
        return errnum::kNoMemory;
    pos_ = cursor_->buf_pos + row_so_far;
    return 0;
}

// A BYTE or TEXT value: its zeroed descriptor in the row; the bytes follow the row's PUT.
int RowWriter::blob(const sqlvar_struct &item, int coltype, char *dest)
{
    if (!is_blob(coltype))
        return errnum::kBlobType;
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    const bool null = item.sqldata == nullptr || indicator_of(item) < 0
                      || (ctype == CTYPE_LOCATOR && risnull(CTYPE_LOCATOR, item.sqldata) != 0);
    tblob descriptor{};
    if (null) {
        descriptor.tb_flags = TBLOB_NULL;
    } else {
        if (ctype == CTYPE_LOCATOR && (reinterpret_cast<const loc_t *>(item.sqldata)->open_flags & LOC_DESCFLAG) != 0)
            descriptor.tb_flags = TBLOB_BLOBFLAG;
        ++blobs_;
    }
    tblobstore(&descriptor, dest);
    return 0;
}

// Any other value: character values converted for the server first, then the host-variable writer.
int RowWriter::value(sqlvar_struct &item, int coltype, int32_t collen, const sqcoldesc &col,
                     const sqlvar_struct *entry, char *dest)
{
    const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
    std::vector<char> text;
    const bool character_column = is_char_kind(coltype) || coltype == SQLT_LVARCHAR;
    if (character_column && item.sqldata != nullptr && (char_host(ctype) || ctype == CTYPE_LVARCHARPTR)) {
        const int64_t n = text_length(item);
        const char *source = value_record(item) != nullptr ? value_record(item)->data : item.sqldata;
        if (gl_cv_desc *cv = client_to_db(); cv != nullptr && source != nullptr) {
            int64_t room = entry != nullptr                ? entry->sqllen
                           : coltype == SQLT_LVARCHAR ? gcv_lenonly(cv, static_cast<int>(n))
                                                      : collen;
            room = std::max<int64_t>(room, 0);
            text.assign(static_cast<size_t>(room) + 1, '\0');
            int length = static_cast<int>(n);
            int stopped = 0;
            if (gcv_extbuf(cv, source, &length, text.data(), static_cast<int>(room), &stopped) < 0)
                return errnum::kInvalidCharacter;
        } else if (source != nullptr) {
            gl_locale_obj *locale = CheckRirEnv()->locale;
            if (locale != nullptr && locale->single_byte == 0) {
                // A string whose last character is cut short goes with blanks in its place; the
                // program's variable stays as it is.
                text.assign(source, source + n);
                text.push_back('\0');
                int64_t at = 0;
                while (at < n) {
                    int step = gl_full_mblen(locale, text.data() + at, static_cast<int>(n - at));
                    if (step <= 0) {
                        std::memset(text.data() + at, ' ', static_cast<size_t>(n - at));
                        break;
                    }
                    at += step;
                }
            }
        }
        if (!text.empty()) {
            item.sqltype = CTYPE_CHAR;
            item.sqldata = text.data();
            item.sqllen = static_cast<int32_t>(text.size());
        }
    }
    const int type_word = coltype | ((col.flags & SQD_NULLABLE) != 0 ? 0 : SQLT_NONULL);
    const int qualifier = (host_sqltype(item) == SQLT_DATETIME || host_sqltype(item) == SQLT_INTERVAL) ? item.sqllen : 0;
    if (_sqcvardata(cursor_, &item, dest, type_word, collen, 1, coltype, qualifier, block_) != 0) {
        int code = sq_code(block_);
        return code < 0 ? code : errnum::kUnsupportedHost;
    }
    return 0;
}

// Bytes the value just written takes in the row.
int64_t RowWriter::length_of(int coltype, int32_t collen, const sqlvar_struct &item, bool marked,
                             const char *dest) const
{
    const int htype = host_sqltype(item);
    if (sq_iscollectiontype(coltype) || (marked && sq_iscollectiontype(htype)))
        return kCollectionHeader + static_cast<int64_t>(ldlong(dest));
    if (sq_isudttype(coltype) || (marked && sq_isudttype(htype)))
        return kUdtHeader + static_cast<int64_t>(ldlong(dest + 1));
    if (is_varchar_kind(coltype) && padded_varchar(block_))
        return 1 + static_cast<unsigned char>(dest[0]);
    if (is_blob(coltype))
        return TBLOB_SIZE;
    if (marked) {
        int word = collen;
        int qualifier = (htype == SQLT_DATETIME || htype == SQLT_INTERVAL) ? item.sqllen : 0;
        return getfieldsize(1, coltype, htype, collen, item.sqllen, qualifier, &word);
    }
    return gettupsize(coltype, collen);
}

// Room for a variable-length row of need bytes, the rows buffered before it sent first when it does not
// fit beside them: need, or -1 with the error recorded.
int32_t reserve_variable_row(sqcursor *cursor, int64_t need, sqlitcb *block)
{
    if (need > INT32_MAX) {
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    const int32_t *info = cursor->_SQCcl_tupleinfo;
    const int32_t total = info != nullptr ? info[SQ_TUPINFO_TOTAL] : 0;
    if (sq_insert_pending(cursor) > 0 && total + need > cursor->buffer_size) {
        _sqcurflush(cursor, block);
        if (_sqr_messages(cursor, 0, block) < 0)
            return -1;
    }
    if (allocate_var_tuple_buffer(cursor, static_cast<int32_t>(need), block) != 0)
        return -1;
    return static_cast<int32_t>(need);
}

#ifdef TSN_HOSTLANG_4GL
// A column stored with its own length (LVARCHAR, BOOLEAN, opaque types): a header and the value's data.
bool own_length_column(int coltype)
{
    return sq_isudttype(coltype & SQLT_TYPEMASK) != 0;
}

// The most bytes a value can take in its column's field: the column type's fixed size, or for a column
// stored with its own length the header and the longest data the value library makes of the value (a
// text or opaque value no more than its own length, any other value as its text).
int64_t value_field_room(int coltype, int32_t collen, const val_t &value)
{
    if (!own_length_column(coltype))
        return gettupsize(coltype, collen);
    const int64_t own = value.v_data != nullptr && value.v_len > 0 ? value.v_len : 0;
    return kUdtHeader + std::max(own, kValueTextMax);
}

// A text value that goes to the database's code set first, when the locale has a conversion for it.
bool converted_text(const val_t &value)
{
    const int type = value.v_type & SQLT_TYPEMASK;
    return (type == SQLT_CHAR || type == SQLT_VARCHAR) && value.v_ind >= 0 && value.v_len > 0;
}

// Room in the buffer for a variable-length row of value records (the fixed part and, for each column
// stored with its own length, the most its value can take once converted): the bytes, or -1 with the
// error recorded.
int32_t reserve_value_record_row(sqcursor *cursor, int n, const val_t *values, sqlitcb *block)
{
    int64_t need = std::max<int64_t>(cursor->row_size, 0);
    gl_cv_desc *cv = client_to_db();
    for (int i = 0; i < n; ++i) {
        int coltype = 0;
        int32_t collen = 0;
        column_type(cursor->col_desc[i], coltype, collen);
        if (!own_length_column(coltype))
            continue;
        val_t value = values[i];
        if (cv != nullptr && converted_text(value))
            value.v_len = std::max(value.v_len, gcv_lenonly(cv, value.v_len));
        need += value_field_room(coltype, collen, value);
    }
    return reserve_variable_row(cursor, need, block);
}

// The row's values as consecutive value records (the fourth-generation language's program variables),
// each stored in its column's field: the bytes written, or the error (negative).
int64_t write_value_records(sqcursor *cursor, int n, val_t *values)
{
    char *pos = cursor->buf_pos;
    const char *end = cursor->buf_start + cursor->buffer_size;
    for (int i = 0; i < n; ++i) {
        int coltype = 0;
        int32_t collen = 0;
        column_type(cursor->col_desc[i], coltype, collen);
        val_t value = values[i];  // a converted text is this row's own
        std::vector<char> converted;
        if (gl_cv_desc *cv = client_to_db(); cv != nullptr && converted_text(value)) {
            try {
                converted.resize(static_cast<size_t>(gcv_lenonly(cv, value.v_len)) + 1);
            } catch (const std::bad_alloc &) {
                return errnum::kNoMemory;
            }
            int16_t cut = 0;
            const int length = gcv_tuple(value.v_data, value.v_len, converted.data(),
                                         static_cast<int32_t>(converted.size()) - 1, '\0', &cut);
            if (length < 0)
                return errnum::kNoMemory;
            value.v_data = converted.data();
            value.v_len = length;
        }
        const int64_t room = value_field_room(coltype, collen, value);
        if (room <= 0 || room > end - pos)
            return errnum::kRowLength;
        if (rvaldata(&value, pos, coltype, collen) != 0) {
            const int error = get_toerrno();
            return error != 0 ? error : errnum::kUnsupportedHost;
        }
        pos += own_length_column(coltype) ? kUdtHeader + static_cast<int64_t>(ldlong(pos + 1)) : room;
    }
    return pos - cursor->buf_pos;
}
#endif

// Records the failure of the row: the rows buffered before it are sent first. A failure that lost the
// connection (a flush of the rows before) has taken the cursor along, and its error stands.
void row_failed(sqcursor *cursor, int code, sq_loss_mark loss, sqlitcb *block)
{
    if (_sqconn_lost(block, loss))
        return;
    if (code >= 0)
        code = sq_code(block) < 0 ? sq_code(block) : errnum::kUnsupportedHost;
    _sqclrca(block);
    _sqcvterror(cursor, code, block);
}

// The checks of a row's values that come before any of it is written: 0 or the error.
int check_values(int count, sqlvar_struct *items, sqlitcb *block)
{
    const connp *conn = block->current_conn;
    const bool long_names = conn != nullptr && (conn->capabilities[1] & kCap1LongNames) != 0;
    if (!long_names && validate_cl_idents(count, items, block) < 0)
        return sq_code(block);
    if (validate_cl_types(count, items, block) < 0)
        return sq_code(block);
    if (validate_floats(count, items, block) != 0)
        return sq_code(block);
    return 0;
}


// The row's bookkeeping once its fields are in the buffer, and the flush when the buffer is full or the
// row has large objects to send.
void finish_row(sqcursor *cursor, bool variable, int64_t written, int blobs, int n, sqlvar_struct *items,
                sq_loss_mark loss, sqlitcb *block)
{
    if (variable) {
        int32_t *info = cursor->_SQCcl_tupleinfo;
        int32_t index = ++info[SQ_TUPINFO_INDEX];
        info[SQ_TUPINFO_ROWS + index] = static_cast<int32_t>(written);
        info[SQ_TUPINFO_TOTAL] += static_cast<int32_t>(written);
        cursor->row_count = static_cast<int16_t>(cursor->row_count + 1);
        cursor->buf_pos += written;
    } else {
        if (written > cursor->row_size) {
            row_failed(cursor, errnum::kRowLength, loss, block);
            return;
        }
        cursor->row_count = static_cast<int16_t>(cursor->row_count - 1);
        cursor->buf_pos += cursor->row_size;
    }
    const bool room_left = variable ? cursor->row_count < kRowCountMax : cursor->row_count > 0;
    if (room_left && blobs == 0)
        return;
    _sqcurflush(cursor, block);
    if (blobs > 0) {
        int r = _sqs_tupblob(n, items, 0, block);
        if (r != 0) {
            int code = r < 0 ? r : (sq_code(block) < 0 ? sq_code(block) : errnum::kBlobType);
            _sqr_messages(cursor, 0, block);
            row_failed(cursor, code, loss, block);
            return;
        }
    }
    _sqr_messages(cursor, 0, block);
}

}  // namespace

extern "C" {

int getcharlen(int type, const struct sqlvar_struct *item)
{
    const int ctype = sq_hostctype(type & SQLT_TYPEMASK);
    if (!char_host(ctype) && !is_char_kind(type & SQLT_TYPEMASK))
        return 0;
    int64_t length;
    if (ctype == CTYPE_FIXCHAR)
        length = std::max(item->sqllen, 0);
    else
        length = item->sqldata != nullptr ? text_length(*item) + 1 : 1;
    if (gl_cv_desc *cv = client_to_db(); cv != nullptr)
        length = std::max<int64_t>(length, gcv_lenonly(cv, static_cast<int>(length)));
    return static_cast<int>(std::min<int64_t>(length, INT32_MAX));
}

int checknull(struct sqlvar_struct *item, const struct sqlvar_struct *entry)
{
    const int ctype = sq_hostctype(item->sqltype & SQLT_TYPEMASK);
    const bool null = item->sqldata == nullptr || indicator_of(*item) < 0
                      || (!sq_ischarhost(ctype) && risnull(ctype, item->sqldata) != 0);
    if (!null)
        return 0;
    item->sqllen = entry->sqllen;
    return 1;
}

int32_t size_tuple_buffer(sqcursor *cursor, int count, struct sqlvar_struct *items, sqlitcb *block)
{
    int64_t need = std::max<int64_t>(cursor->row_size, 0);
    const int n = cursor->col_desc != nullptr ? std::min(count, static_cast<int>(cursor->ncols)) : 0;
    for (int i = 0; i < n; ++i) {
        const sqlvar_struct &item = items[i];
        int coltype = 0;
        int32_t collen = 0;
        column_type(cursor->col_desc[i], coltype, collen);
        const int htype = host_sqltype(item);
        const int ctype = sq_hostctype(item.sqltype & SQLT_TYPEMASK);
        const bool builtin_column = coltype < SQLT_SET || coltype == SQLT_REFSERIAL8;
        if (sq_iscollectiontype(htype)) {
            if (item.sqldata == nullptr) {
                _iqseterr(errnum::kNoCollection);
                return -1;
            }
            need += value_length(item) + 8;
        } else if (value_record(item) != nullptr || htype == SQLT_UDTFIXED || htype == SQLT_BOOLEAN) {
            int64_t own = value_length(item) + kUdtHeader;
            need += builtin_column ? std::max<int64_t>(own - collen, 0) : own;
        } else if (char_host(ctype) && coltype == SQLT_LVARCHAR) {
            int64_t length = text_length(item);
            need += length > 0 ? getcharlen(item.sqltype, &item) + kUdtHeader : kEmptyLvarchar;
        } else if (char_host(ctype) && (coltype == SQLT_UDTVAR || coltype == SQLT_UDTFIXED)) {
            need += gettupsize(SQLT_CHAR, getcharlen(item.sqltype, &item));
        } else if (is_varchar_kind(coltype) && padded_varchar(block)) {
            const int64_t width = char_host(ctype) ? text_length(item) : rtypwidth(htype, item.sqllen);
            need += width + 1 + (item.sqldata == nullptr || indicator_of(item) < 0 ? 1 : 0);
        }
    }
    return reserve_variable_row(cursor, need, block);
}

int _sqvalue_record_rows(void)
{
#ifdef TSN_HOSTLANG_4GL
    return hostvar_input_flag == 0 ? 1 : 0;
#else
    return 0;
#endif
}

void _sqbufftup(sqcursor *cursor, int count, struct sqlvar_struct *items, val_t *values, int rettypes,
                sqlitcb *block)
{
    const sq_loss_mark loss = _sqloss_mark(block);
    // Value records come one a column, with no descriptions to walk.
    const bool value_records = _sqvalue_record_rows() != 0;
    const bool variable = cursor->var_col_count != 0;
    const int columns = cursor->col_desc != nullptr ? static_cast<int>(cursor->ncols) : 0;
    const int n = std::min(count, columns);
    if (variable) {
#ifdef TSN_HOSTLANG_4GL
        const int32_t reserved = value_records ? reserve_value_record_row(cursor, values != nullptr ? n : 0, values, block)
                                               : size_tuple_buffer(cursor, count, items, block);
#else
        const int32_t reserved = size_tuple_buffer(cursor, count, items, block);
#endif
        if (reserved < 0) {
            row_failed(cursor, sq_code(block), loss, block);
            return;
        }
        if (alloc_coll_tuple_info(cursor, block) != 0) {
            row_failed(cursor, errnum::kNoMemory, loss, block);
            return;
        }
    } else if (cursor->buf_start == nullptr || cursor->row_size <= 0 || cursor->buf_pos == nullptr
               || cursor->buf_pos + cursor->row_size > cursor->buf_start + cursor->buffer_size) {
        row_failed(cursor, errnum::kRowLength, loss, block);
        return;
    }
#ifdef TSN_HOSTLANG_4GL
    if (value_records) {
        // Value records: nothing to check of descriptions, and no large objects among them. There must be
        // one a column, no fewer (the array holds no more) and no more (they would be left out).
        const int64_t stored = values == nullptr     ? errnum::kNoValues
                               : count != columns ? errnum::kMarkerCount
                                                  : write_value_records(cursor, n, values);
        if (stored < 0) {
            row_failed(cursor, static_cast<int>(stored), loss, block);
            return;
        }
        finish_row(cursor, variable, stored, 0, n, items, loss, block);
        return;
    }
#else
    static_cast<void>(values);
    static_cast<void>(value_records);
#endif
    if (int r = check_values(count, items, block); r != 0) {
        row_failed(cursor, r, loss, block);
        return;
    }
    RowWriter writer(cursor, rettypes, block);
    if (int r = writer.write(count, items); r != 0) {
        row_failed(cursor, r, loss, block);
        return;
    }
    finish_row(cursor, variable, writer.written(), writer.blobs(), n, items, loss, block);
}

}  // extern "C"

