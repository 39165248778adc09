// The output-type request (RETTYPE): the types and lengths in which the client wants a statement's
// output columns, measured against the statement's column descriptions, and the saved copy of what was
// asked that FETCH and PUT check host variables against.
//
// Request: 100, int16 (1 or 0), int16 count; per item the type word, for an extended type the owner and
// type names (string form), then the int32 length.
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/hostvars/valueenc.h"

namespace {

constexpr int32_t kBlobLength = 56;
constexpr int32_t kShortVarcharMax = 255;
constexpr int32_t kLvarcharLong = 32739;
constexpr int32_t kLvarcharShort = 2048;
constexpr uint32_t kReducedFlag = 0x100;

bool is_builtin(int sqltype, int word)
{
    // No SQL type (-1: a host type this build cannot place) is no built-in type.
    return sqltype >= 0 && (sqltype <= SQLT_SERIAL8 || sqltype == SQLT_REFSERIAL8) && (word & SQLT_DISTINCT) == 0;
}

bool is_char_kind(int sqltype)
{
    return sqltype == SQLT_CHAR || sqltype == SQLT_VARCHAR || sqltype == SQLT_NCHAR || sqltype == SQLT_NVARCHAR;
}

bool is_varchar_kind(int sqltype)
{
    return sqltype == SQLT_VARCHAR || sqltype == SQLT_NVARCHAR;
}

// Outputs whose rows have their own lengths.
bool is_variable_output(int type)
{
    int low = type & SQLT_TYPEMASK;
    return sq_iscollectiontype(low) || sq_isudthost(low);
}

// The text length of a character value whose declared length is 0.
int32_t value_length(const sqlvar_struct &item)
{
    if ((item.sqltype & SQLT_TYPEMASK) == CTYPE_LVARCHARPTR) {
        const auto *var = reinterpret_cast<const tsn_var_t *>(item.sqldata);
        return var != nullptr && var->data != nullptr ? static_cast<int32_t>(std::strlen(var->data)) : 0;
    }
    return static_cast<int32_t>(std::strlen(item.sqldata));
}

char *copy_or_null(const char *text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

struct Measured {
    int sqltype;
    int word;       // the type word on the wire (it never carries the distinct flag)
    bool extended;  // owner and type names follow the type word: not built in, or distinct
    int32_t length;
    bool reduced;
};

// The length of one item, by the first rule that applies.
Measured measure(const sqlvar_struct &item, int options, sqlitcb *block)
{
    Measured m{};
    m.sqltype = _sqstype(item.sqltype, item.sqldata, &m.word, 0, item.sqlxid, block);
    // The distinct flag is the item's own: the type word passes on only 0x8000.
    m.extended = !is_builtin(m.sqltype, item.sqltype);
    m.length = item.sqllen;
    const int host = item.sqltype & SQLT_TYPEMASK;
    const bool lvarchar_rule = (options & SQ_RT_WORDONE) != 0 && (options & SQ_RT_LVARCHAR) != 0
                               && m.sqltype == SQLT_LVARCHAR && item.sqllen > 0 && sqreq::cap(block, 4, 0x04)
                               && (item.sqldata == nullptr
                                   || ((options & SQ_RT_NAMEDDESC) == 0 && item.sqllen == kLvarcharShort));
    if (lvarchar_rule) {
        m.length = 0;
    } else if (m.sqltype == SQLT_BYTE) {
        m.length = kBlobLength;
    } else if ((is_char_kind(m.sqltype) || m.sqltype == SQLT_LVARCHAR) && item.sqllen == 0 && item.sqldata != nullptr) {
        m.length = value_length(item);
    } else if (is_varchar_kind(m.sqltype) && item.sqllen > kShortVarcharMax) {
        m.length = kShortVarcharMax;
    } else if ((options & SQ_RT_RESEND) == 0 && is_char_kind(m.sqltype) && host != CTYPE_FIXCHAR
               && (options & SQ_RT_NAMEDDESC) == 0) {
        m.length = item.sqllen - 1;
        m.reduced = true;
    }
    return m;
}

// A BOOLEAN column asked for in another built-in type comes converted, in a field of that type's size. A
// field larger than the BOOLEAN's own form (flag byte, length, byte) does not fit the described row: such
// rows travel with their own lengths.
constexpr int32_t kBooleanField = 6;

int32_t converted_field_size(int sqltype, int32_t length)
{
    switch (sqltype) {
    case SQLT_CHAR:
    case SQLT_NCHAR: return length;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR: return 1 + (length < kShortVarcharMax ? length : kShortVarcharMax);
    case SQLT_FLOAT: return 8;
    case SQLT_INT8:
    case SQLT_SERIAL8: return 10;
    case SQLT_DECIMAL:
    case SQLT_MONEY: return 18; // 32 digits with a floating scale, packed
    default: return 4;
    }
}

bool converts_boolean(const sqcursor *record, int i, const Measured &m)
{
    return record->col_desc != nullptr && i < record->ncols && record->col_desc[i].coltype == SQLT_BOOLEAN
           && m.sqltype != SQLT_BOOLEAN && (m.sqltype <= SQLT_SERIAL8 || m.sqltype == SQLT_REFSERIAL8)
           && converted_field_size(m.sqltype, m.length) > kBooleanField;
}

// The last statement found to need no output types, for a prepared statement executed over and over
// with the same host types: the answer depends only on the items' type words, the description (known
// by its serial) and the connection's varchar padding, so while those are the same it is not worked
// out again. Only a description with a serial is remembered, and at most kRememberedItems items.
constexpr int kRememberedItems = 16;
struct NothingToAsk {
    const sqcursor *record = nullptr;
    const sqcoldesc *columns = nullptr;
    uint64_t serial = 0;
    int count = 0;
    bool padded = false;
    int16_t types[kRememberedItems] = {};

    bool holds(const sqcursor *r, int n, const sqlvar_struct *items, bool pad) const
    {
        if (serial == 0 || r != record || r->col_desc != columns || columns[0].serial != serial || n != count
            || pad != padded)
            return false;
        for (int i = 0; i < n; ++i)
            if (items[i].sqltype != types[i])
                return false;
        return true;
    }

    void remember(const sqcursor *r, int n, const sqlvar_struct *items, bool pad)
    {
        serial = 0;
        if (n > kRememberedItems || n <= 0 || r->col_desc[0].serial == 0)
            return;
        record = r;
        columns = r->col_desc;
        count = n;
        padded = pad;
        for (int i = 0; i < n; ++i)
            types[i] = items[i].sqltype;
        serial = r->col_desc[0].serial;
    }
};

// Out of line: the address of a thread's variable is then found once a call, not again at every use.
[[gnu::noinline]] TSN_ROUND_TRIP NothingToAsk &last_nothing_to_ask()
{
    thread_local NothingToAsk last;
    return last;
}

// The statement already returns what the items ask for: nothing needs to be sent. Decided on the items'
// SQL types alone, before anything is measured or allocated.
bool nothing_to_ask(const sqcursor *record, int count, const sqlvar_struct *items, sqlitcb *block)
{
    if (record->col_desc == nullptr || count != record->ncols)
        return false;
    const bool padded = block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
    NothingToAsk &last = last_nothing_to_ask();
    if (last.holds(record, count, items, padded))
        return true;
    for (int i = 0; i < count; ++i) {
        const sqlvar_struct &item = items[i];
        const int sqltype = _sqstype(item.sqltype, item.sqldata, nullptr, 0, item.sqlxid, block);
        if (!is_builtin(sqltype, item.sqltype) || (padded && is_varchar_kind(sqltype)))
            return false;
        const sqcoldesc &column = record->col_desc[i];
        int coltype = column.coltype;
        if (!is_builtin(coltype, (column.flags & SQD_DISTINCT) != 0 ? SQLT_DISTINCT : 0)
            || (padded && is_varchar_kind(coltype)))
            return false;
    }
    last.remember(record, count, items, padded);
    return true;
}

int limit_lvarchar(const sqlitcb *block)
{
    return sqreq::cap(block, 4, 0x04) ? kLvarcharLong : kLvarcharShort;
}

}  // namespace

namespace {

// The usual case of a prepared statement executed again with the same host types, decided in a small
// frame: the types were found to need no request last time and nothing that decides it has changed. Every
// other case goes to the full measure below, which takes the same decision on its first steps. The
// remembered types passed the full measure's check for an unplaceable host type (0xFF) before they were
// remembered, so items of the same types need not be checked for one again.
bool known_to_need_nothing(sqcursor *record, int count, const struct sqlvar_struct *items, int options,
                           sqlitcb *block)
{
    if ((options & (SQ_RT_RESEND | SQ_RT_ALWAYS)) != 0 || count <= 0 || items == nullptr
        || (!sqreq::cap(block, 4, 0x04) && items[0].sqltypename != nullptr) || record->col_desc == nullptr
        || count != record->ncols)
        return false;
    const bool padded = block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
    return last_nothing_to_ask().holds(record, count, items, padded);
}

int rettype_measured(sqcursor *record, int count, struct sqlvar_struct *items, int options, int *nonesent,
                     sqlitcb *block);

}  // namespace

extern "C" TSN_ROUND_TRIP int _sqs_rettype(sqcursor *record, int count, struct sqlvar_struct *items, int options,
                                           int *nonesent, sqlitcb *block)
{
    if (known_to_need_nothing(record, count, items, options, block)) {
        if (nonesent != nullptr)
            *nonesent = 1;
        return 0;
    }
    return rettype_measured(record, count, items, options, nonesent, block);
}

namespace {

[[gnu::noinline]] int rettype_measured(sqcursor *record, int count, struct sqlvar_struct *items, int options,
                                        int *nonesent, sqlitcb *block)
{
    int ignored = 0;
    if (nonesent == nullptr)
        nonesent = &ignored;
    *nonesent = 0;
    const bool resend = (options & SQ_RT_WRITE) != 0 && (options & SQ_RT_RESEND) != 0;
    if (resend) {
        items = record->_SQCrettype;
        count = record->nrettype;
    }
    if (count <= 0 || items == nullptr) {
        *nonesent = 1;
        return 0;
    }
    if (!sqreq::cap(block, 4, 0x04) && items[0].sqltypename != nullptr)
        cleanup_collstr(items[0].sqltypename);

    for (int i = 0; i < count; ++i) {
        if ((items[i].sqltype & SQLT_TYPEMASK) == 0xFF) {
            *nonesent = 1;
            _iqseterr(errnum::kNoStorage);
            return errnum::kNoStorage;
        }
    }
    if (nothing_to_ask(record, count, items, block)) {
        if ((options & SQ_RT_ALWAYS) == 0) {
            *nonesent = 1;
            return 0;
        }
        // Written only to replace types the server may hold from an earlier request.
        *nonesent = 2;
    }
    auto *measured = static_cast<Measured *>(std::calloc(static_cast<size_t>(count), sizeof(Measured)));
    if (measured == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return errnum::kNoMemory;
    }
    for (int i = 0; i < count; ++i)
        measured[i] = measure(items[i], options, block);

    currpipe *pipe = sqreq::pipeOf(block);
    const bool write = (options & SQ_RT_WRITE) != 0 && pipe != nullptr;
    if (write) {
        _iputint(SQLI_RETTYPE, pipe);
        _iputint((options & SQ_RT_WORDONE) != 0 ? 1 : 0, pipe);
        _iputint(count, pipe);
    }
    int variable = 0;
    for (int i = 0; i < count; ++i) {
        const sqlvar_struct &item = items[i];
        if (write) {
            _sqstype(item.sqltype, item.sqldata, nullptr, 1, item.sqlxid, block);
            if (measured[i].extended) {
                putchstr(item.sqlownername, item.sqlownername != nullptr ? item.sqlownerlen : 0, 0, 0, block, 0);
                putchstr(item.sqltypename, item.sqltypename != nullptr ? item.sqltypelen : 0, 0, 0, block, 0);
            }
            _iputlong(measured[i].length, pipe);
        }
        if (!resend && (is_variable_output(item.sqltype) || converts_boolean(record, i, measured[i])))
            ++variable;
    }
    if (!resend) {
        if ((record->flags & SQC_RETTYPE2) != 0)
            record->var_col_count = static_cast<int16_t>(variable);
        else if (variable > 0)
            record->var_col_count = 1;
        if (record->var_col_count > 0)
            alloc_coll_tuple_info(record, block);
    }

    int result = 0;
    if ((options & (SQ_RT_SAVE | SQ_RT_CHECKQUAL)) != 0) {
        const int limit = count < record->ncols ? count : record->ncols;
        // A qualifier error does not end the pass: every later item still gets its saved type, which
        // FETCH checks its host variables against.
        for (int i = 0; i < limit; ++i) {
            sqlvar_struct &item = items[i];
            const Measured &m = measured[i];
            sqlvar_struct *saved = nullptr;
            if ((options & SQ_RT_SAVE) != 0 && record->_SQCrettype != nullptr && i < record->nrettype && !resend) {
                saved = &record->_SQCrettype[i];
                std::free(saved->sqlownername);
                std::free(saved->sqltypename);
                saved->sqltype = static_cast<int16_t>(m.word);
                saved->sqllen = m.length;
                saved->sqlownername = copy_or_null(item.sqlownername);
                saved->sqltypename = copy_or_null(item.sqltypename);
                if ((item.sqlownername != nullptr && saved->sqlownername == nullptr)
                    || (item.sqltypename != nullptr && saved->sqltypename == nullptr)) {
                    result = errnum::kNoMemory;
                    break;
                }
                if (m.reduced)
                    saved->sqlflags |= kReducedFlag;
            } else if ((options & SQ_RT_SAVE) == 0 && m.reduced && (record->flags & SQC_RETTYPE2) != 0) {
                item.sqlflags |= kReducedFlag;
            }
            const int coltype = record->col_desc != nullptr ? record->col_desc[i].coltype : -1;
            const bool column_special = sq_iscollectiontype(coltype) || sq_isudttype(coltype);
            const int type = m.sqltype;
            if (!(sq_isudttype(type) || column_special))
                continue;
            auto mark = [saved]() {
                if (saved != nullptr)
                    saved->sqlitype = 1;
            };
            if (type == SQLT_UDTVAR || type == SQLT_UDTFIXED || type == SQLT_BOOLEAN) {
                mark();
            } else if (type == SQLT_LVARCHAR) {
                const sqcoldesc &column = record->col_desc[i];
                if (!is_builtin(coltype, (column.flags & SQD_DISTINCT) != 0 ? SQLT_DISTINCT : 0))
                    mark();
                if (coltype == SQLT_LVARCHAR && (options & SQ_RT_RESEND) != 0 && saved != nullptr
                    && saved->sqllen > limit_lvarchar(block))
                    saved->sqllen = limit_lvarchar(block);
            } else if (coltype == SQLT_LVARCHAR && !sq_iscollectiontype(type)) {
                if ((options & SQ_RT_SAVE) != 0 && (options & SQ_RT_RESEND) != 0 && is_char_kind(type)
                    && saved != nullptr && saved->sqllen > limit_lvarchar(block))
                    saved->sqllen = limit_lvarchar(block);
            } else {
                mark();
                if ((options & SQ_RT_CHECKQUAL) != 0 && (type == SQLT_DATETIME || type == SQLT_INTERVAL)
                    && result == 0 && *block->sqlcode_ptr >= 0)
                    result = _chk_qual(type == SQLT_INTERVAL ? 1 : 0, item.sqllen);
            }
        }
    }
    std::free(measured);
    if (result != 0)
        _iqseterr(result);
    return result;
}

}  // namespace
