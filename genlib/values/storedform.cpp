/*
 * storedform.cpp: the stored (row-buffer) form of every SQL type: rvaldata writes a value record into
 * the form of a column, rdataval reads a column's form into a value record; also the variable-length
 * form of LVARCHAR, UDT and BOOLEAN values (studt, ldudt) and the NULL BYTE/TEXT and collection records.
 *
 * Two constexpr tables, indexed by the low byte of the column type, name the entry of each type; a type
 * without an entry gives -1285. Writers leave the buffer untouched when they fail early.
 */
#include "value.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "errnums.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/control/gentcb.h"
#include "genlib/values/valinternal.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "oslib/storedforms/padstr.h"

namespace {

// Stands in for the limit when an LVARCHAR column reaches writeLvarchar with collen 0.
constexpr int kDefaultLvarcharLimit = 2048;
// The largest finite and the smallest normal single-precision magnitudes, held as doubles so that
// writeSmallfloat can test a value before it is narrowed.
constexpr double kFloatMax = 3.4028234663852886e+38;
constexpr double kFloatMin = 1.1754943508222875e-38;

using tsn::val::isCharType;
using tsn::val::partialCharBytes;

// Column type words also carry flag bits such as SQLT_NONULL and SQLT_DISTINCT, so type
// comparisons and table lookups go through this, while flag tests need the raw word.
int lowType(int type)
{
    return SQLT_BASETYPE(type);
}

bool isNull(const val_t *val)
{
    return val->v_ind < 0;
}

bool isBlobType(int type)
{
    return type == SQLT_BYTE || type == SQLT_TEXT;
}

bool isCollKind(int type)
{
    return type == SQLT_SET || type == SQLT_MULTISET || type == SQLT_LIST || type == SQLT_COLLECTION;
}

// What an entry of the value-to-stored table reports besides its error: whether what it stored counts
// as NULL (or as an empty value), which a NOT NULL column refuses.
struct Stored {
    int error = 0;
    // rvaldata looks at this after the writer returns, so a NOT NULL refusal based on it comes
    // when the buffer already holds the new bytes.
    bool null = false;
};

using Writer = Stored (*)(val_t *val, char *buf, int coltype, int collen);

// Length of a character value's data that its data pointer makes usable.
int charLen(const val_t *val)
{
    // A negative length also becomes 0, which keeps the sizes later passed to memcpy and memset
    // from wrapping to huge values.
    return val->v_data != nullptr && val->v_len > 0 ? val->v_len : 0;
}

// Copies k bytes of a character value into dst and blanks a character that the cut at k splits.
void copyCut(const val_t *val, char *dst, int k)
{
    // Callers rule out a null v_data and keep k within both the value and the target. If the cut
    // falls at k = 5 and 2 bytes there belong to a split character, bytes 3 and 4 become blanks
    // and the stored length stays 5.
    std::memcpy(dst, val->v_data, static_cast<size_t>(k));
    const int partial = partialCharBytes(val->v_data, val->v_len, k);
    if (partial > 0)
        std::memset(dst + k - partial, ' ', static_cast<size_t>(partial));
}

// The form is exactly collen bytes without a length, so the unused tail has to be filled. A column
// length of zero or less writes nothing and reports no error.
Stored writeChar(val_t *val, char *buf, int coltype, int collen)
{
    if (collen <= 0)
        return {};
    const char pad = (val->v_flags & TSN_VAL_NULPAD) != 0 ? '\0' : ' ';
    const bool isChar = isCharType(lowType(val->v_type));
    // A character value without data is stored as NULL, as the variable-length forms do.
    if (isNull(val) || (isChar && val->v_data == nullptr)) {
        // The zero first byte is what readChar takes for NULL; the rest gets the pad so that no
        // old row bytes remain.
        buf[0] = '\0';
        std::memset(buf + 1, pad, static_cast<size_t>(collen - 1));
        return {0, true};
    }
    if (!isChar)
        return {rvalstr(val, buf, collen, 1), false};
    const int len = charLen(val);
    // An overlong value is refused only when ansidb is set. Otherwise it is cut: 10 bytes for a
    // 4-byte column store the first 4.
    if (ansidb && tsn_byleng(val->v_data, len) > collen)
        return {errnum::kColumnValueTooLong, false};
    const int k = len < collen ? len : collen;
    copyCut(val, buf, k);
    std::memset(buf + k, pad, static_cast<size_t>(collen - k));
    // An empty string is reported like a NULL, so a NOT NULL column refuses it. writeVarchar
    // differs here, because its length byte can tell the two apart.
    return {0, len == 0};
}

// The form is one length byte followed by max data bytes, with the part after the value zeroed.
Stored writeVarchar(val_t *val, char *buf, int coltype, int collen)
{
    // The low byte of collen holds the maximum size and the higher bits play no part: 0x0A14 gives
    // 0x14, or 20 bytes.
    const int max = collen & 0xFF;
    const bool isChar = isCharType(lowType(val->v_type));
    if (isNull(val) || (isChar && val->v_data == nullptr)) {
        // NULL is length 1 with a zero data byte. An empty string has length 0, so readVarchar can
        // tell them apart.
        buf[0] = 1;
        std::memset(buf + 1, 0, static_cast<size_t>(max));
        return {0, true};
    }
    if (!isChar) {
        const int rc = rvalstr(val, buf + 1, max, 1);
        // rvalstr returns just an error code, so the length has to be measured in the converted
        // text afterwards.
        buf[0] = static_cast<char>(tsn_byleng(buf + 1, max));
        return {rc, false};
    }
    const int len = charLen(val);
    if (ansidb && len > max)
        return {errnum::kColumnValueTooLong, false};
    const int k = len < max ? len : max;
    copyCut(val, buf + 1, k);
    std::memset(buf + 1 + k, 0, static_cast<size_t>(max - k));
    // k cannot exceed 255 because max is masked to one byte. The reader must take this byte as
    // unsigned, or lengths above 127 would turn negative.
    buf[0] = static_cast<char>(k);
    return {0, false};
}

Stored writeLvarchar(val_t *val, char *buf, int coltype, int collen)
{
    const int type = lowType(val->v_type);
    const bool isChar = isCharType(type);
    if (isNull(val) || (isChar && val->v_data == nullptr)) {
        // With the NULL argument set, studt ignores the pointer and length, so v_data may be null
        // here.
        studt(buf, val->v_data, val->v_len, 1);
        return {0, true};
    }
    if (isChar) {
        const int limit = collen != 0 ? collen : kDefaultLvarcharLimit;
        int len = charLen(val);
        // The limit applies to the other character types; a value that is itself LVARCHAR is
        // stored at its full length.
        if (type != SQLT_LVARCHAR && len > limit) {
            if (ansidb)
                return {errnum::kColumnValueTooLong, false};
            // A character split by the limit is dropped, not blanked as in copyCut, since this
            // form records its own length. With limit 10 and 1 partial byte, 9 bytes are stored.
            len = limit - partialCharBytes(val->v_data, len, limit);
        }
        studt(buf, val->v_data, len, 0);
        return {};
    }
    // Values of these types are stored as text: rvalstr converts them into an 80-byte field, and
    // the remaining types have no conversion to LVARCHAR.
    if (type <= SQLT_SERIAL8 || type == SQLT_REFSERIAL8 || type == SQLT_BOOLEAN) {
        char text[81];
        std::memset(text, ' ', sizeof text);
        const int rc = rvalstr(val, text, 80, 1);
        if (rc != 0)
            return {rc, false};
        // Trims the blank padding in place. The 81st byte of the array leaves room for the
        // terminator that strlen relies on.
        ldchar(text, 80, text);
        studt(buf, text, static_cast<int>(std::strlen(text)), 0);
        return {};
    }
    return {errnum::kNoConversion, false};
}

// Stores one data byte in the studt form. A BOOLEAN value gives its byte as it stands, a character
// value is converted by tocbool, and other types are refused.
Stored writeBoolean(val_t *val, char *buf, int coltype, int collen)
{
    const int type = lowType(val->v_type);
    const bool isChar = isCharType(type);
    if (isNull(val) || (isChar && val->v_data == nullptr)) {
        studt(buf, val->v_data, 1, 1);
        return {0, true};
    }
    char byte = 0;
    if (type == lowType(coltype)) {
        // A BOOLEAN value can have a non-negative indicator and still no data; it is stored as
        // NULL so that the read below does not follow a null pointer.
        if (val->v_data == nullptr) {
            studt(buf, nullptr, 1, 1);
            return {0, true};
        }
        byte = val->v_data[0];
    } else if (isChar) {
        if (const int rc = tocbool(val, &byte); rc != 0)
            return {rc, false};
    } else {
        return {errnum::kNoConversion, false};
    }
    studt(buf, &byte, 1, 0);
    return {};
}

Stored writeSmallint(val_t *val, char *buf, int coltype, int collen)
{
    const int v = toint(val);
    // toint returns the number alone, so a failure shows only in the shared error code. rvaldata
    // clears that code before calling the writer; otherwise an older error would be taken for this
    // one.
    if (const int rc = get_toerrno(); rc != 0)
        return {rc, false};
    stint(v, buf);
    // -32768 is the NULL pattern of this form, so a conversion that yields it counts as NULL, and
    // a NOT NULL column refuses it.
    return {0, v == INT16_MIN};
}

Stored writeInteger(val_t *val, char *buf, int coltype, int collen)
{
    const int32_t v = tolong(val);
    if (const int rc = get_toerrno(); rc != 0)
        return {rc, false};
    stlong(v, buf);
    return {0, v == INT32_MIN};
}

// A date is stored as a 4-byte integer with the same NULL pattern as INTEGER, which is why
// readInteger serves both.
Stored writeDate(val_t *val, char *buf, int coltype, int collen)
{
    const int32_t v = todate(val);
    if (const int rc = get_toerrno(); rc != 0)
        return {rc, false};
    stlong(v, buf);
    return {0, v == INT32_MIN};
}

Stored writeInt8(val_t *val, char *buf, int coltype, int collen)
{
    tsn_int8_t v = const_int8null;
    if (const int rc = toint8(val, &v); rc != 0)
        return {rc, false};
    stint8(&v, reinterpret_cast<unsigned char *>(buf));
    // NULL lies in the sign field here, not in a reserved number as with the smaller integers.
    return {0, v.sign == INT8_SIGN_NULL};
}

Stored writeSmallfloat(val_t *val, char *buf, int coltype, int collen)
{
    int null = 0;
    const double d = todblnull(val, &null);
    if (const int rc = get_toerrno(); rc != 0)
        return {rc, false};
    const double a = std::fabs(d);
    // Zero is exempted because it lies below kFloatMin. 1e39 is too large and 1e-40 too small, so
    // both give kSmallFloatRange. NULL skips the test, as d then need not be a usable number.
    if (!null && a != 0.0 && (a > kFloatMax || a < kFloatMin || !is_valid_double(d)))
        return {errnum::kSmallFloatRange, false};
    // The block is dereferenced without a test because rvaldata has already returned kNoMemory
    // when CheckGenInit gives null.
    network_stfltnull(d, buf, null, CheckGenInit()->float_type);
    return {0, null != 0};
}

Stored writeFloat(val_t *val, char *buf, int coltype, int collen)
{
    int null = 0;
    const double d = todblnull(val, &null);
    // This test comes before the conversion error is read, so an invalid double reports
    // kFloatRange and leaves the buffer unwritten.
    if (!null && !is_valid_double(d))
        return {errnum::kFloatRange, false};
    // Written even when the conversion failed; its error is then returned.
    network_stdblnull(d, buf, null, CheckGenInit()->float_type);
    return {get_toerrno(), null != 0};
}

// collen guides the conversion and also sets the packed size. Only the decimal part is stored, so
// a reader must be given the same collen.
Stored writeDatetime(val_t *val, char *buf, int coltype, int collen)
{
    dtime_t dt;
    if (const int rc = todatetime(val, &dt, collen); rc != 0)
        return {rc, false};
    stdecimal(&dt.dt_dec, reinterpret_cast<unsigned char *>(buf), DECPACKLEN(collen));
    return {0, dt.dt_dec.sign == DECPOSNULL};
}

Stored writeInterval(val_t *val, char *buf, int coltype, int collen)
{
    intrvl_t in;
    if (const int rc = tointerval(val, &in, collen); rc != 0)
        return {rc, false};
    stdecimal(&in.in_dec, reinterpret_cast<unsigned char *>(buf), DECPACKLEN(collen));
    return {0, in.in_dec.sign == DECPOSNULL};
}

Stored writeDecimal(val_t *val, char *buf, int coltype, int collen)
{
    dec_t d;
    const int rc = lowType(coltype) == SQLT_MONEY ? todecimalmon(val, &d) : todecimal(val, &d);
    if (rc != 0)
        return {rc, false};
    // NULL has no digits to check, so it bypasses the precision test and goes on to be stored as
    // the NULL decimal.
    if (d.sign != DECPOSNULL && chkprec(&d, collen) != 0) {
        set_toerrno(errnum::kPrecision);
        return {errnum::kPrecision, false};
    }
    if (const int stored = decstore(&d, reinterpret_cast<unsigned char *>(buf), DECPACKLEN(collen)); stored != 0) {
        set_toerrno(stored);
        return {stored, false};
    }
    return {0, d.sign == DECPOSNULL};
}

Stored writeBlob(val_t *val, char *buf, int coltype, int collen)
{
    // The type is checked before the indicator, so even a NULL is refused unless its own type is
    // BYTE or TEXT.
    if (!isBlobType(lowType(val->v_type)))
        return {errnum::kBlobType, false};
    if (isNull(val)) {
        // The NULL form is built in a local record, which leaves the caller's value unchanged.
        val_t null;
        nullblobval(&null, coltype);
        tblobstore(&null.v_blob, buf);
        return {0, true};
    }
    tblobstore(&val->v_blob, buf);
    return {};
}

// Works on the caller's record directly: a NULL value is zeroed and retyped to the column by
// nullcollval, so its earlier contents are gone after the call.
Stored writeCollection(val_t *val, char *buf, int coltype, int collen)
{
    const int type = lowType(val->v_type);
    const int column = lowType(coltype);
    if (type == SQLT_NULL)
        val->v_ind = -1;
    if (isNull(val)) {
        nullcollval(val, coltype);
    } else if (type != column) {
        // SET, MULTISET, LIST and COLLECTION may be stored in one another's columns. ROW is not
        // among them, so a ROW value needs a ROW column.
        const bool kindsMatch = isCollKind(type) && isCollKind(column);
        if (!kindsMatch)
            return {errnum::kCollectionKinds, false};
    }
    // The form carries the merged data: pending changes are rebuilt into it first.
    if (!isNull(val)) {
        if (const int rc = tsn_coll_tuple(&val->v_coll); rc != 0)
            return {rc, false};
    }
    if (const int rc = tsn_coll_hash(&val->v_coll); rc != 0)
        return {rc, false};
    // Reached only once merging and hashing have succeeded, so a failure in either leaves the
    // buffer as it was.
    stcollection(&val->v_coll, buf, gget_dbver());
    return {0, (val->v_coll.cl_flags & TSN_COLL_ISNULL) != 0};
}

Stored writeUdt(val_t *val, char *buf, int coltype, int collen)
{
    // No conversion is tried between opaque types, and a NULL must match the column's type too.
    if (lowType(val->v_type) != lowType(coltype))
        return {errnum::kNoConversion, false};
    studt(buf, val->v_data, val->v_len, isNull(val));
    return {0, isNull(val)};
}

// Slots not assigned here stay null pointers, which rvaldata turns into kUnknownColumnType. A new
// type needs an entry here to be written and one in kReaders to be read.
constexpr auto kWriters = [] {
    std::array<Writer, SQLT_NTYPES> t{};
    t[SQLT_CHAR] = t[SQLT_NCHAR] = writeChar;
    t[SQLT_VARCHAR] = t[SQLT_NVARCHAR] = writeVarchar;
    t[SQLT_LVARCHAR] = writeLvarchar;
    t[SQLT_BOOLEAN] = writeBoolean;
    t[SQLT_SMALLINT] = writeSmallint;
    t[SQLT_INTEGER] = t[SQLT_SERIAL] = writeInteger;
    t[SQLT_INT8] = t[SQLT_SERIAL8] = writeInt8;
    t[SQLT_SMALLFLOAT] = writeSmallfloat;
    t[SQLT_FLOAT] = writeFloat;
    t[SQLT_DATE] = writeDate;
    t[SQLT_DATETIME] = writeDatetime;
    t[SQLT_INTERVAL] = writeInterval;
    t[SQLT_DECIMAL] = t[SQLT_MONEY] = writeDecimal;
    t[SQLT_BYTE] = t[SQLT_TEXT] = writeBlob;
    t[SQLT_SET] = t[SQLT_MULTISET] = t[SQLT_LIST] = t[SQLT_ROW] = t[SQLT_COLLECTION] = writeCollection;
    t[SQLT_UDTVAR] = t[SQLT_UDTFIXED] = writeUdt;
    return t;
}();

// Readers: each fills the value area and the indicator of a record whose type word is already set.
using Reader = int (*)(char *data, int coltype, int collen, val_t *val);

int readChar(char *data, int coltype, int collen, val_t *val)
{
    // The record points into the row buffer instead of copying, so it is usable only while that
    // buffer stays in place and unchanged. The length is the full column width, padding included.
    val->v_data = data;
    val->v_len = collen;
    val->v_flags = 0;
    val->v_prec = 0;
    val->v_ind = data[0] == '\0' ? -1 : 0;
    return 0;
}

int readVarchar(char *data, int coltype, int collen, val_t *val)
{
    const int max = collen & 0xFF;
    int len = static_cast<unsigned char>(data[0]);
    // Bytes 01 00 mean NULL, 01 41 the one-character string A, and a leading 00 an empty string.
    val->v_ind = len == 1 && data[1] == '\0' ? -1 : 0;
    // A length byte above the column's maximum is cut to it: 200 in a 20-byte column gives 20. A
    // maximum of 0 sets no bound.
    if (max != 0 && len > max)
        len = max;
    val->v_data = data + 1;
    val->v_len = len;
    val->v_flags = 0;
    val->v_prec = 0;
    return 0;
}

int readSmallint(char *data, int coltype, int collen, val_t *val)
{
    val->v_int = ldint(data);
    val->v_prec = 0x500;
    val->v_ind = val->v_int == INT16_MIN ? -1 : 0;
    return 0;
}

int readInteger(char *data, int coltype, int collen, val_t *val)
{
    val->v_int = ldlong(data);
    val->v_prec = 0xA00;
    val->v_ind = val->v_int == INT32_MIN ? -1 : 0;
    return 0;
}

int readInt8(char *data, int coltype, int collen, val_t *val)
{
    ldint8(reinterpret_cast<const unsigned char *>(data), &val->v_int8);
    val->v_prec = 0x1300;
    val->v_ind = val->v_int8.sign == INT8_SIGN_NULL ? -1 : 0;
    return 0;
}

int readSmallfloat(char *data, int coltype, int collen, val_t *val)
{
    gentcb *block = CheckGenInit();
    // rdataval does not check the block as rvaldata does, so the two floating-point readers test
    // it themselves.
    if (block == nullptr)
        return errnum::kNoMemory;
    int16_t null = 0;
    val->v_float = network_ldfltnull(data, &null, block->float_type);
    val->v_prec = 0x8FF;
    val->v_ind = null ? -1 : 0;
    return 0;
}

int readFloat(char *data, int coltype, int collen, val_t *val)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    int16_t null = 0;
    val->v_double = network_lddblnull(data, &null, block->float_type);
    val->v_prec = 0x10FF;
    val->v_ind = null ? -1 : 0;
    return 0;
}

// Also reads DATETIME and INTERVAL, which are stored as packed decimals. The packed size comes
// from collen, which is kept in v_prec because the form does not hold it.
int readDecimal(char *data, int coltype, int collen, val_t *val)
{
    val->v_prec = static_cast<int16_t>(collen);
    const int rc = lddecimal(reinterpret_cast<const unsigned char *>(data), DECPACKLEN(collen), &val->v_dec);
    // The indicator is set even when the load fails, so callers must look at the return code
    // first.
    val->v_ind = val->v_dec.sign == DECPOSNULL ? -1 : 0;
    return rc;
}

int readBlob(char *data, int coltype, int collen, val_t *val)
{
    tblobload(&val->v_blob, data);
    val->v_ind = (val->v_blob.tb_flags & TBLOB_NULL) != 0 ? -1 : 0;
    return 0;
}

int readCollection(char *data, int coltype, int collen, val_t *val)
{
    const int rc = ldcollection(data, &val->v_coll, 1, gget_dbver(), 1, nullptr);
    val->v_ind = (val->v_coll.cl_flags & TSN_COLL_ISNULL) != 0 ? -1 : 0;
    return rc;
}

int readUdt(char *data, int coltype, int collen, val_t *val)
{
    ldudt(data, collen, val);
    return 0;
}

constexpr auto kReaders = [] {
    std::array<Reader, SQLT_NTYPES> t{};
    t[SQLT_CHAR] = t[SQLT_NCHAR] = readChar;
    t[SQLT_VARCHAR] = t[SQLT_NVARCHAR] = readVarchar;
    t[SQLT_SMALLINT] = readSmallint;
    t[SQLT_INTEGER] = t[SQLT_SERIAL] = t[SQLT_DATE] = readInteger;
    t[SQLT_INT8] = t[SQLT_SERIAL8] = readInt8;
    t[SQLT_SMALLFLOAT] = readSmallfloat;
    t[SQLT_FLOAT] = readFloat;
    t[SQLT_DECIMAL] = t[SQLT_MONEY] = t[SQLT_DATETIME] = t[SQLT_INTERVAL] = readDecimal;
    t[SQLT_BYTE] = t[SQLT_TEXT] = readBlob;
    t[SQLT_SET] = t[SQLT_MULTISET] = t[SQLT_LIST] = t[SQLT_ROW] = readCollection;
    t[SQLT_UDTVAR] = t[SQLT_UDTFIXED] = t[SQLT_LVARCHAR] = t[SQLT_BOOLEAN] = readUdt;
    return t;
}();

} // namespace

extern "C" {

// Checks the column type, the NOT NULL flag and BYTE/TEXT mismatches before calling the writer, so
// these refusals leave the buffer untouched. The result is both returned and left in the shared
// error code.
int rvaldata(val_t *val, char *buf, int coltype, int collen)
{
    const int slot = lowType(coltype);
    const Writer write = slot < SQLT_NTYPES ? kWriters[static_cast<size_t>(slot)] : nullptr;
    if (write == nullptr) {
        set_toerrno(errnum::kUnknownColumnType);
        return errnum::kUnknownColumnType;
    }
    if (CheckGenInit() == nullptr)
        return errnum::kNoMemory;
    if (isNull(val) && (coltype & SQLT_NONULL) != 0) {
        set_toerrno(errnum::kNullNotAllowed);
        return errnum::kNullNotAllowed;
    }
    if (!isNull(val) && isBlobType(lowType(val->v_type)) && !isBlobType(slot)) {
        set_toerrno(errnum::kBlobType);
        return errnum::kBlobType;
    }
    set_toerrno(0);
    const Stored stored = write(val, buf, coltype, collen);
    // The writer's own error comes first; the shared code then catches a failure that a conversion
    // routine recorded but the writer did not return.
    int rc = stored.error != 0 ? stored.error : get_toerrno();
    // Catches a NULL that appears only during conversion, or an empty CHAR value, which the
    // indicator test above could not see.
    if (rc == 0 && stored.null && (coltype & SQLT_NONULL) != 0)
        rc = errnum::kNullNotAllowed;
    set_toerrno(rc);
    return rc;
}

int rdataval(char *data, int coltype, int collen, val_t *val)
{
    const int slot = lowType(coltype);
    const Reader read = slot < SQLT_NTYPES ? kReaders[static_cast<size_t>(slot)] : nullptr;
    if (read == nullptr)
        return errnum::kUnknownColumnType;
    // The whole type word is kept, flags included, and must be in place before the reader runs
    // because ldudt switches on it.
    val->v_type = static_cast<int16_t>(coltype);
    // For a distinct type v_xid is left as the caller set it, since coltype alone cannot supply
    // it.
    if ((coltype & SQLT_DISTINCT) == 0)
        val->v_xid = 0;
    return read(data, coltype, collen, val);
}

// The form is a NULL byte, a 4-byte length and then the data. Three bytes of data take 8 bytes in
// all; a NULL writes 5, with length 0. The caller must provide that room, as no size is checked
// here.
void studt(char *out, const char *data, int len, int isnull)
{
    out[0] = isnull ? 1 : 0;
    stlong(isnull ? 0 : len, out + 1);
    if (!isnull && len > 0)
        std::memcpy(out + 5, data, static_cast<size_t>(len));
}

void ldudt(char *src, int unused, val_t *val)
{
    // Only the lowest bit of the first byte decides NULL, whatever the other bits hold.
    val->v_ind = (src[0] & 0x1) != 0 ? -1 : 0;
    switch (val->v_type) {
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
        val->v_data = src + 5;
        val->v_len = ldlong(src + 1);
        break;
    case SQLT_LVARCHAR:
        val->v_data = src + 5;
        val->v_len = ldlong(src + 1);
        val->v_prec = 0;
        break;
    case SQLT_BOOLEAN:
        val->v_data = src + 5;
        // The length is fixed at 1, not read from the form, so a NULL whose stored length is 0
        // also shows 1; check v_ind before using the byte.
        val->v_len = 1;
        break;
    default: break;
    }
}

// Clears the whole record before setting the NULL marks, so anything val held is lost. Both the
// indicator and the locator flag are set, because tblobstore is handed the locator alone.
void nullblobval(val_t *val, int coltype)
{
    std::memset(val, 0, sizeof *val);
    val->v_type = static_cast<int16_t>(lowType(coltype));
    val->v_ind = -1;
    val->v_blob.tb_flags = TBLOB_NULL;
}

void nullcollval(val_t *val, int coltype)
{
    std::memset(val, 0, sizeof *val);
    val->v_type = static_cast<int16_t>(lowType(coltype));
    val->v_ind = -1;
    // The flag repeats the indicator inside the collection itself, where stcollection and the NULL
    // result of writeCollection can see it.
    val->v_coll.cl_flags = TSN_COLL_ISNULL;
}

} // extern "C"
