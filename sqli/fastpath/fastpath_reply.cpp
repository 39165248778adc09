// The reply items of routine calls: the routine id (101), the results (103) with the reader of one
// result value, and the routine's description (104). The first error of a reply stays; every item is
// read whole whatever failed, so that the reply loop stays in step with the stream.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collection.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "int8.h"
#include "sqli/collections/collvar.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/fastpath/fastpath_internal.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/connection/session_read.h"
#include "sqlvarlen.h"

namespace {

constexpr int32_t kChunk = 4096;
constexpr int kExtendedTypeFlag = 0x800;
// Items of a description list: flag byte, 16-bit type, 32-bit length; then, from servers with extended
// items, 32-bit, 16-bit and 16-bit words.
constexpr int32_t kItemBytes = 7;
constexpr int32_t kExtendedItemBytes = 15;

fproutine_call *call_of(const sqcursor *record)
{
    return record != nullptr ? static_cast<fproutine_call *>(record->fp_call) : nullptr;
}

// One result value as it came off the wire.
struct WireValue {
    int type = 0;           // the type word
    int low = 0;            // its SQL type code
    bool null = false;
    uint16_t word = 0;      // length or qualifier word
    int32_t integer = 0;    // SMALLINT (widened), INTEGER, SERIAL, DATE
    double number = 0;      // FLOAT, SMALLFLOAT
    dec_t dec{};            // DECIMAL, MONEY, DATETIME, INTERVAL
    tsn_int8_t int8{};      // INT8, SERIAL8
    std::string bytes;      // character, collection, UDT and BOOLEAN data
    bool complete = true;   // false when the stream ended inside the data
};

bool is_char_type(int sqltype)
{
    return sqltype == SQLT_CHAR || sqltype == SQLT_VARCHAR || sqltype == SQLT_NCHAR || sqltype == SQLT_NVARCHAR ||
           sqltype == SQLT_LVARCHAR;
}

// n data bytes and the pad when n is odd, taken as the stream delivers them: a length the stream does not
// hold costs no more memory than the bytes that came.
void read_data(uint32_t n, WireValue &value, currpipe *pipe)
{
    char chunk[kChunk];
    for (uint32_t left = n; left > 0;) {
        const int32_t piece = static_cast<int32_t>(left < kChunk ? left : kChunk);
        _igetbuf(chunk, piece, pipe);
        if (pipe->recv_failed != 0) {
            value.complete = false;
            return;
        }
        value.bytes.append(chunk, static_cast<size_t>(piece));
        left -= static_cast<uint32_t>(piece);
    }
    if ((n & 1) != 0)
        _igetpad(pipe);
}

void read_value(WireValue &value, sqlitcb *block, currpipe *pipe)
{
    value.type = static_cast<int>(_igetunsigned(pipe));
    value.low = value.type & SQLT_TYPEMASK;
    const bool extended = (value.low > SQLT_SERIAL8 && value.low != SQLT_REFSERIAL8) ||
                          (value.type & kExtendedTypeFlag) != 0;
    if (extended && sqreq::cap(block, 0, 0x20)) {
        _igetint(pipe);
        _igetint(pipe);
    }
    value.null = static_cast<int16_t>(_igetint(pipe)) < 0;
    value.word = static_cast<uint16_t>(_igetunsigned(pipe));
    if (value.null)
        return;
    switch (value.low) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
    case SQLT_LVARCHAR:
        read_data(_igetunsigned(pipe), value, pipe);
        break;
    case SQLT_SMALLINT:
        value.integer = static_cast<int16_t>(_igetint(pipe));
        break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
        value.integer = _igetlong(pipe);
        break;
    case SQLT_FLOAT:
        value.number = _igetdbl(pipe);
        break;
    case SQLT_SMALLFLOAT:
        value.number = _igetfloat(pipe);
        break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        _igetdecimal(&value.dec, pipe);
        break;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        _igetint8(&value.int8, pipe);
        break;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
        _igetint(pipe);
        read_data(static_cast<uint32_t>(_igetlong(pipe)), value, pipe);
        break;
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_BOOLEAN:
        read_data(static_cast<uint32_t>(_igetlong(pipe)), value, pipe);
        break;
    default:
        break;
    }
}

void set_indicator(sqlvar_struct *item, int16_t ind)
{
    if (item->sqlind != nullptr)
        *item->sqlind = ind;
    if (item->sqlidata != nullptr)
        _sqindhost(ind, item->sqlitype, item->sqlidata, item->sqlilen);
}

// A var-length host record that the runtime owns and fills.
char *new_var_record()
{
    auto *record = static_cast<tsn_var_t *>(std::calloc(1, sizeof(tsn_var_t)));
    if (record != nullptr)
        record->flags = TSN_VAR_OWNED;
    return reinterpret_cast<char *>(record);
}

// Character data for the client: the database code set converted to the client's when a converter
// exists and no DBAPICODE table is in force. 0 or an error number.
int to_client(std::string &text)
{
    if (_sqdbapi != 0 || text.empty())
        return 0;
    RirEnv *env = CheckRirEnv();
    gl_cv_desc *cv = env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
    if (cv == nullptr)
        return 0;
    char *converted = nullptr;
    int length = static_cast<int>(text.size());
    int produced = gcv_malloc(cv, text.data(), &length, &converted);
    if (produced < 0 || converted == nullptr) {
        std::free(converted);
        int32_t error = get_glserror();
        return error < 0 ? error : errnum::kNoMemory;
    }
    text.assign(converted, static_cast<size_t>(produced));
    std::free(converted);
    return 0;
}

int deliver_collection(sqlvar_struct *item, WireValue &value, sqlitcb *block)
{
    const int ctype = sq_hostctype(item->sqltype & SQLT_TYPEMASK);
    if (ctype != CTYPE_COLLECTION && ctype != CTYPE_ROW)
        return errnum::kCollectionDiffers;
    if ((value.low == SQLT_ROW) != (ctype == CTYPE_ROW))
        return errnum::kCollectionDiffers;
    auto *coll = reinterpret_cast<coll_t *>(item->sqldata);
    const int long_names = sqreq::cap(block, 1, 0x20) ? 1 : 0;
    if (int r = clvar::loadHostCollection(value.bytes.data(), static_cast<int>(value.bytes.size()), coll, 0,
                                          long_names);
        r != 0)
        return r;
    if ((coll->cl_flags & TSN_COLL_ISNULL) == 0)
        set_indicator(item, 0);
    return 0;
}

// Stores a value read off the wire into the result item: 0 or the error number.
int deliver(sqlvar_struct *item, WireValue &value, sqlitcb *block)
{
    const int host = item->sqltype & SQLT_TYPEMASK;
    const int sqltype = rtosqltype(host);
    const bool bare = item->sqldata == nullptr;
    // These hosts' data area is a var-length record, also the LVARCHAR pointer's, which counts as character.
    const bool var_record = sqltype == SQLT_UDTVAR || host == CTYPE_VARBINARY || host == CTYPE_LVARCHARPTR;
    if (bare && !(item->sqllen == 0 && (is_char_type(sqltype) || var_record))) {
        if (value.null) {
            set_indicator(item, -1);
            return 0;
        }
        return errnum::kNoStorage;
    }
    if (value.null) {
        if (bare) {
            item->sqldata = var_record ? new_var_record() : static_cast<char *>(std::calloc(1, 1));
            if (item->sqldata == nullptr)
                return errnum::kNoMemory;
            // The item now has a buffer: its length says how big, or a later value into the same item
            // would be taken as one of unbounded length.
            if (!var_record)
                item->sqllen = 1;
        }
        rsetnull(host, item->sqldata);
        set_indicator(item, -1);
        return 0;
    }
    if (!value.complete)
        return 0;  // the stream failed inside the value: its error is recorded already
    if (sq_iscollectiontype(value.low))
        return bare ? errnum::kCollectionDiffers : deliver_collection(item, value, block);

    val_t val{};
    val.v_type = static_cast<int16_t>(value.low);
    val.v_prec = static_cast<int16_t>(value.word);
    switch (value.low) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_NCHAR:
    case SQLT_NVARCHAR:
    case SQLT_LVARCHAR:
        if (int error = to_client(value.bytes); error != 0)
            return error;
        [[fallthrough]];
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_BOOLEAN:
        val.v_data = value.bytes.data();  // std::string keeps the terminating NUL after the bytes
        val.v_len = static_cast<int32_t>(value.bytes.size());
        break;
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
        val.v_int = value.integer;
        break;
    case SQLT_FLOAT:
        val.v_double = value.number;
        break;
    case SQLT_SMALLFLOAT:
        val.v_float = static_cast<float>(value.number);
        break;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        val.v_dec = value.dec;
        break;
    case SQLT_INT8:
    case SQLT_SERIAL8:
        val.v_int8 = value.int8;
        break;
    default:
        break;
    }
    if (value.low == SQLT_UDTVAR && sqltype == SQLT_LVARCHAR)
        val.v_type = SQLT_LVARCHAR;
    else if (value.low == SQLT_UDTVAR && sqltype == SQLT_UDTFIXED)
        val.v_type = SQLT_UDTFIXED;

    if (item->sqllen == 0 && !bare &&
        (value.low == SQLT_DECIMAL || value.low == SQLT_MONEY || value.low == SQLT_DATETIME ||
         value.low == SQLT_INTERVAL))
        item->sqllen = value.word;
    if (bare) {
        // Room for the data as it came, or for the display text of a value of another type.
        const bool has_bytes = is_char_type(value.low) || value.low == SQLT_UDTVAR || value.low == SQLT_UDTFIXED ||
                               value.low == SQLT_BOOLEAN;
        const int32_t width = has_bytes ? static_cast<int32_t>(value.bytes.size()) : rtypwidth(value.low, value.word);
        if (width < 0 || width == INT32_MAX)
            return errnum::kNoStorage;
        if (var_record) {
            item->sqldata = new_var_record();  // the conversion sizes its buffer
            item->sqllen = width;
        } else {
            item->sqllen = width + 1;
            item->sqldata = static_cast<char *>(std::calloc(static_cast<size_t>(item->sqllen), 1));
        }
        if (item->sqldata == nullptr)
            return errnum::kNoMemory;
    }
    if (is_char_type(value.low) && val.v_len == 0 && sq_ischarhost(sq_hostctype(host)) != 0) {
        item->sqldata[0] = '\0';
        item->sqllen = 1;
        set_indicator(item, 0);
        return 0;
    }
    int16_t ind = 0;
    if (int r = rvalcvar(&val, item->sqldata, host, item->sqllen, &ind); r != 0)
        return r;
    set_indicator(item, ind);
    return 0;
}

void clear_desc(fproutine_desc *desc)
{
    std::free(desc->first_items);
    std::free(desc->first_flags);
    std::free(desc->second_items);
    std::free(desc->second_flags);
    std::memset(desc, 0, sizeof *desc);
}

int64_t int8_value(const tsn_int8_t &value)
{
    int64_t out = 0;
    int8totsnm_off_t(&value, &out);
    return out;
}

// One list of the description: its count, then its items; skipped unread once an error is recorded.
void read_list(int16_t *count, fproutine_item **items, unsigned char **flags, sqlitcb *block, currpipe *pipe)
{
    const int n = static_cast<int>(_igetunsigned(pipe));
    const bool extended = sqreq::cap(block, 0, 0x10);
    const int32_t item_bytes = extended ? kExtendedItemBytes : kItemBytes;
    if (n <= 0)
        return;
    if (sq_code(block) == 0) {
        *flags = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(n), 1));
        *items = static_cast<fproutine_item *>(std::calloc(static_cast<size_t>(n), sizeof(fproutine_item)));
        if (*flags == nullptr || *items == nullptr) {
            std::free(*flags);
            std::free(*items);
            *flags = nullptr;
            *items = nullptr;
            _iqseterr(errnum::kNoMemory);
        }
    }
    if (sq_code(block) != 0 || *items == nullptr) {
        sqread::skip_raw(n * item_bytes, pipe);
        return;
    }
    *count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        fproutine_item &item = (*items)[i];
        (*flags)[i] = static_cast<unsigned char>(_igetbyte(pipe));
        item.type = static_cast<int32_t>(_igetunsigned(pipe));
        item.length = _igetlong(pipe);
        if (extended) {
            item.ext_id = _igetlong(pipe);
            item.ext_a = static_cast<int16_t>(_igetint(pipe));
            item.ext_b = static_cast<int16_t>(_igetint(pipe));
        }
    }
}

}  // namespace

extern "C" {

void _sqg_getroutine(sqcursor *record, sqlitcb *block)
{
    const int32_t id = _igetlong(_sqcurpipe(block));
    fproutine_call *call = call_of(record);
    if (call == nullptr) {
        _sqproterr(block, SQLI_GETROUTINE);
        return;
    }
    call->id = id;
}

void _sqr_val(sqlvar_struct *item, sqlitcb *block)
{
    WireValue value;
    read_value(value, block, _sqcurpipe(block));
    if (item == nullptr)
        return;
    if (int error = deliver(item, value, block); error != 0)
        _iqseterr(error);
}

void _sqg_fproutine(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    const int count = static_cast<int>(_igetunsigned(pipe));
    const bool fits = record != nullptr && count == record->nout && (count == 0 || record->out_vars != nullptr);
    if (!fits)
        _iqseterr(errnum::kMarkerCount);
    // Values that cannot be stored are still read, so that the next reply item is read in step.
    for (int i = 0; i < count && pipe->recv_failed == 0; ++i) {
        sqlvar_struct *item = fits && sq_code(block) == 0 ? &record->out_vars[i] : nullptr;
        _sqr_val(item, block);
    }
}

void _sqg_fparam(sqcursor *record, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    fproutine_call *call = call_of(record);
    if (call == nullptr || call->desc == nullptr) {
        // Its length depends on what was asked, so nothing after it can be read in step.
        _sqproterr(block, SQLI_FPARAM);
        _sqr_stop(block);
        return;
    }
    fproutine_desc *desc = call->desc;
    const bool lookup = call->mode == FP_MODE_LOOKUP;
    // A call refreshes only the handle fields: the lists that a lookup gave the program stay its own.
    if (lookup)
        clear_desc(desc);
    desc->marker = FPROUTINE_FILLED;
    tsn_int8_t handle{};
    _igetint8(&handle, pipe);
    int32_t handle_id = 0;
    const int range = tsn_int8tolong(&handle, &handle_id);
    desc->handle_id = handle_id;
    desc->handle_word = static_cast<uint32_t>(_igetlong(pipe));
    desc->handle_byte = static_cast<unsigned char>(_igetbyte(pipe));
    if (range != 0)
        _iqseterr(errnum::kInt8Range);
    if (lookup) {
        desc->word_a = static_cast<uint32_t>(_igetlong(pipe));
        tsn_int8_t b{};
        _igetint8(&b, pipe);
        desc->value_b = int8_value(b);
        desc->word_c = static_cast<uint32_t>(_igetlong(pipe));
        read_list(&desc->first_count, &desc->first_items, &desc->first_flags, block, pipe);
        read_list(&desc->second_count, &desc->second_items, &desc->second_flags, block, pipe);
    }
    if (sq_code(block) != 0) {
        if (lookup) {
            clear_desc(desc);
        } else {
            desc->marker = 0;
            desc->handle_id = 0;
            desc->handle_word = 0;
            desc->handle_byte = 0;
        }
    }
}

}  // extern "C"
