// Readers of the describe replies: DESCRIBE (code 8: statement type and id, cost, row size, column items
// and the column-name area) and IDESCRIBE (code 125: the descriptions of a statement's inputs), with the
// fetch-buffer sizing and row-warning bitmap that follow a describe.
//
// Every item is read whole whatever it holds, so that the reply stays in step: a description that cannot
// be kept (out of memory, a name that cannot be converted) or that does not hold together (a name offset
// outside the name area, a name without terminator, a negative count) is dropped with its error recorded,
// and the rest of the reply is read as usual.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "envtable.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "sqli/connection/connrec.h"
#include "sqli/descriptors/describe.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/rows/fetch.h"
#include "sqli/statement/sqcursor.h"

namespace {

constexpr uint8_t kCap0Extended = 0x20;
constexpr uint8_t kCap2BigBuffers = 0x20;
constexpr int32_t kRowCountMax = 32767;
constexpr int32_t kNameAreaMax = 0xFFFF;
constexpr int kWireNotNull = 0x100;
constexpr int kWireDistinct = 0x800;
constexpr int kWire1000 = 0x1000;
constexpr int kWireLvarchar = 0x2000;
constexpr int kWireBoolean = 0x4000;
constexpr uint32_t kXidLvarchar = 1;
constexpr uint32_t kXidBoolean = 5;

currpipe *stream(sqlitcb *block)
{
    return _sqcurpipe(block);
}

bool cap(const sqlitcb *block, int byte, uint8_t mask)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[byte] & mask) != 0;
}

bool is_udt(int type)
{
    return type == SQLT_UDTVAR || type == SQLT_UDTFIXED;
}

// Type and flags of a column (or input) from its wire type word; the source type and base length of a
// distinct type over a built-in type are set here too.
void map_type(int wire, sqcoldesc &column)
{
    int base = wire & SQLT_TYPEMASK;
    if ((base <= SQLT_SERIAL8 || base == SQLT_REFSERIAL8) && (wire & kWireDistinct) != 0) {
        column.coltype = SQLT_UDTVAR;
        column.source_type = static_cast<uint32_t>(base);
        column.base_length = static_cast<uint32_t>(column.length);
        column.flags |= SQD_BUILTIN_DISTINCT;
    } else {
        column.coltype = static_cast<int16_t>(base);
    }
    if ((wire & kWireNotNull) == 0)
        column.flags |= SQD_NULLABLE;
    if ((wire & kWireLvarchar) != 0)
        column.flags |= SQD_LVARCHAR;
    else if ((wire & kWireBoolean) != 0)
        column.flags |= SQD_BOOLEAN;
    else if ((wire & kWireDistinct) != 0)
        column.flags |= SQD_DISTINCT;
    if ((wire & kWire1000) != 0) {
        column.flags |= SQD_WIRE1000;
        if (is_udt(base))
            column.flags |= SQD_UDT1000;
    }
}

// User-defined types that stand for LVARCHAR and BOOLEAN.
void map_udt(int wire, sqcoldesc &column)
{
    if (!is_udt(column.coltype))
        return;
    int base = wire & SQLT_TYPEMASK;
    if (column.xid == kXidLvarchar && (wire & kWireLvarchar) == 0)
        column.coltype = SQLT_LVARCHAR;
    else if (column.xid == kXidBoolean && !((wire & kWireBoolean) != 0 && is_udt(base)))
        column.coltype = SQLT_BOOLEAN;
}

// The most bytes a fixed-length field of a row image takes: the longest CHAR.
constexpr int64_t kMaxFixedField = 32767;
// The most bytes of the length or indicator header before a field whose size the type alone does not
// give (LVARCHAR, BOOLEAN, a fixed-size opaque type): the field is at most that and its described length.
constexpr int64_t kFieldHeaderMax = 8;

// The most bytes a row of the described columns can take once each variable-length column's length is
// taken off, as it is off the stated row size. That size is kept when it is no more than this, and cut
// to it otherwise: a hostile variable length turns the stated size into gigabytes.
int64_t described_row_bytes(const sqcoldesc *columns, int32_t ncols, const sqlitcb *block);

// An LVARCHAR or BOOLEAN column carries its own length in the row whether the server describes it by its
// own code or as the user-defined type it maps from, so both forms count as variable.
bool is_variable_column(int type, const sqlitcb *block)
{
    switch (type) {
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
        return true;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        return block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
    default:
        return false;
    }
}

// Converts each name of a name area from the database code set into a new area; offsets follow.
// 0, or the error (the area is then unchanged).
int32_t convert_names(sqcursor *record, gl_cv_desc *cv)
{
    const int32_t length = record->name_area_len;
    std::string converted;
    std::vector<uint16_t> offsets(static_cast<size_t>(record->ncols));
    for (int32_t i = 0; i < record->ncols; ++i) {
        int32_t start = record->col_desc[i].name_offset;
        int32_t end = i + 1 < record->ncols ? record->col_desc[i + 1].name_offset : length;
        if (end < start || end > length)
            return errnum::kUnexpectedReply;
        int n = static_cast<int>(strnlen(record->name_area + start, static_cast<size_t>(end - start)));
        char *out = nullptr;
        int produced = n;
        if (n > 0) {
            produced = gcv_malloc(cv, record->name_area + start, &n, &out);
            if (produced < 0) {
                int32_t locale_error = get_glserror();
                return locale_error < 0 ? locale_error : errnum::kConversionError;
            }
        }
        if (converted.size() > static_cast<size_t>(kNameAreaMax))
            return errnum::kConversionError;
        offsets[static_cast<size_t>(i)] = static_cast<uint16_t>(converted.size());
        if (out != nullptr)
            converted.append(out, static_cast<size_t>(produced));
        std::free(out);
        converted.push_back('\0');
    }
    if (converted.size() > static_cast<size_t>(kNameAreaMax))
        return errnum::kConversionError;
    auto *area = static_cast<char *>(std::malloc(converted.size() + 1));
    if (area == nullptr)
        return errnum::kNoMemory;
    std::memcpy(area, converted.data(), converted.size());
    area[converted.size()] = '\0';
    if (!_sqshared(record, record->name_area))
        std::free(record->name_area);
    record->name_area = area;
    record->name_area_len = static_cast<int32_t>(converted.size());
    for (int32_t i = 0; i < record->ncols; ++i)
        record->col_desc[i].name_offset = offsets[static_cast<size_t>(i)];
    return 0;
}

// A name that could not be kept: -768 carries the reader's name as its message parameter.
void record_name_error(int32_t error, const char *reader)
{
    if (error == errnum::kConversionError)
        _iqset2err(errnum::kConversionError, 0, reader);
    else
        _iqseterr(error);
}

// Makes room in a zeroed array for item index at (of wanted items in all). The array grows as items
// arrive rather than to the declared count at once, so that a count the reply never delivers costs
// nothing. False when out of memory (the array is then unchanged).
template <typename Item>
bool make_room(Item *&items, int32_t &capacity, int32_t at, int32_t wanted)
{
    constexpr int32_t kFirstItems = 16;
    if (at < capacity)
        return true;
    int32_t grown = capacity == 0 ? kFirstItems : capacity * 2;
    if (grown > wanted || grown < capacity)
        grown = wanted;
    auto *more = static_cast<Item *>(std::realloc(items, static_cast<size_t>(grown) * sizeof(Item)));
    if (more == nullptr)
        return false;
    std::memset(static_cast<void *>(more + capacity), 0, static_cast<size_t>(grown - capacity) * sizeof(Item));
    items = more;
    capacity = grown;
    return true;
}

// Drops the record's description after a reply whose description could not be kept.
void drop_description(sqcursor *record)
{
    if (!_sqshared(record, record->col_desc))
        freedbfd(record->col_desc, record->ncols);
    record->col_desc = nullptr;
    record->ncols = 0;
    record->var_col_count = 0;
}

// Replaces a buffer of the record by a new one of size bytes (the old one goes unless the linked record
// shares it). NULL when out of memory.
char *renew(sqcursor *record, char *old, size_t size)
{
    if (!_sqshared(record, old))
        std::free(old);
    return static_cast<char *>(std::calloc(size > 0 ? size : 1, 1));
}

// Reads the name area of length bytes (and its pad) into the record, terminated. False when out of
// memory (the area is then skipped).
bool read_name_area(sqcursor *record, int32_t length, sqlitcb *block)
{
    currpipe *pipe = stream(block);
    record->name_area = renew(record, record->name_area, static_cast<size_t>(length) + 1);
    record->name_area_len = 0;
    if (record->name_area == nullptr) {
        _igoblchars(length, pipe);
        return false;
    }
    _igetpbuf(record->name_area, length, pipe);
    record->name_area[length] = '\0';
    record->name_area_len = length;
    return true;
}

void size_row_warnings(sqcursor *record, sqlitcb *block)
{
    sqdrw_store *store = _iqlocate_drw_store(record);
    if (store == nullptr) {
        block->options |= SQ_OPT_ROWWARN_SQLCA;
        return;
    }
    int32_t capacity = record->row_size < 1 ? 4 : record->buffer_size / record->row_size;
    if (!_sqshared(record, store->bitmap))
        std::free(store->bitmap);
    store->bitmap = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(capacity / 8 + 1), 1));
    if (store->bitmap == nullptr) {
        store->capacity = 0;
        _iqseterr(errnum::kNoMemory);
        return;
    }
    store->capacity = capacity;
    store->state = 0;
    store->sized = 0;
}

int64_t described_row_bytes(const sqcoldesc *columns, int32_t ncols, const sqlitcb *block)
{
    int64_t total = 0;
    for (int32_t i = 0; i < ncols; ++i) {
        // What the stated size keeps of a variable-length column, its length taken off, is its header.
        if (is_variable_column(columns[i].coltype, block)) {
            total += kFieldHeaderMax;
            continue;
        }
        int64_t field = gettupsize(columns[i].coltype, columns[i].length);
        if (field == 0)
            field = kFieldHeaderMax + std::max<int64_t>(columns[i].length, 0);
        total += std::clamp<int64_t>(field, 0, kMaxFixedField + kFieldHeaderMax);
    }
    return total;
}

}  // namespace

extern "C" {

char *getchstr(sqlitcb *block, int16_t *length, int32_t *error)
{
    currpipe *pipe = stream(block);
    auto n = static_cast<int32_t>(_igetunsigned(pipe));
    *length = 0;
    auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (text == nullptr) {
        _igoblchars(n, pipe);
        *error = errnum::kNoMemory;
        return nullptr;
    }
    _igetpbuf(text, n, pipe);
    text[n] = '\0';
    if (n == 0) {
        return text;
    }
    if (_sqdbapi != 0) {
        if (CPDBTOVAR(text, text, n) != 0) {
            std::free(text);
            *error = errnum::kConversionError;
            return nullptr;
        }
        *length = static_cast<int16_t>(n);
        return text;
    }
    RirEnv *env = CheckRirEnv();
    gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
    if (cv == nullptr) {
        *length = static_cast<int16_t>(n);
        return text;
    }
    char *converted = nullptr;
    int len = n;
    int produced = gcv_malloc(cv, text, &len, &converted);
    std::free(text);
    if (produced < 0 || converted == nullptr) {
        std::free(converted);
        int32_t locale_error = get_glserror();
        *error = locale_error < 0 ? locale_error : errnum::kNoMemory;
        return nullptr;
    }
    converted[produced] = '\0';
    *length = static_cast<int16_t>(produced > INT16_MAX ? INT16_MAX : produced);
    return converted;
}

int gobbledesc(int32_t n, int extended, sqlitcb *block)
{
    if (n < 0)
        return -1;
    currpipe *pipe = stream(block);
    for (int32_t i = 0; i < n && pipe != nullptr && pipe->recv_failed == 0; ++i) {
        if (extended == 0) {
            _igoblints(4, pipe);
            continue;
        }
        // Offset, 32-bit word, type and 32-bit extended id come before the two names: six words.
        _igoblints(6, pipe);
        _igoblchars(static_cast<int32_t>(_igetunsigned(pipe)), pipe);
        _igoblchars(static_cast<int32_t>(_igetunsigned(pipe)), pipe);
        _igoblints(6, pipe);
    }
    return 0;
}

sqcoldesc *dbfdrealloc(sqcursor *record, int32_t n)
{
    drop_description(record);
    if (n <= 0)
        return nullptr;
    record->col_desc = static_cast<sqcoldesc *>(std::calloc(static_cast<size_t>(n), sizeof(sqcoldesc)));
    return record->col_desc;
}

int _sqnames_valid(const sqcoldesc *desc, int32_t ncols, const char *area, int32_t length)
{
    for (int32_t i = 0; i < ncols; ++i) {
        int32_t offset = desc[i].name_offset;
        if (length == 0 && offset == 0)
            continue;  // an empty area names nothing
        if (area == nullptr || offset >= length)
            return 0;
        if (std::memchr(area + offset, '\0', static_cast<size_t>(length - offset)) == nullptr)
            return 0;
    }
    return 1;
}

int32_t _sqfetbufsize(int32_t row_size, const sqlitcb *block)
{
    int64_t size = row_size <= 512 ? 1024 : row_size <= 1024 ? 2048 : row_size;
    if (const char *text = ggetenv("FET_BUF_SIZE"); text != nullptr) {
        auto wanted = static_cast<int16_t>(std::strtol(text, nullptr, 10));
        if (wanted >= size)
            size = wanted;
    }
    const bool big = cap(block, 2, kCap2BigBuffers);
    if (const char *text = ggetenv("BIG_FET_BUF_SIZE"); big && text != nullptr) {
        long wanted = std::strtol(text, nullptr, 10);
        if (wanted > size && wanted <= INT32_MAX)
            size = wanted;
    }
    int64_t least = big && BigFetBufSize > FetBufSize ? BigFetBufSize : FetBufSize;
    if (size < least)
        size = least;
    if (FetArrSize > 0 && row_size > 0 && static_cast<int64_t>(row_size) * FetArrSize > size)
        size = static_cast<int64_t>(row_size) * FetArrSize;
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void _sqg_desc(sqcursor *record, sqlitcb *block)
{
    sqcursor scratch{};
    if (record == nullptr)
        record = &scratch;
    currpipe *pipe = stream(block);
    if (pipe == nullptr)
        return;
    const bool extended = cap(block, 0, kCap0Extended);
    const int16_t old_var_count = record->var_col_count;
    record->buffer_size = 0;
    record->row_count = 0;
    record->var_col_count = 0;
    record->stmt_type = static_cast<int16_t>(_igetint(pipe));
    record->stmt_id = static_cast<int16_t>(_igetint(pipe));
    _sqcursor_held_here(record, block);
    block->sqlca_ptr->sqlerrd[3] = _igetlong(pipe);
    const int type = record->stmt_type;

    const bool with_rows = type == SQ_STMT_SELECT || type == SQ_STMT_SELECT_INTO || type == SQ_STMT_EXECPROC
                           || ((type == 4 || type == SQ_STMT_INSERT || type == 7 || type == 33)
                               && (record->flags & SQC_TEMPORARY) == 0);
    if (!with_rows) {
        _igetint(pipe);
        int32_t ncols = _igetint(pipe);
        int32_t area = static_cast<int32_t>(_igetunsigned(pipe));
        if (gobbledesc(ncols, extended, block) != 0) {
            _iqseterr(errnum::kUnexpectedReply);
            _sqr_stop(block);
            return;
        }
        _igoblchars(area, pipe);
        if (type == SQ_STMT_DATABASE || type == SQ_STMT_CREATEDB || type == SQ_STMT_STARTDB)
            _iqdbflag(block);
        else if (type == SQ_STMT_REVOKE)
            _iqrevokeflag(block);
        return;
    }

    int32_t row_size = _igetint(pipe);
    int32_t ncols = _igetint(pipe);
    int32_t area_length = static_cast<int32_t>(_igetunsigned(pipe));
    record->flags &= ~static_cast<uint32_t>(SQC_RETTYPE1 | SQC_RETTYPE3);
    if (ncols < 0) {
        // The items that follow cannot be counted: the reply cannot be read in step.
        drop_description(record);
        _iqseterr(errnum::kUnexpectedReply);
        _sqr_stop(block);
        return;
    }
    int32_t error = 0;
    drop_description(record);
    // The record holds the columns read so far (ncols of them once the items are read).
    int32_t capacity = 0;
    int32_t variable = 0;
    for (int32_t i = 0; i < ncols; ++i) {
        if (pipe == nullptr || pipe->recv_failed != 0) {
            // The stream is gone (its error is recorded): nothing more of the reply can arrive.
            drop_description(record);
            _iqseterr(errnum::kUnexpectedReply);
            return;
        }
        if (!make_room(record->col_desc, capacity, i, ncols)) {
            drop_description(record);
            gobbledesc(ncols - i, extended, block);
            _igoblchars(area_length, pipe);
            _iqseterr(errnum::kNoMemory);
            return;
        }
        record->ncols = static_cast<int16_t>(i + 1);
        sqcoldesc &column = record->col_desc[i];
        currpipe *p = pipe;
        // Read the item, keeping its wire word for the mappings that need it.
        column.name_offset = static_cast<uint16_t>(_igetunsigned(p));
        int wire;
        if (extended) {
            column.colword = static_cast<uint32_t>(_igetlong(p));
            wire = _igetint(p);
            column.xid = static_cast<uint32_t>(_igetlong(p));
            int32_t failed = 0;
            column.owner_name = getchstr(block, &column.ownername_len, &failed);
            if (failed != 0 && error == 0)
                error = failed;
            failed = 0;
            column.type_name = getchstr(block, &column.typename_len, &failed);
            if (failed != 0 && error == 0)
                error = failed;
            column.ext_words[0] = static_cast<int16_t>(_igetint(p));
            column.ext_words[1] = static_cast<int16_t>(_igetint(p));
            column.source_type = static_cast<uint32_t>(_igetlong(p));
            column.length = _igetlong(p);
        } else {
            column.colword = static_cast<uint32_t>(static_cast<int16_t>(_igetint(p)));
            wire = _igetint(p);
            column.length = static_cast<int32_t>(_igetunsigned(p));
        }
        map_type(wire, column);
        if (is_variable_column(column.coltype, block)) {
            ++variable;
            // A hostile length must not overflow: the sum wraps as 32-bit arithmetic on the wire's words.
            row_size = static_cast<int32_t>(static_cast<uint32_t>(row_size) - static_cast<uint32_t>(column.length) - 1u);
        }
        map_udt(wire, column);
    }
    record->row_size = static_cast<int16_t>(row_size);
    if (error == 0 && ncols > 0)
        record->col_desc[0].serial = _sqnewdescserial();

    if (error != 0) {
        _igoblchars(area_length, pipe);
        drop_description(record);
        record_name_error(error, "_sqg_desc");
        return;
    }

    // The wire states the row size in 16 bits, so once the variable lengths are off no honest row needs
    // more than that: a hostile length beside many long columns would otherwise still reach gigabytes.
    const int64_t sizing_row =
        std::min<int64_t>({row_size, described_row_bytes(record->col_desc, ncols, block), INT16_MAX});
    record->buffer_size = _sqfetbufsize(static_cast<int32_t>(sizing_row), block);
    record->buf_start = renew(record, record->buf_start, static_cast<size_t>(record->buffer_size));
    record->buf_pos = record->buf_start;
    if (record->buf_start == nullptr) {
        record->buffer_size = 0;
        _igoblchars(area_length, pipe);
        drop_description(record);
        _iqseterr(errnum::kNoMemory);
        return;
    }
    if (!read_name_area(record, area_length, block)) {
        drop_description(record);
        _iqseterr(errnum::kNoMemory);
        return;
    }
    if (_sqnames_valid(record->col_desc, ncols, record->name_area, record->name_area_len) == 0) {
        drop_description(record);
        _iqseterr(errnum::kUnexpectedReply);
        return;
    }
    std::free(record->name_area_dbapi);
    record->name_area_dbapi = nullptr;
    if (_sqdbapi != 0) {
        record->name_area_dbapi = static_cast<char *>(std::malloc(static_cast<size_t>(area_length) + 1));
        if (record->name_area_dbapi == nullptr) {
            drop_description(record);
            _iqseterr(errnum::kNoMemory);
            return;
        }
        CPDBTOVAR(record->name_area, record->name_area_dbapi, area_length);
        record->name_area_dbapi[area_length] = '\0';
    } else if (area_length > 0) {
        RirEnv *env = CheckRirEnv();
        gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
        if (cv != nullptr) {
            if (int32_t failed = convert_names(record, cv); failed != 0) {
                drop_description(record);
                record_name_error(failed, "_sqg_desc");
                return;
            }
        }
    }

    record->var_col_count = static_cast<int16_t>(variable + ((record->flags & SQC_RETTYPE2) != 0 ? old_var_count : 0));
    if (type == SQ_STMT_INSERT) {
        if (record->row_size < 1 || variable != 0) {
            record->row_count = 0;
        } else {
            int32_t rows = record->buffer_size / record->row_size;
            record->row_count = static_cast<int16_t>(rows > kRowCountMax ? kRowCountMax : rows);
        }
    } else if (type == SQ_STMT_SELECT) {
        size_row_warnings(record, block);
    }
    if (record == &scratch)
        _sqfrcmem(&scratch);
}

void _sqg_idesc(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = stream(block);
    if (pipe == nullptr)
        return;
    int32_t count = _igetint(pipe);
    if (count < 0) {
        _iqseterr(errnum::kUnexpectedReply);
        _sqr_stop(block);
        return;
    }
    auto *list = static_cast<struct sqlda *>(std::calloc(1, sizeof(struct sqlda)));
    sqlvar_struct *items = nullptr;
    int32_t capacity = 0;
    int32_t kept = 0;  // the items filled in
    int32_t error = list == nullptr ? errnum::kNoMemory : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pipe == nullptr || pipe->recv_failed != 0) {
            // The stream is gone (its error is recorded): nothing more of the reply can arrive.
            if (error == 0)
                error = errnum::kUnexpectedReply;
            break;
        }
        sqcoldesc column{};
        int wire = _igetint(pipe);
        column.xid = static_cast<uint32_t>(_igetlong(pipe));
        int32_t failed = 0;
        column.owner_name = getchstr(block, &column.ownername_len, &failed);
        if (failed != 0 && error == 0)
            error = failed;
        failed = 0;
        column.type_name = getchstr(block, &column.typename_len, &failed);
        if (failed != 0 && error == 0)
            error = failed;
        _igetint(pipe);
        _igetint(pipe);
        column.source_type = static_cast<uint32_t>(_igetlong(pipe));
        column.length = _igetlong(pipe);
        map_type(wire, column);
        map_udt(wire, column);
        if (error == 0 && !make_room(items, capacity, i, count))
            error = errnum::kNoMemory;
        if (error != 0) {
            std::free(column.owner_name);
            std::free(column.type_name);
            continue;
        }
        kept = i + 1;
        sqlvar_struct &item = items[i];
        item.sqltype = column.coltype;
        item.sqllen = column.length;
        item.sqlxid = static_cast<int32_t>(column.xid);
        item.sqlownername = column.owner_name;
        item.sqlownerlen = column.ownername_len;
        item.sqltypename = column.type_name;
        item.sqltypelen = column.typename_len;
        item.sqlsourcetype = static_cast<int16_t>(column.source_type);
        item.sqlflags = static_cast<uint32_t>(column.flags);
    }
    if (list != nullptr) {
        list->sqld = static_cast<int16_t>(kept);
        list->sqlvar = items;
    }
    if (error != 0) {
        free_desc(list);
        if (list == nullptr)
            std::free(items);
        record_name_error(error, "_sqg_idesc");
        return;
    }
    sqcursor scratch{};
    if (record == nullptr)
        record = &scratch;
    free_desc(record->in_desc);
    record->in_desc = list;
    if (record == &scratch)
        free_desc(scratch.in_desc);
}

}  // extern "C"
