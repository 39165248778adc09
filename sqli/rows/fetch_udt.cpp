// Fetched values of the kinds that carry their own length (user-defined types, LVARCHAR, BOOLEAN) into
// host variables, and the code-set conversion of fetched character fields.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/rows/fetch.h"
#include "sqlvarlen.h"

namespace {

// Decodes a field made of a flag byte, a 4-byte length and the value bytes, and stores it as the
// host variable's type requires. ldudt2host checks the header, then sends the value to a growable
// value record, a character buffer, a fixed binary area or a one-byte boolean. The indicator
// starts at 0 and becomes -1 for NULL or the source length, capped at 32767, for a cut value.
// gcv_tuple does the code-set conversion for the character path and for other callers that fill
// character hosts.
constexpr int32_t kIndicatorMax = 32767;
constexpr unsigned char kBooleanNull = 0xFF;

// A null result means no conversion is configured; callers test for it before they use gcv_tuple,
// which passes the descriptor on unchecked.
gl_cv_desc *db_to_client()
{
    RirEnv *env = CheckRirEnv();
    return env != nullptr && env->settings != nullptr ? env->settings->cv_db_to_client : nullptr;
}

bool lvarchar_kind(int host)
{
    return host == SQLT_LVARCHAR || host == CTYPE_LVARCHAR || host == CTYPE_LVARCHARPTR;
}

// The host variable is a variable-length value record.
bool record_target(const sqlvar_struct &item)
{
    const int host = item.sqltype & SQLT_TYPEMASK;
    if (host == SQLT_UDTVAR || host == CTYPE_VARBINARY || host == CTYPE_LVARCHARPTR)
        return true;
    // The same host type can also name a plain character buffer; only the flag tells that sqldata
    // points to a record.
    return (host == SQLT_LVARCHAR || host == CTYPE_LVARCHAR) && (item.sqlflags & SQLVAR_LVARPTR) != 0;
}

// n bytes into a value record, growing a buffer the runtime owns; lvarchar kinds get a terminator.
int into_record(tsn_var_t *var, const char *bytes, int32_t n, bool terminate)
{
    // Computed in 64 bits because n plus the terminator can exceed the int32_t range.
    const int64_t need = static_cast<int64_t>(n) + (terminate ? 1 : 0);
    if (var->data == nullptr || var->size < need) {
        // A buffer the runtime does not own must not be reallocated, so too small a one is an
        // error.
        if ((var->flags & TSN_VAR_OWNED) == 0)
            return errnum::kHostBufferTooSmall;
        // Asks for at least one byte, since realloc with size 0 may free the block and return
        // null.
        auto *grown = static_cast<char *>(std::realloc(var->data, static_cast<size_t>(need > 0 ? need : 1)));
        if (grown == nullptr)
            return errnum::kNoMemory;
        var->data = grown;
        var->size = static_cast<int32_t>(need);
    }
    if (n > 0)
        std::memcpy(var->data, bytes, static_cast<size_t>(n));
    if (terminate)
        var->data[n] = '\0';
    var->length = n;
    var->flags = static_cast<int16_t>(var->flags & ~TSN_VAR_NULL);
    // An empty value is marked NULL in a record, and ldudt2host sets the indicator to match.
    if (n == 0)
        var->flags = static_cast<int16_t>(var->flags | TSN_VAR_NULL);
    return 0;
}

// An LVARCHAR value into a character buffer of the program: cut to its capacity, terminated.
int into_chars(sqlvar_struct &item, const char *bytes, int32_t n, int16_t *indicator)
{
    // One byte is kept for the terminator: a sqllen of 10 takes 9 bytes of value, and a sqllen of
    // 0 is refused.
    const int32_t capacity = item.sqllen - 1;
    if (capacity < 0)
        return errnum::kHostBufferTooSmall;
    char *out = item.sqldata;
    int32_t written;
    gl_cv_desc *cv = _sqdbapi == 0 ? db_to_client() : nullptr;
    if (cv != nullptr) {
        written = gcv_tuple(bytes, n, out, capacity, '\0', indicator);
        // gcv_tuple returns only -1 after reporting through _iqseterr, so the code is taken from
        // the control block.
        if (written < 0)
            return *getsqlitcb()->sqlcode_ptr;
    } else {
        written = std::min(n, capacity);
        CPDBTOVAR(bytes, out, written);
        // The indicator gives the full length, not the stored one: 20 bytes into a sqllen of 10
        // store 9 and report 20.
        if (written < n)
            *indicator = static_cast<int16_t>(std::min(n, kIndicatorMax));
    }
    out[std::min(written, capacity)] = '\0';
    return 0;
}

}  // namespace

extern "C" {

int ldudt2host(const char *field, int32_t length, struct sqlvar_struct *item, int16_t *indicator, sqlitcb *)
{
    *indicator = 0;
    const bool null = (field[0] & 0x1) != 0;
    // For NULL the length word is ignored.
    const int32_t n = null ? 0 : ldlong(field + 1);
    const char *bytes = field + 5;
    // The length must fit in the field after its 5 header bytes: a field of 12 bytes allows n up
    // to 7.
    if (n < 0 || n > length - 5)
        return errnum::kTypeDiffers;
    const int host = item->sqltype & SQLT_TYPEMASK;
    if (item->sqldata == nullptr)
        return errnum::kNoStorage;
    if (record_target(*item)) {
        auto *var = reinterpret_cast<tsn_var_t *>(item->sqldata);
        // A NULL leaves the record's buffer allocated and its old bytes in place; readers must go
        // by the flag and length.
        if (null) {
            var->flags = static_cast<int16_t>(var->flags | TSN_VAR_NULL);
            var->length = 0;
            *indicator = -1;
            return 0;
        }
        int result = into_record(var, bytes, n, lvarchar_kind(host));
        if (result == 0 && n == 0)
            *indicator = -1;
        return result;
    }
    switch (host) {
    case SQLT_UDTFIXED:
    case CTYPE_FIXBINARY:
        if (null) {
            *indicator = -1;
            return 0;
        }
        // A longer value is refused, not cut; a shorter one leaves the remaining host bytes
        // unchanged.
        if (n > item->sqllen)
            return errnum::kHostBufferTooSmall;
        std::memcpy(item->sqldata, bytes, static_cast<size_t>(n));
        return 0;
    case SQLT_BOOLEAN:
    case CTYPE_BOOLEAN:
        // A boolean without a value byte counts as NULL, which also keeps bytes[0] from being read
        // past the field.
        if (null || n < 1) {
            item->sqldata[0] = static_cast<char>(kBooleanNull);
            *indicator = -1;
            return 0;
        }
        item->sqldata[0] = bytes[0];
        return 0;
    case SQLT_LVARCHAR:
    case CTYPE_LVARCHAR:
        if (null) {
            if (item->sqllen > 0)
                item->sqldata[0] = '\0';
            *indicator = -1;
            return 0;
        }
        return into_chars(*item, bytes, n, indicator);
    default:
        return errnum::kTypeDiffers;
    }
}

// Returns the bytes now in out, or -1 once the error is recorded. The indicator is written only on
// truncation, so the caller must set it to 0 beforehand.
int gcv_tuple(const char *in, int32_t n, char *out, int32_t capacity, char fill, int16_t *indicator)
{
    if (capacity <= 0) {
        if (n > 0)
            *indicator = static_cast<int16_t>(std::min(n, kIndicatorMax));
        return 0;
    }
    int length = n;
    int stopped = 0;
    int written = gcv_extbuf(db_to_client(), in, &length, out, capacity, &stopped);
    if (written < 0) {
        int error = get_glserror();
        _iqseterr(error == errnum::kInvalidCharacter ? errnum::kInvalidCharacter : errnum::kConversionFailed);
        return -1;
    }
    // Reports the length before conversion, which may differ from the length the whole converted
    // value would have.
    if (stopped != 0)
        *indicator = static_cast<int16_t>(std::min(n, kIndicatorMax));
    // With a fill character the result takes the whole capacity: 4 bytes written into 10 get 6
    // fill bytes, and 10 is returned.
    if (fill != '\0') {
        std::memset(out + written, fill, static_cast<size_t>(capacity - written));
        return capacity;
    }
    // A value that fills out exactly gets no terminator here; a caller that reserved a byte beyond
    // capacity, as into_chars does, adds it.
    if (written < capacity)
        out[written] = '\0';
    return written;
}

}  // extern "C"
