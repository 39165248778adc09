// DESCRIBE of a prepared statement or cursor (output, input and plain forms): an sqlda built from the
// record's column or input descriptions, or a named system descriptor filled from them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/collections/stmt_collection.h"
#include "sqli/connection/connrec.h"
#include "sqli/descriptors/describe.h"
#include "sqli/descriptors/sqldesc.h"
#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/statement/stmt.h"

namespace {

constexpr int kDescribedWarning = 4;
constexpr uint8_t kCap4InputDescribe = 0x20;
constexpr uint8_t kCap4LongLvarchar = 0x04;
constexpr int32_t kUnboundedLength = 0x7fffffff;

enum class Form { Plain, Input, Output };

bool cap(const sqlitcb *block, int byte, uint8_t mask)
{
    const connp *conn = block->current_conn;
    return conn != nullptr && (conn->capabilities[byte] & mask) != 0;
}

bool returns_rows(int type)
{
    return type == SQ_STMT_SELECT || type == SQ_STMT_SELECT_INTO || type == SQ_STMT_EXECPROC;
}

// The name of column i, within the (validated) name area; "" when the area is empty.
const char *column_name(const sqcursor *record, int i)
{
    const char *area = _sqdbapi != 0 && record->name_area_dbapi != nullptr ? record->name_area_dbapi
                                                                             : record->name_area;
    if (area == nullptr || record->name_area_len == 0)
        return "";
    int32_t offset = record->col_desc[i].name_offset;
    if (offset >= record->name_area_len)
        return "";
    return area + offset;
}

const char *or_empty(const char *text)
{
    return text != nullptr ? text : "";
}

void set_source(const sqcoldesc &column, sqlvar_struct &item)
{
    item.sqlsourcetype = 0;
    item.sqlsourceid = 0;
    if ((column.flags & SQD_DISTINCT) != 0) {
        if ((column.flags & SQD_BUILTIN_DISTINCT) != 0) {
            item.sqlsourcetype = static_cast<int16_t>(column.source_type);
        } else {
            item.sqlsourcetype = column.coltype;
            item.sqlsourceid = static_cast<int32_t>(column.source_type);
        }
    } else if ((column.flags & SQD_LVARCHAR) != 0) {
        item.sqlsourcetype = SQLT_LVARCHAR;
        item.sqlsourceid = static_cast<int32_t>(column.source_type);
    } else if ((column.flags & SQD_BOOLEAN) != 0) {
        item.sqlsourcetype = SQLT_BOOLEAN;
        item.sqlsourceid = static_cast<int32_t>(column.source_type);
    }
}

// The description of an input item, in the form of a column description.
sqcoldesc input_column(const sqlvar_struct &item)
{
    sqcoldesc column{};
    column.coltype = static_cast<int16_t>(item.sqltype & SQLT_TYPEMASK);
    column.length = item.sqllen;
    column.xid = static_cast<uint32_t>(item.sqlxid);
    column.flags = static_cast<int16_t>(item.sqlflags);
    column.source_type = static_cast<uint32_t>(item.sqlsourcetype);
    column.type_name = item.sqltypename;
    column.owner_name = item.sqlownername;
    column.typename_len = item.sqltypelen;
    column.ownername_len = item.sqlownerlen;
    return column;
}

// One allocation: header, items, then every name with its terminator.
struct sqlda *build_sqlda(int count, const sqcoldesc *columns, const sqcursor *record, sqlitcb *block)
{
    size_t names = 0;
    for (int i = 0; i < count; ++i) {
        if (record != nullptr)
            names += std::strlen(column_name(record, i)) + 1;
        names += std::strlen(or_empty(columns[i].type_name)) + 1;
        names += std::strlen(or_empty(columns[i].owner_name)) + 1;
    }
    size_t size = sizeof(struct sqlda) + static_cast<size_t>(count) * sizeof(sqlvar_struct) + names;
    auto *base = static_cast<char *>(std::calloc(1, size));
    if (base == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    auto *da = reinterpret_cast<struct sqlda *>(base);
    auto *items = reinterpret_cast<sqlvar_struct *>(base + sizeof(struct sqlda));
    char *text = base + sizeof(struct sqlda) + static_cast<size_t>(count) * sizeof(sqlvar_struct);
    auto put = [&text](const char *value) {
        size_t n = std::strlen(value) + 1;
        std::memcpy(text, value, n);
        char *placed = text;
        text += n;
        return placed;
    };
    da->sqld = static_cast<int16_t>(count);
    da->sqlvar = count > 0 ? items : nullptr;
    for (int i = 0; i < count; ++i) {
        const sqcoldesc &column = columns[i];
        sqlvar_struct &item = items[i];
        settypelen(&column, &item.sqltype, &item.sqllen);
        if (record != nullptr)
            item.sqlname = put(column_name(record, i));
        item.sqltypename = put(or_empty(column.type_name));
        item.sqlownername = put(or_empty(column.owner_name));
        item.sqltypelen = column.typename_len;
        item.sqlownerlen = column.ownername_len;
        item.sqlxid = static_cast<int32_t>(column.xid);
        set_source(column, item);
    }
    static_cast<void>(block);
    return da;
}

// Replaces a runtime-owned string of an item by a copy of value: false when out of memory.
bool replace_owned(char *&field, uint32_t &flags, uint32_t owned, const char *value)
{
    if ((flags & owned) != 0)
        std::free(field);
    field = nullptr;
    flags &= ~owned;
    size_t n = std::strlen(value) + 1;
    auto *copy = static_cast<char *>(std::malloc(n));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, value, n);
    field = copy;
    flags |= owned;
    return true;
}

int fill_descriptor(struct sqlda *descriptor, int count, const sqcoldesc *columns, const sqcursor *record,
                    bool output, sqlitcb *block)
{
    if (descriptor->desc_occ < count)
        return _iqseterr(errnum::kDescriptorTooSmall);
    descriptor->sqld = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        const sqcoldesc &column = columns[i];
        sqlvar_struct &item = descriptor->sqlvar[i];
        // An owned buffer is freed under the type it was made for, before the item takes the new one.
        tsn_free_sqldata(&item);
        settypelen(&column, &item.sqltype, &item.sqllen);
        if ((column.flags & SQD_NULLABLE) == 0)
            item.sqltype = static_cast<int16_t>(item.sqltype | SQLNONULL);
        if (column.coltype == SQLT_LVARCHAR && cap(block, 4, kCap4LongLvarchar))
            item.sqlflags |= SQLVAR_RTALLOC;
        bool ok = replace_owned(item.sqltypename, item.sqlflags, SQLVAR_OWNTYPENAME, or_empty(column.type_name))
                  && replace_owned(item.sqlownername, item.sqlflags, SQLVAR_OWNOWNER, or_empty(column.owner_name));
        if (ok && output)
            ok = replace_owned(item.sqlname, item.sqlflags, SQLVAR_OWNNAME, column_name(record, i));
        if (!ok)
            return _iqseterr(errnum::kNoMemory);
        item.sqltypelen = column.typename_len;
        item.sqlownerlen = column.ownername_len;
        item.sqlxid = static_cast<int32_t>(column.xid);
        set_source(column, item);
        if (!output) {
            if ((item.sqlflags & SQLVAR_OWNNAME) != 0)
                std::free(item.sqlname);
            item.sqlflags &= ~static_cast<uint32_t>(SQLVAR_OWNNAME);
            item.sqldata = nullptr;
            item.sqlname = nullptr;
            continue;
        }
        if ((item.sqltype & SQLT_TYPEMASK) == SQLT_LVARCHAR || (item.sqltype & SQLDLVARCHAR) != 0)
            continue;
        int result = _sqadjustbuf(&item.sqldata, item.sqltype, item.sqllen, item.sqlsourcetype, block);
        if (result != 0)
            return _iqseterr(result);
        item.sqlflags |= SQLVAR_OWNDATA;
    }
    return sq_code(block);
}

// Nothing of the statement is on the server yet: its PREPARE was only recorded.
bool nothing_on_server(const sqcursor *record, sqlitcb *block)
{
    if ((record->flags & SQC_DEFPREP) == 0)
        return false;
    const sqcursor *linked = record->_SQCcursptr;
    bool unsent = (linked == nullptr && record->stmt_id == -1)
                  || (linked != nullptr && (linked->flags & SQC_OPEN) == 0);
    bool opening = _sqdeferrable(record, block) != 0 && record->defer_open_state == SQ_DEFER_OPENING;
    return unsent && !opening;
}

bool replies_wanted(const sqcursor *record, sqlitcb *block)
{
    return !((block->options & SQ_OPT_DEFPREP) != 0 && _sqdeferrable(record, block) == 0);
}

int describe(Form form, sqcursor *record, struct sqlda **result, const char *descname)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    if (form == Form::Plain && record != nullptr && record->coll_marker != 0)
        return hand_to_collections(tsn_cl_describe, block, record, result, descname);
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    const HolderCurrent session(record, block);
    if (form == Form::Input && !cap(block, 4, kCap4InputDescribe))
        return _iqseterr(errnum::kNoInputDescribe);
    if (nothing_on_server(record, block))
        return _iqseterr(errnum::kNotSent);
    if (record->stmt_id == -1)
        return _iqseterr(errnum::kNotPrepared);
    const int type = record->stmt_type;
    if (type != SQ_STMT_SELECT) {
        block->sqlca_ptr->sqlcode = type;
        *block->sqlcode_ptr = type;
        if ((type == 32 || type == 33) && form != Form::Output) {
            block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
            block->sqlca_ptr->sqlwarn.sqlwarn4 = 'W';
            _sqfeWARN(kDescribedWarning);
        }
    }
    if (form == Form::Input) {
        if (record->in_desc == nullptr && block->current_conn != nullptr) {
            _sqs_id(record->stmt_id, block);
            _sqs_cidesc(block);
            if (replies_wanted(record, block))
                _sqr_messages(record, 0, block);
        }
    } else if ((record->flags & SQC_DEFPREP) != 0 && replies_wanted(record, block)
               && block->current_conn != nullptr) {
        _sqr_messages(record, 0, block);
    }
    if (sq_code(block) < 0)
        return sq_code(block);

    if (form == Form::Input) {
        if (result != nullptr)
            *result = _iqnormdescinput(record, block);
        else
            _iqdyndescinput(record, descname, block);
    } else if (result != nullptr) {
        const bool empty = form == Form::Output && !returns_rows(record->stmt_type);
        *result = empty ? build_sqlda(0, nullptr, record, block) : _iqnormdesc(record, block);
    } else {
        _iqdyndesc(record, descname, form == Form::Output ? 2 : 0, block);
    }
    if (sq_code(block) == 0)
        _sqsetCODE(block);
    return sq_code(block);
}

}  // namespace

extern "C" {

void settypelen(const sqcoldesc *column, int16_t *type, int32_t *length)
{
    int base = (column->flags & SQD_BUILTIN_DISTINCT) != 0 ? static_cast<int>(column->source_type) : column->coltype;
    int32_t len = column->length;
    if (base == SQLT_CHAR || base == SQLT_VARCHAR || base == SQLT_NCHAR || base == SQLT_NVARCHAR) {
        RirEnv *env = CheckRirEnv();
        gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
        if (cv != nullptr && _sqdbapi == 0) {
            int grown = gcv_lenonly(cv, len);
            len = grown > 0 ? grown : kUnboundedLength;
        }
    }
    int flags = 0;
    if ((column->flags & SQD_BOOLEAN) != 0)
        flags = SQLDBOOLEAN;
    else if ((column->flags & SQD_LVARCHAR) != 0)
        flags = SQLDLVARCHAR;
    else if ((column->flags & SQD_DISTINCT) != 0)
        flags = SQLDISTINCT;
    if ((column->flags & (SQD_UDT1000 | SQD_WIRE1000)) != 0)
        flags |= SQLTYPE1000;
    *type = static_cast<int16_t>(base | flags);
    *length = len;
}

struct sqlda *_iqnormdesc(sqcursor *record, sqlitcb *block)
{
    return build_sqlda(record->ncols, record->col_desc, record, block);
}

struct sqlda *_iqnormdescinput(sqcursor *record, sqlitcb *block)
{
    struct sqlda *inputs = record->in_desc;
    int count = inputs != nullptr ? inputs->sqld : 0;
    auto *columns = count > 0 ? static_cast<sqcoldesc *>(std::calloc(static_cast<size_t>(count), sizeof(sqcoldesc)))
                              : nullptr;
    if (count > 0 && columns == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    for (int i = 0; i < count; ++i)
        columns[i] = input_column(inputs->sqlvar[i]);
    struct sqlda *built = build_sqlda(count, columns, nullptr, block);
    std::free(columns);
    return built;
}

int _iqdyndesc(sqcursor *record, const char *name, int mode, sqlitcb *block)
{
    struct sqlda *descriptor = _sqdescriptor(name, block);
    if (descriptor == nullptr)
        return sq_code(block);
    int count = mode == 2 && !returns_rows(record->stmt_type) ? 0 : record->ncols;
    return fill_descriptor(descriptor, count, record->col_desc, record, true, block);
}

int _iqdyndescinput(sqcursor *record, const char *name, sqlitcb *block)
{
    struct sqlda *descriptor = _sqdescriptor(name, block);
    if (descriptor == nullptr)
        return sq_code(block);
    struct sqlda *inputs = record->in_desc;
    int count = inputs != nullptr ? inputs->sqld : 0;
    sqcoldesc *columns = count > 0 ? static_cast<sqcoldesc *>(std::calloc(static_cast<size_t>(count), sizeof(sqcoldesc)))
                                   : nullptr;
    if (count > 0 && columns == nullptr)
        return _iqseterr(errnum::kNoMemory);
    for (int i = 0; i < count; ++i)
        columns[i] = input_column(inputs->sqlvar[i]);
    int result = fill_descriptor(descriptor, count, columns, nullptr, false, block);
    std::free(columns);
    return result;
}

int sqli_describe_stmt(int, sqcursor *record, struct sqlda **result, const char *descname)
{
    return describe(Form::Plain, record, result, descname);
}

int sqli_describe_input_stmt(int, sqcursor *record, struct sqlda **result, const char *descname)
{
    return describe(Form::Input, record, result, descname);
}

int sqli_describe_output_stmt(int, sqcursor *record, struct sqlda **result, const char *descname)
{
    return describe(Form::Output, record, result, descname);
}

int _iqdscribe(sqcursor *record, struct sqlda **result, const char *descname)
{
    return describe(Form::Plain, record, result, descname);
}

int _iqdscribeinput(sqcursor *record, struct sqlda **result, const char *descname)
{
    return describe(Form::Input, record, result, descname);
}

}  // extern "C"
