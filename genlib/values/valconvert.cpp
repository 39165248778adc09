/*
 * valconvert.cpp: conversions of a value record to each target type (toint, tolong, todate, toint8,
 * todouble, todecimal, todatetime, tointerval, tocbool), and the qualifier check.
 *
 * Each conversion decides by the low byte of v_type which source conversion applies. Every one clears
 * the library's last conversion error first and leaves its failure there; on failure the result is the
 * target's NULL form where the conversion says so.
 */
#include "value.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/values/valinternal.h"
#include "oslib/storedforms/padstr.h"

namespace {

// Strips the flag bits v_type can carry, so the comparisons below see plain type codes.
int baseType(const val_t *val)
{
    return SQLT_BASETYPE(val->v_type);
}

bool isNull(const val_t *val)
{
    return val->v_ind < 0;
}

// tolong, toint and todate refuse these types with kNoConversion before they try the longer route
// through decimal.
bool isUdtOrBool(int type)
{
    return type == SQLT_UDTVAR || type == SQLT_UDTFIXED || type == SQLT_BOOLEAN;
}

// Records err as the last conversion error; returns it.
int fail(int err)
{
    set_toerrno(err);
    return err;
}

// This NULL form has no digits, so dtunpack_datetime turns it into zero bytes only.
void setDecNull(dec_t *d)
{
    d->sign = DECPOSNULL;
    d->exponent = 0;
    d->ndigits = 0;
}

} // namespace

namespace tsn::val {

bool isCharType(int type)
{
    return SQLT_ISCHAR(type);
}

// A negative length counts as zero. The terminator takes one of the 40 local bytes, so a text of
// 39 bytes stays local and one of 40 goes to the heap.
TextCopy::TextCopy(const val_t *val)
{
    const int len = val->v_len > 0 ? val->v_len : 0;
    if (static_cast<size_t>(len) + 1 > sizeof local_) {
        heap_ = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
        // text_ is still null at this point, which is what makes ok() false; callers must test
        // ok() before they use c_str().
        if (heap_ == nullptr)
            return;
        text_ = heap_;
    } else {
        text_ = local_;
    }
    if (len > 0 && val->v_data != nullptr)
        std::memcpy(text_, val->v_data, static_cast<size_t>(len));
    text_[len] = '\0';
}

TextCopy::~TextCopy()
{
    // heap_ is null when the local buffer was enough, and free ignores a null pointer.
    std::free(heap_);
}

} // namespace tsn::val

using tsn::val::TextCopy;

namespace {

// How a value becomes a DATETIME or an INTERVAL: from text, from the one other type taken as it is,
// or from its own type moved to the target qualifier.
struct TimeTarget {
    int ownType;
    int interval; // the qualifier class the target's and the source's qualifiers are checked against
    int (*fromText)(const char *text, dec_t *out, int qual);
    // The one non-character type accepted besides ownType: DATE for a DATETIME, DECIMAL for an
    // INTERVAL. Any other type ends as kBlobType or kNoConversion.
    int otherType;
    int (*fromOther)(val_t *val, dec_t *out, int qual);
    // Reached only after both qualifiers and the source digits have passed their checks.
    int (*requalify)(dec_t *src, int srcQual, dec_t *out, int qual);
};

int datetimeFromDate(val_t *val, dec_t *out, int qual)
{
    return rdatedt(val->v_int, out, qual);
}

// The digits are taken as they stand and the qualifier is ignored, so the caller answers for a
// DECIMAL that suits the qualifier stored beside it.
int intervalFromDecimal(val_t *val, dec_t *out, int)
{
    deccopy(&val->v_dec, out);
    return 0;
}

// The second member goes to _chk_qual, where 0 switches off the interval class test and any other
// value turns it on.
constexpr TimeTarget kDatetimeTarget{SQLT_DATETIME, 0, rstrdtime, SQLT_DATE, datetimeFromDate, rdtextend};
constexpr TimeTarget kIntervalTarget{SQLT_INTERVAL, 1, rstrinv, SQLT_DECIMAL, intervalFromDecimal, rinvcopy};

// Converts val to target in the qualifier qual (0: the value's own), setting outQual to the qualifier
// used; a NULL value gives the NULL digits; 0 or the conversion error, also left as the last one.
int toTimeValue(val_t *val, int16_t &outQual, dec_t *out, int qual, const TimeTarget &target)
{
    set_toerrno(0);
    const int q = qual != 0 ? qual : val->v_prec;
    // Set ahead of the NULL test, so that a NULL result carries its qualifier too.
    outQual = static_cast<int16_t>(q);
    if (isNull(val)) {
        setDecNull(out);
        return 0;
    }
    const int type = baseType(val);
    int rc = 0;
    if (tsn::val::isCharType(type)) {
        const TextCopy text(val);
        if (!text.ok())
            return fail(errnum::kNoMemory);
        rc = target.fromText(text.c_str(), out, q);
    } else if (type == target.otherType) {
        rc = target.fromOther(val, out, q);
    } else if (type == target.ownType) {
        // Only this branch checks qualifiers itself; the other two hand q straight to their
        // converter. _chk_qual has already recorded the error, hence the plain return, and out is
        // not written.
        if (_chk_qual(target.interval, q) != 0 || _chk_qual(target.interval, val->v_prec) != 0)
            return errnum::kQualifier;
        // The digits must agree with the qualifier they were stored under before requalify may
        // move them to another one.
        rc = chk_dtinv(&val->v_dec, val->v_prec, target.interval == 0 ? 1 : 0);
        if (rc == 0)
            rc = target.requalify(&val->v_dec, val->v_prec, out, q);
    } else {
        setDecNull(out);
        rc = type == SQLT_BYTE || type == SQLT_TEXT ? errnum::kBlobType : errnum::kNoConversion;
    }
    return rc != 0 ? fail(rc) : 0;
}

} // namespace

extern "C" {

// Splits the word into digit count (high byte), start unit and end unit (four bits each): 0x0804
// gives count 8, start 0, end 4. An interval must stay on one side of the month/day border, so
// YEAR TO DAY passes for a DATETIME but not for an INTERVAL. The end may not precede the start,
// except that the pair TU_FRAC to TU_F1 is admitted by name. Zero and negative words fail. A
// failure is also recorded as the last error, but success does not clear an earlier one.
int _chk_qual(int interval, int qual)
{
    const int count = qual >> 8;
    const int start = (qual >> 4) & 0xF;
    const int end = qual & 0xF;
    const bool classesOk = interval == 0 || start > TU_MONTH || end < TU_DAY;
    const bool shapeOk = (end >= start && count <= 24) || (end == TU_F1 && start == TU_FRAC);
    if (qual > 0 && classesOk && shapeOk)
        return 0;
    return fail(errnum::kQualifier);
}

int todecimal(val_t *val, dec_t *out)
{
    return dotodecimal(val, out, 1);
}

// Differs from todecimal for character values only: their text is first rid of money symbols and
// separators.
int todecimalmon(val_t *val, dec_t *out)
{
    return dotodecimal(val, out, 0);
}

int dotodecimal(val_t *val, dec_t *out, int plain)
{
    set_toerrno(0);
    if (isNull(val)) {
        setDecNull(out);
        return 0;
    }
    const int type = baseType(val);
    int rc = 0;
    if (tsn::val::isCharType(type)) {
        // Returns success without writing out, so a caller that needs a defined result must preset
        // it, as tolong does.
        if (val->v_data == nullptr)
            return 0;
        const int len = val->v_len > 0 ? val->v_len : 0;
        if (plain) {
            rc = deccvasc(val->v_data, len, out);
        } else {
            // Money text: at most 80 bytes of it, rid of symbols and monetary separators.
            char money[81];
            char number[81 * 4]; // a separator may grow to four bytes
            const int take = len < 80 ? len : 80;
            std::memcpy(money, val->v_data, static_cast<size_t>(take));
            money[take] = '\0';
            rmondec(money, take, number);
            rc = deccvasc(number, static_cast<int>(std::strlen(number)), out);
        }
        // Whatever code deccvasc gives, the caller sees the single error kNotNumber.
        if (rc != 0)
            rc = errnum::kNotNumber;
        return rc != 0 ? fail(rc) : 0;
    }
    switch (type) {
    case SQLT_SMALLINT: rc = deccvint(val->v_int, out); break;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE: rc = deccvlong(val->v_int, out); break;
    case SQLT_FLOAT: rc = deccvdbl(val->v_double, out); break;
    case SQLT_SMALLFLOAT: rc = deccvflt(val->v_float, out); break;
    case SQLT_DECIMAL:
    case SQLT_MONEY: deccopy(&val->v_dec, out); break;
    case SQLT_INT8:
    case SQLT_SERIAL8: rc = deccvint8(&val->v_int8, out); break;
    case SQLT_BYTE:
    case SQLT_TEXT: setDecNull(out); rc = errnum::kBlobType; break;
    default: setDecNull(out); rc = errnum::kNoConversion; break;
    }
    return rc != 0 ? fail(rc) : 0;
}

// INT32_MIN stands for both NULL and failure; the last error tells them apart, being 0 for a NULL.
// Integer types are read directly, while text, floats, decimals and money go through todecimal and
// dectolong.
int32_t tolong(val_t *val)
{
    set_toerrno(0);
    if (isNull(val))
        return INT32_MIN;
    const int type = baseType(val);
    switch (type) {
    case SQLT_SMALLINT: return val->v_int;
    case SQLT_INTEGER:
    case SQLT_SERIAL:
    case SQLT_DATE:
        // A stored INT32_MIN cannot be told from the NULL result, so it is reported as out of
        // range.
        if (val->v_int == INT32_MIN)
            fail(errnum::kIntegerRange);
        return val->v_int;
    case SQLT_INT8:
    case SQLT_SERIAL8: {
        int32_t l = INT32_MIN;
        if (tsn_int8tolong(&val->v_int8, &l) != 0) {
            fail(errnum::kIntegerRange);
            return INT32_MIN;
        }
        return l;
    }
    case SQLT_BYTE:
    case SQLT_TEXT: fail(errnum::kBlobType); return INT32_MIN;
    default: break;
    }
    if (isUdtOrBool(type)) {
        fail(errnum::kNoConversion);
        return INT32_MIN;
    }
    dec_t d;
    // todecimal can succeed without writing d when a character value has no data; the preset gives
    // dectolong a NULL instead of an uninitialized record.
    setDecNull(&d);
    if (todecimal(val, &d) != 0)
        return INT32_MIN;
    int32_t l = INT32_MIN;
    if (dectolong(&d, &l) != 0) {
        fail(errnum::kIntegerRange);
        return INT32_MIN;
    }
    return l;
}

// Types other than SMALLINT go through tolong and are then narrowed. INT16_MIN is the NULL result,
// which leaves -32767 to 32767 as the valid range.
int toint(val_t *val)
{
    set_toerrno(0);
    if (isNull(val))
        return INT16_MIN;
    const int type = baseType(val);
    if (type == SQLT_SMALLINT) {
        if (val->v_int == INT16_MIN)
            fail(errnum::kSmallintRange);
        return val->v_int;
    }
    if (type == SQLT_BYTE || type == SQLT_TEXT) {
        fail(errnum::kBlobType);
        return INT16_MIN;
    }
    if (isUdtOrBool(type)) {
        fail(errnum::kNoConversion);
        return INT16_MIN;
    }
    const int32_t r = tolong(val);
    // Either a NULL or a failure; tolong has already set the last error to match, so nothing is
    // added here.
    if (r == INT32_MIN)
        return INT16_MIN;
    // The value is still returned unnarrowed: a DECIMAL of 40000 returns 40000 with kSmallintRange
    // recorded, so callers must look at the last error.
    if (r < -32767 || r > 32767)
        fail(errnum::kSmallintRange);
    return r;
}

// Text and DATETIME have their own converters; the remaining types go through tolong and the
// number is taken as the date's day number.
int32_t todate(val_t *val)
{
    set_toerrno(0);
    if (isNull(val))
        return TSN_DATE_NULL;
    const int type = baseType(val);
    if (type == SQLT_BYTE || type == SQLT_TEXT) {
        fail(errnum::kBlobType);
        return TSN_DATE_NULL;
    }
    if (isUdtOrBool(type)) {
        fail(errnum::kNoConversion);
        return TSN_DATE_NULL;
    }
    int32_t date = TSN_DATE_NULL;
    int rc = 0;
    if (tsn::val::isCharType(type)) {
        const TextCopy text(val);
        // The comma expression records the error and still returns the NULL date rather than the
        // error code.
        if (!text.ok())
            return fail(errnum::kNoMemory), TSN_DATE_NULL;
        if (stcmpri(text.c_str(), "today") == 0)
            rtoday(&date);
        else
            rc = rstrdate(text.c_str(), &date);
        if (rc != 0)
            fail(rc);
    } else if (type == SQLT_DATETIME) {
        rc = rdttodate(&val->v_dec, val->v_prec, &date);
        if (rc != 0)
            fail(rc);
    } else {
        date = tolong(val);
    }
    // Tested only if no error is pending, so an earlier and more exact error is not overwritten. A
    // date out of range is returned as it is, with the error recorded.
    if (get_toerrno() == 0 && date != TSN_DATE_NULL && (date < TSN_DATE_MIN || date > TSN_DATE_MAX))
        fail(errnum::kDateRange);
    return date;
}

int toint8(val_t *val, tsn_int8_t *out)
{
    set_toerrno(0);
    *out = const_int8null;
    if (isNull(val))
        return 0;
    const int type = baseType(val);
    int rc = 0;
    if (tsn::val::isCharType(type)) {
        rc = tsn_int8cvasc(val->v_data != nullptr ? val->v_data : "", val->v_data != nullptr ? val->v_len : 0,
                           out);
    } else {
        switch (type) {
        case SQLT_SMALLINT: rc = tsn_int8cvint(val->v_int, out); break;
        case SQLT_INTEGER:
        case SQLT_SERIAL:
        case SQLT_DATE: rc = tsn_int8cvlong(val->v_int, out); break;
        case SQLT_FLOAT: rc = tsn_int8cvdbl(val->v_double, out); break;
        case SQLT_SMALLFLOAT: rc = tsn_int8cvflt(val->v_float, out); break;
        case SQLT_DECIMAL:
        case SQLT_MONEY: rc = tsn_int8cvdec(&val->v_dec, out); break;  // truncates the record's number too
        case SQLT_INT8:
        case SQLT_SERIAL8: tsn_int8copy(&val->v_int8, out); break;
        case SQLT_BYTE:
        case SQLT_TEXT: rc = errnum::kBlobType; break;
        default: rc = errnum::kNoConversion; break;
        }
    }
    // A converter may have written to out before it failed, so the NULL is put back.
    if (rc != 0) {
        *out = const_int8null;
        return fail(rc);
    }
    return 0;
}

// The NULL indicator is not looked at: a NULL value is converted from whatever its field holds.
// todblnull makes that test first. A failure returns 0.0, which only the last error tells from a
// real zero.
double todouble(val_t *val)
{
    set_toerrno(0);
    const int type = baseType(val);
    double x = 0.0;
    int rc = 0;
    if (tsn::val::isCharType(type)) {
        const TextCopy text(val);
        if (!text.ok())
            return fail(errnum::kNoMemory), 0.0;
        rc = rstod(text.c_str(), &x);
    } else {
        switch (type) {
        case SQLT_SMALLINT:
        case SQLT_INTEGER:
        case SQLT_SERIAL:
        case SQLT_DATE: x = val->v_int; break;
        case SQLT_FLOAT: x = val->v_double; break;
        case SQLT_SMALLFLOAT: x = val->v_float; break;
        case SQLT_DECIMAL:
        case SQLT_MONEY: rc = dectodbl(&val->v_dec, &x); break;
        case SQLT_INT8:
        case SQLT_SERIAL8: rc = tsn_int8todbl(&val->v_int8, &x); break;
        case SQLT_BYTE:
        case SQLT_TEXT: rc = errnum::kBlobType; break;
        default: rc = errnum::kNoConversion; break;
        }
    }
    if (rc != 0) {
        fail(rc);
        return 0.0;
    }
    return x;
}

double todblnull(val_t *val, int *isnull)
{
    *isnull = 1;
    if (isNull(val)) {
        set_toerrno(0);
        return 0.0;
    }
    if (tsn::val::isCharType(baseType(val))) {
        const int len = val->v_data != nullptr && val->v_len > 0 ? val->v_len : 0;
        if (tsn_byleng(val->v_data, len) == 0) {
            set_toerrno(0);
            return 0.0;
        }
    }
    *isnull = 0;
    // A failed conversion comes back as 0.0 with isnull at 0, so the last error must be checked as
    // well.
    return todouble(val);
}

double atodub(val_t *val)
{
    set_toerrno(0);
    dec_t d;
    const int len = val->v_data != nullptr && val->v_len > 0 ? val->v_len : 0;
    if (deccvasc(val->v_data != nullptr ? val->v_data : "", len, &d) != 0) {
        fail(errnum::kNotNumber);
        return 0.0;
    }
    double x = 0.0;
    if (dectodbl(&d, &x) != 0) {
        fail(errnum::kFloatRange);
        return 0.0;
    }
    return x;
}

// A qual of 0 keeps the qualifier in the value's v_prec.
int todatetime(val_t *val, dtime_t *out, int qual)
{
    return toTimeValue(val, out->dt_qual, &out->dt_dec, qual, kDatetimeTarget);
}

int tointerval(val_t *val, intrvl_t *out, int qual)
{
    return toTimeValue(val, out->in_qual, &out->in_dec, qual, kIntervalTarget);
}

// The result is 0, 1 or the NULL byte 0xFF. On an error out is not written.
int tocbool(val_t *val, char *out)
{
    set_toerrno(0);
    if (isNull(val)) {
        *out = static_cast<char>(0xFF);
        return 0;
    }
    const int type = baseType(val);
    if (tsn::val::isCharType(type)) {
        // The text must be exactly one byte long, so "T" converts but "true" and "T " fail.
        if (val->v_data != nullptr && val->v_len == 1) {
            const char c = val->v_data[0];
            if (c == 'F' || c == 'f') {
                *out = 0;
                return 0;
            }
            if (c == 'T' || c == 't') {
                *out = 1;
                return 0;
            }
        }
        return fail(errnum::kNoConversion);
    }
    // A BOOLEAN keeps its value in the first byte at v_data; bytes other than 0 and 1 are refused,
    // not read as true.
    if (type == SQLT_BOOLEAN && val->v_data != nullptr) {
        const unsigned char b = static_cast<unsigned char>(val->v_data[0]);
        if (b == 0 || b == 1) {
            *out = static_cast<char>(b);
            return 0;
        }
    }
    return fail(errnum::kNoConversion);
}

// Spreads the base-100 digits of dec over one byte per digit pair, first unit first. The caller's
// buffer must hold (count + (qual & 1) + 1) / 2 bytes, which is 4 for YEAR TO DAY.
void dtunpack_datetime(dec_t *dec, int qual, unsigned char *digits)
{
    const int count = TU_LEN(qual);
    const int end = TU_END(qual);
    std::memset(digits, 0, static_cast<size_t>((count + (qual & 1) + 1) / 2));
    // b / 2 is the exponent at which the first pair lands in byte 0; a smaller one means leading
    // zero pairs. With count 4 and end 8, b is 7 and b / 2 is 3: 09:30 with exponent 3 starts at
    // byte 0, while 00:30 with exponent 2 starts at byte 1 and gives 0, 30.
    const int b = count + 11 - end;
    if (dec->ndigits > 0 && dec->exponent <= b / 2) {
        const int at = b / 2 - dec->exponent;
        // The copy is cut to the bytes left after at, and pairs that dec does not hold keep the
        // zero from memset.
        const int room = (count + (qual & 1) + 1) / 2 - at;
        const int n = dec->ndigits < room ? dec->ndigits : room;
        if (n > 0)
            std::memcpy(digits + at, dec->digits, static_cast<size_t>(n));
    }
}

// Fills mdy with month, day and year by way of a YEAR TO DAY value: 2024-05-17 unpacks to 20, 24,
// 5, 17 and gives 5, 17, 2024. The return is 0 in every case, and a NULL day gives three zeros.
int todate1(val_t *val, int16_t mdy[3])
{
    const int yearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
    dec_t day;
    setDecNull(&day);
    rdtextend(&val->v_dec, val->v_prec, &day, yearToDay);
    unsigned char digits[4];
    dtunpack_datetime(&day, yearToDay, digits);
    mdy[0] = digits[2];
    mdy[1] = digits[3];
    mdy[2] = static_cast<int16_t>(digits[0] * 100 + digits[1]);
    return 0;
}

} // extern "C"
