/*
 * hostconvert.cpp: conversion between a value record and an application's C host variable: rvalcvar
 * delivers a value into a host variable (fetched values), rcvarval builds a value record from one (input
 * values).
 *
 * A host variable is described by a host type code (or an SQL code, mapped through sqlctype), a byte
 * length and an optional 16-bit indicator. rvalcvar leaves its error in the library's last conversion
 * error and returns it; a NULL value never fails.
 */
#include "value.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/values/valinternal.h"
#include "envtable.h"
#include "oslib/storedforms/padstr.h"

namespace {

// The flags that copyCollection clears, so that a host's copy does not claim data or type
// information belonging to the value.
constexpr uint32_t kCollOwnership = TSN_COLL_OWNDATA | TSN_COLL_OWNTYPE;
// The largest and the smallest normal magnitude of a 4-byte float, held as doubles so that
// toFloatHost can test a value before narrowing it.
constexpr double kFloatMax = 3.4028234663852886e+38;
constexpr double kFloatMin = 1.1754943508222875e-38;

// The application's record for variable-length binary and lvarchar data (host codes 121 and 124).
struct VarBinary {
    // The record lives in application memory and is read and written there byte for byte, so the
    // order and widths of these fields are fixed.
    int16_t flags;   // kVarBinOwned, kVarBinNull
    int32_t length;  // bytes of data
    int32_t size;    // bytes of the buffer
    int32_t unused;
    char *data;
};
// Set when data may be enlarged with realloc. Without it the buffer is used at its given size or
// refused.
constexpr int16_t kVarBinOwned = 0x1;
constexpr int16_t kVarBinNull = 0x2;

int lowType(const val_t *val)
{
    return SQLT_BASETYPE(val->v_type);
}

bool isCollOrRowType(int sqltype)
{
    return sqltype == SQLT_ROW || sqltype == SQLT_SET || sqltype == SQLT_MULTISET || sqltype == SQLT_LIST ||
           sqltype == SQLT_COLLECTION;
}

// Records the error and returns it, so that one return statement serves both ways of reporting:
// the result and the last conversion error that rvalcvar reads.
int fail(int err)
{
    set_toerrno(err);
    return err;
}

void setIndicator(int16_t *ind, int value)
{
    if (ind != nullptr)
        *ind = static_cast<int16_t>(value);
}

// Copies the collection of a value into a collection or row host variable; the host does not own what
// the value's object owns.
void copyCollection(const val_t *val, char *host)
{
    // The flags are cleared in a local copy; the value's own record goes on owning its data.
    coll_t coll;
    std::memcpy(&coll, &val->v_coll, sizeof coll);
    coll.cl_flags &= ~kCollOwnership;
    std::memcpy(host, &coll, sizeof coll);
}

bool isCollectionValue(const val_t *val)
{
    return isCollOrRowType(rtosqltype(lowType(val)));
}

// Character host variables (char, string, varchar, lvarchar, fixchar).
int toCharHost(val_t *val, char *host, int hosttype, int len, int16_t *ind)
{
    int n = 0;
    int rc = 0;
    if (hosttype == CTYPE_FIXCHAR) {
        if (len < 0)
            rc = errnum::kHostTooShort;
        n = len;
    } else if (len > 1) {
        n = len - 1;
        host[n] = '\0';
    } else if (len == 1) {
        // A single byte holds only the NUL: the host gets an empty string and the call still
        // reports that it is too short.
        host[0] = '\0';
        rc = errnum::kHostTooShort;
    } else if (len < 0) {
        rc = errnum::kHostTooShort;
    }
    if (rc == 0)
        rc = rvalstr(val, host, n, 1);
    const bool charValue = tsn::val::isCharType(lowType(val));
    // A cut character value reports its full length: 20 bytes into a char host with len 11 give n
    // = 10 and an indicator of 20. Otherwise the indicator is 0, or 1 after an error.
    if (charValue && n != 0 && val->v_len > n)
        setIndicator(ind, val->v_len);
    else
        setIndicator(ind, rc != 0 ? 1 : 0);
    if (rc != 0)
        return fail(rc);

    switch (hosttype) {
    // Fixchar has no terminator; all len bytes are data, and a NUL at host[n] would land behind
    // the buffer.
    case CTYPE_FIXCHAR: break;
    case CTYPE_STRING:
        if (charValue && n == 0)
            n = val->v_len;
        if (n == 0)
            n = static_cast<int>(std::strlen(host));
        n = tsn_byleng(host, n);
        // With this variable set, a string that comes out empty is stored as one blank, so that it
        // differs from an empty string.
        if (n == 0 && idx_ggetenv("BLANK_STRINGS_NOT_NULL", TSN_ENV_BLANK_STRINGS_NOT_NULL) != nullptr) {
            host[0] = ' ';
            n = 1;
        }
        host[n] = '\0';
        break;
    case CTYPE_VARCHAR:
    case CTYPE_LVARCHAR:
        // A shorter value ends at its own length, an empty one at once: the blanks rvalstr padded the
        // room with are no part of it.
        if (n != 0 && (charValue || lowType(val) == SQLT_DATE) && val->v_len < n)
            host[val->v_len] = '\0';
        break;
    default:
        // Puts the terminator back at the end of the room after rvalstr has written there; the
        // padding before it stays.
        if (n != 0)
            host[n] = '\0';
        break;
    }
    return 0;
}

int toFloatHost(val_t *val, char *host)
{
    const double d = todouble(val);
    if (get_toerrno() != 0)
        return get_toerrno();
    const double a = std::fabs(d);
    // Checked on the magnitude, so both signs are covered: 1e39 and -1e-40 are refused. Zero lies
    // below the minimum too and has to be let through by itself.
    if (a != 0.0 && (a > kFloatMax || a < kFloatMin))
        return fail(errnum::kSmallFloatRange);
    const float f = static_cast<float>(d);
    std::memcpy(host, &f, sizeof f);
    return 0;
}

// Here len is a precision, not a byte count. A value of the host's own kind is copied as it stands
// when len equals its precision, is TSN_DECSIZE or is 0. With another precision it must pass
// chkprec and is then rebuilt from its printed text. Values of other kinds go through the general
// conversions.
int toDecimalHost(val_t *val, char *host, int hosttype, int len)
{
    const int type = lowType(val);
    const bool sameKind = (type == SQLT_DECIMAL && hosttype == CTYPE_DECIMAL) ||
                          (type == SQLT_MONEY && hosttype == CTYPE_MONEY);
    auto *out = reinterpret_cast<dec_t *>(host);
    if (!sameKind)
        return hosttype == CTYPE_MONEY ? todecimalmon(val, out) : todecimal(val, out);
    if (len == val->v_prec || len == TSN_DECSIZE || len == 0) {
        deccopy(&val->v_dec, out);
        return 0;
    }
    if (chkprec(&val->v_dec, len) != 0)
        return fail(errnum::kPrecision);
    // One byte more than the 80 that rvalstr is given, zeroed so that the text is terminated in
    // any case.
    char text[81] = {};
    if (const int rc = rvalstr(val, text, 80, 0); rc != 0)
        return fail(rc);
    if (const int rc = deccvasc(text, 80, out); rc != 0)
        return fail(rc);
    return 0;
}

int toFileHost(val_t *val, char *host, int len)
{
    if (lowType(val) != CTYPE_FILE && rtosqltype(val->v_type) != SQLT_CHAR)
        return fail(errnum::kNotBlobValue);
    // Checked before anything is written, so a host that is too short keeps its contents.
    if (val->v_len > len)
        return fail(errnum::kHostTooShort);
    // The rest of the host is blanks, not NULs: 5 bytes delivered into 8 leave three blanks at the
    // end.
    std::memset(host, ' ', static_cast<size_t>(len));
    if (val->v_len > 0 && val->v_data != nullptr)
        std::memcpy(host, val->v_data, static_cast<size_t>(val->v_len));
    return 0;
}

// Works on a local copy of the host's descriptor and stores it back at the end. The data goes into
// the buffer the descriptor names; that buffer grows only if it is flagged as owned, otherwise too
// small a size is an error.
int toVarBinaryHost(val_t *val, char *host, int hosttype)
{
    const int type = lowType(val);
    const bool accepted = hosttype == CTYPE_LVARCHARPTR
                              ? (type == SQLT_LVARCHAR || type == CTYPE_LVARCHAR || type == CTYPE_LVARCHARPTR)
                              : (type == SQLT_UDTVAR || type == SQLT_UDTFIXED);
    if (!accepted)
        return fail(errnum::kNoConversion);
    VarBinary desc;
    std::memcpy(&desc, host, sizeof desc);
    // The value already uses the host's own buffer, so there is nothing to copy.
    if (desc.data != nullptr && desc.data == val->v_data)
        return 0;
    const int length = val->v_len > 0 ? val->v_len : 0;
    // The lvarchar form needs a byte for the NUL: 3 bytes of data ask for a size of 4, while the
    // binary form asks for 3.
    const int size = hosttype == CTYPE_LVARCHARPTR ? length + 1 : length;
    int rc = 0;
    if (desc.size < size) {
        if ((desc.flags & kVarBinOwned) != 0) {
            char *grown = static_cast<char *>(std::realloc(desc.data, static_cast<size_t>(size)));
            // A failed realloc leaves the old block allocated, so desc.data keeps pointing at it;
            // only size and length drop to 0.
            if (grown == nullptr) {
                desc.size = 0;
                desc.length = 0;
                rc = errnum::kCollectionNoMemory;
            } else {
                desc.data = grown;
                desc.size = size;
            }
        } else {
            rc = errnum::kHostBufferTooSmall;
        }
    }
    if (rc == 0 && length > 0 && val->v_data != nullptr) {
        std::memcpy(desc.data, val->v_data, static_cast<size_t>(length));
        if (hosttype == CTYPE_LVARCHARPTR)
            desc.data[length] = '\0';
        desc.length = size;
        desc.flags = static_cast<int16_t>(desc.flags & ~kVarBinNull);
    }
    // Needed after a failure too: realloc may have moved the buffer, and the host would otherwise
    // keep a stale pointer or size.
    std::memcpy(host, &desc, sizeof desc);
    return rc != 0 ? fail(rc) : 0;
}

// Every host type other than the character ones; the error is left as the last conversion error.
void toOtherHost(val_t *val, char *host, int hosttype, bool fourBytes, int len)
{
    switch (hosttype) {
    case CTYPE_SHORT: {
        // Numbers are converted into a local and copied as bytes, so host need not be aligned. The
        // copy is made even if the conversion failed; the error, not the host's contents, tells
        // whether the value counts.
        const auto v = static_cast<int16_t>(toint(val));
        std::memcpy(host, &v, sizeof v);
        break;
    }
    case CTYPE_INT: {
        const int32_t v = tolong(val);
        std::memcpy(host, &v, sizeof v);
        break;
    }
    case CTYPE_LONG: {
        const int32_t v = tolong(val);
        // rvalcvar turns CTYPE_INT into CTYPE_LONG with fourBytes set. Without the flag the host
        // variable is 8 bytes wide and the value is sign-extended, so -1 fills all of them.
        if (fourBytes) {
            std::memcpy(host, &v, sizeof v);
        } else {
            const int64_t wide = v;
            std::memcpy(host, &wide, sizeof wide);
        }
        break;
    }
    case CTYPE_DATE: {
        const int32_t v = todate(val);
        std::memcpy(host, &v, sizeof v);
        break;
    }
    case CTYPE_INT8: {
        tsn_int8_t v;
        toint8(val, &v);
        std::memcpy(host, &v, sizeof v);
        break;
    }
    case CTYPE_DOUBLE: {
        const double v = todouble(val);
        std::memcpy(host, &v, sizeof v);
        break;
    }
    // The result can be dropped here: the error is also in the last conversion error, where
    // rvalcvar picks it up.
    case CTYPE_FLOAT: toFloatHost(val, host); break;
    case CTYPE_DECIMAL:
    case CTYPE_MONEY: toDecimalHost(val, host, hosttype, len); break;
    case CTYPE_DTIME: todatetime(val, reinterpret_cast<dtime_t *>(host), len); break;
    case CTYPE_INTERVAL: tointerval(val, reinterpret_cast<intrvl_t *>(host), len); break;
    case CTYPE_BOOLEAN: tocbool(val, host); break;
    case CTYPE_LOCATOR:
        if (rtosqltype(val->v_type) == SQLT_BYTE || rtosqltype(val->v_type) == SQLT_TEXT) {
            if (val->v_locp != nullptr)
                std::memcpy(host, val->v_locp, TSN_LOCSIZE);
        } else {
            fail(errnum::kNotBlobValue);
        }
        break;
    case CTYPE_FILE: toFileHost(val, host, len); break;
    case CTYPE_COLLECTION:
    case CTYPE_ROW:
        if (isCollectionValue(val))
            copyCollection(val, host);
        else
            fail(errnum::kCollectionKinds);
        break;
    case CTYPE_FIXBINARY:
        // Only fixed-size opaque data fits this host type, and it is refused rather than cut when
        // longer than len. A shorter value leaves the rest of the host as it was.
        if (lowType(val) != SQLT_UDTFIXED)
            fail(errnum::kNoConversion);
        else if (val->v_len > len)
            fail(errnum::kHostBufferTooSmall);
        else if (val->v_len > 0 && val->v_data != nullptr)
            std::memcpy(host, val->v_data, static_cast<size_t>(val->v_len));
        break;
    case CTYPE_VARBINARY:
    case CTYPE_LVARCHARPTR: toVarBinaryHost(val, host, hosttype); break;
    default: break;
    }
}

// The digit count comes from application memory, so rcvarval checks it against the size of the
// digit array before it copies the decimal.
bool validDecimal(const dec_t *d)
{
    return d->ndigits >= 0 && d->ndigits <= DECSIZE;
}

} // namespace

extern "C" {

// First maps ctype to a host type, then settles NULL, then hands character types to toCharHost and
// the rest to toOtherHost. The latter reports through the last conversion error alone, which is
// why that is cleared first and read back at the end.
int rvalcvar(val_t *val, char *host, int ctype, int len, int16_t *ind)
{
    set_toerrno(0);
    int hosttype = ctype;
    bool fourBytes = false;
    if (ctype == CTYPE_INT) {
        hosttype = CTYPE_LONG;
        fourBytes = true;
    } else if (ctype >= 0 && ctype <= SQLT_MAXTYPE) {
        // The range test before this keeps the index inside sqlctype; codes above it are taken as
        // host types already.
        hosttype = sqlctype[ctype];
    }
    if (val->v_ind < 0) {
        if (host == nullptr) {
            setIndicator(ind, -1);
            return 0;
        }
        if (hosttype == CTYPE_COLLECTION || hosttype == CTYPE_ROW) {
            // Even a NULL collection is copied, so the host receives its record before rsetnull
            // marks it. A mismatch is only recorded as the last error; the call still returns 0.
            if (isCollectionValue(val))
                copyCollection(val, host);
            else
                set_toerrno(errnum::kCollectionKinds);
        }
        // Takes the caller's ctype, not the mapped hosttype, in which CTYPE_INT has become the
        // wider CTYPE_LONG.
        rsetnull(ctype, host);
        setIndicator(ind, -1);
        return 0;
    }

    // A present value with nowhere to go is not delivered, and says so.
    if (host == nullptr)
        return -1;

    switch (hosttype) {
    case CTYPE_CHAR:
    case CTYPE_STRING:
    case CTYPE_VARCHAR:
    case CTYPE_LVARCHAR:
    case CTYPE_FIXCHAR: return toCharHost(val, host, hosttype, len, ind);
    default: break;
    }
    if (hosttype < CTYPE_FIRST || hosttype > CTYPE_LAST)
        return 0;
    toOtherHost(val, host, hosttype, fourBytes, len);
    const int rc = get_toerrno();
    setIndicator(ind, rc != 0 ? 1 : 0);
    return rc;
}

// Fills val in three steps: its type from ctype, then the NULL test, then the data. Character,
// binary, file and locator values point at the application's memory instead of copying it, so that
// memory must outlive val. Returns -1 for an unknown type, a missing host that is not flagged
// NULL, or a malformed decimal; val may then be partly filled.
int rcvarval(char *host, int ctype, val_t *val, int len, int16_t *ind)
{
    std::memset(val, 0, sizeof *val);
    if (ctype >= 0 && ctype <= SQLT_MAXTYPE)
        val->v_type = static_cast<int16_t>(ctype);
    else if (ctype == CTYPE_INT)
        val->v_type = SQLT_INTEGER;
    else if (ctype >= CTYPE_FIRST && ctype <= CTYPE_LAST)
        val->v_type = sqlstype[ctype - CTYPE_FIRST];
    else
        return -1;

    int effective = ctype;
    // An lvarchar with no length given is not a character array but a VarBinary descriptor. Both
    // the NULL test and the switch below must see it as one, while val's type still follows ctype.
    const int low = ctype & 0xFF;
    if ((low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR || low == CTYPE_LVARCHARPTR) && len == 0)
        effective = CTYPE_LVARCHARPTR;

    bool null = false;
    // A negative indicator decides alone, and host may then be null. Without it host is required,
    // and its contents tell whether it holds the NULL form of its type.
    if (ind != nullptr && *ind < 0)
        null = true;
    else if (host == nullptr)
        return -1;
    else
        null = risnull(effective, host) != 0;

    const int vtype = lowType(val);
    if (null) {
        val->v_ind = -1;
        if (vtype == SQLT_CHAR || vtype == SQLT_NCHAR || vtype == SQLT_VARCHAR || vtype == SQLT_NVARCHAR ||
            val->v_type == SQLT_LVARCHAR) {
            // A NULL character value still carries the host's address and length; v_ind is what
            // marks it.
            val->v_data = host;
            val->v_len = len;
            val->v_flags = 0;
        } else if (vtype == SQLT_BYTE || vtype == SQLT_TEXT) {
            val->v_blob.tb_flags |= TBLOB_NULL;
        } else if (isCollOrRowType(vtype)) {
            // A collection's type information can come only from the host record, so here a null
            // host fails even though the indicator says NULL.
            if (host == nullptr)
                return -1;
            coll_t coll;
            std::memcpy(&coll, host, sizeof coll);
            // The record is taken over only if it carries type information of either kind;
            // otherwise v_coll stays zeroed.
            if (coll.cl_typeinfo != nullptr || coll.cl_svr_typeinfo != nullptr) {
                std::memcpy(&val->v_coll, &coll, sizeof coll);
                val->v_prec = 0;
            }
        }
        return 0;
    }

    bool intGiven = false;
    int hosttype = effective;
    if (hosttype == CTYPE_INT) {
        hosttype = CTYPE_LONG;
        intGiven = true;
    } else if (hosttype >= 0 && hosttype <= SQLT_MAXTYPE) {
        hosttype = sqlctype[hosttype];
    }

    switch (hosttype) {
    case CTYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, host, sizeof v);
        val->v_int = v;
        val->v_prec = 0x500;
        break;
    }
    case CTYPE_INT:
    case CTYPE_DATE:
        std::memcpy(&val->v_int, host, sizeof val->v_int);
        val->v_prec = 0xA00;
        break;
    case CTYPE_LONG:
        if (intGiven) {
            std::memcpy(&val->v_int, host, sizeof val->v_int);
        } else {
            int64_t v;
            std::memcpy(&v, host, sizeof v);
            // v_int holds 32 bits, so the low half of the 8-byte long is kept; -1 stays -1.
            val->v_int = static_cast<int32_t>(static_cast<uint32_t>(v));
        }
        val->v_prec = 0xA00;
        break;
    case CTYPE_FLOAT: std::memcpy(&val->v_float, host, sizeof val->v_float); break;
    case CTYPE_DOUBLE: std::memcpy(&val->v_double, host, sizeof val->v_double); break;
    case CTYPE_INT8:
        tsn_int8copy(reinterpret_cast<const tsn_int8_t *>(host), &val->v_int8);
        val->v_prec = 0x1300;
        break;
    case CTYPE_DECIMAL:
    case CTYPE_MONEY: {
        dec_t d;
        std::memcpy(&d, host, sizeof d);
        if (!validDecimal(&d))
            return -1;
        deccopy(&d, &val->v_dec);
        // The caller's len becomes the precision, matching its meaning in toDecimalHost.
        val->v_prec = static_cast<int16_t>(len);
        break;
    }
    case CTYPE_DTIME:
    case CTYPE_INTERVAL: {
        // Both kinds are read through dtime_t, which relies on an interval having the same layout.
        // The qualifier comes from the record itself; len is not used.
        dtime_t dt;
        std::memcpy(&dt, host, sizeof dt);
        if (!validDecimal(&dt.dt_dec))
            return -1;
        deccopy(&dt.dt_dec, &val->v_dec);
        val->v_prec = dt.dt_qual;
        break;
    }
    case CTYPE_CHAR:
    case CTYPE_VARCHAR:
    case CTYPE_LVARCHAR:
        val->v_data = host;
        // A positive len is an upper bound, not the length: "abc" gives 3 with len 10 and 2 with
        // len 2. With len 0 or less the text must end in a NUL.
        val->v_len = len <= 0 ? static_cast<int32_t>(std::strlen(host))
                              : static_cast<int32_t>(strnlen(host, static_cast<size_t>(len)));
        break;
    case CTYPE_STRING:
        val->v_data = host;
        val->v_len = static_cast<int32_t>(std::strlen(host));
        break;
    case CTYPE_FIXCHAR:
        val->v_data = host;
        // There is no terminator to look for, so all len bytes, trailing blanks included, belong
        // to the value.
        val->v_len = len;
        break;
    case CTYPE_LOCATOR: val->v_locp = host; break;
    case CTYPE_FILE:
        val->v_data = host;
        val->v_len = len;
        // Set outright, because the type worked out from ctype at the top need not be CTYPE_FILE,
        // which toFileHost tests for.
        val->v_type = CTYPE_FILE;
        break;
    case CTYPE_COLLECTION:
    case CTYPE_ROW: std::memcpy(&val->v_coll, host, sizeof val->v_coll); break;
    case CTYPE_FIXBINARY:
    case CTYPE_BOOLEAN:
        val->v_data = host;
        val->v_len = len;
        break;
    case CTYPE_VARBINARY:
    case CTYPE_LVARCHARPTR: {
        VarBinary desc;
        // Only the descriptor is copied; v_data then points at the application's buffer, which val
        // does not own.
        std::memcpy(&desc, host, sizeof desc);
        val->v_len = desc.length;
        val->v_data = desc.data;
        break;
    }
    default: break;
    }
    return 0;
}

} // extern "C"
