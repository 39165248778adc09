// Integer and floating-point values: one widened number each, conversions that succeed only when the
// number survives them unchanged, text read with the standard stream extraction and written in the
// classic plain forms whatever the application's locale.
#include <climits>
#include <cmath>
#include <cstring>

#include "errnums.h"
#include "objif/values/scalarvalues.h"
#include "sqltypes.h"

namespace {

// Looks at the raw bytes because a floating-point number with every bit set is a NaN, which
// compares unequal even to itself, so == could not find this NULL pattern.
bool allBitsSet(const void *p, size_t n)
{
    const auto *bytes = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0xFF)
            return false;
    }
    return true;
}

// Both bounds are inclusive. The finite test comes first because trunc leaves an infinity equal to
// itself: 3.0 passes, while 3.5, NaN and infinity fail.
bool integral(double x, double low, double high)
{
    return std::isfinite(x) && std::trunc(x) == x && x >= low && x <= high;
}

// The precision counts significant digits, not decimals: 1234567 gives "1234567" at 15 and
// "1.23457e+06" at 6.
ITString formatted(double x, int precision)
{
    return generalText(x, precision).text;
}

} // namespace

// ---- integers ----

ITIntegerValImpl::ITIntegerValImpl(ITMVDesc *desc, int *status) : ITConvertibleValueImpl(desc)
{
    TakesFixed(&number, sizeof number);
    // The qualified name makes it plain that this class's own TakeDatum runs, as virtual dispatch
    // in a constructor goes no further down. The status is written only on failure, so the caller
    // must set it beforehand.
    if (!ITIntegerValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITIntegerValImpl::TakeDatum(ITMVDesc *desc)
{
    // Cleared before the NULL test, so that a NULL datum leaves no earlier number behind.
    number = 0;
    if (null)
        return true;
    const void *source = desc->vf_datum;
    // The datum's length alone picks its form, and each form is sign-extended to 32 bits: the
    // single byte 0xFF becomes -1. The wider forms are copied with memcpy, which asks nothing of
    // the datum's alignment.
    switch (desc->vf_datalen) {
    case 1: number = *static_cast<const int8_t *>(source); return true;
    case 2: { int16_t v; std::memcpy(&v, source, sizeof v); number = v; return true; }
    case 4: std::memcpy(&number, source, sizeof number); return true;
    default: return refuseDatumLength(desc);
    }
}

ITValue *ITIntegerValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITIntegerValImpl>(desc); }

int ITIntegerValImpl::RefusalError() const { return errnum::kNotNumber; }

// The result refers to the printable member, so a later call overwrites the text; for NULL it is
// the text shared by all scalar values.
const ITString &ITIntegerValImpl::Printable()
{
    if (null)
        return scalarNullText();
    if (IsBoolean()) {
        printable = number != 0 ? "t" : "f";
    } else {
        printable = integerText(number).text;
    }
    return printable;
}

int ITIntegerValImpl::Store(long value)
{
    // A SMALLINT goes out in two bytes, whose lowest pattern is its NULL: a wider number would arrive as
    // another one.
    if (IsSmallInt() && (value < -SHRT_MAX || value > SHRT_MAX))
        return RefuseValue(errnum::kSmallintRange);
    // Likewise the lowest number of four bytes is an INTEGER's NULL: sent, it would be stored as NULL (or,
    // in a SERIAL column, as the next serial number).
    if (!IsBoolean() && (value < -INT32_MAX || value > INT32_MAX))
        return RefuseValue(errnum::kIntegerRange);
    // The cast loses nothing: the tests above bound every type but boolean, and for a boolean each
    // caller passes a number that already fits 32 bits.
    number = static_cast<int32_t>(value);
    null = 0;
    updated = 1;
    return 1;
}

// A text without data means NULL, whereas an empty text is an error or a plain 0. The whole text
// must be the number: " 42" is taken, but "42 " and "4.5" are not, since characters remain after
// the digits.
int ITIntegerValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    if (IsBoolean()) {
        // A boolean is named by its first letter, t or f in either case; any other text names none.
        const char first = text.Data()[0];
        if (first != 't' && first != 'T' && first != 'f' && first != 'F')
            return RefuseValue(errnum::kNoConversion);
        return Store(first == 't' || first == 'T' ? 1 : 0);
    }
    // Read as a long so that a number too wide for 32 bits, such as 3000000000, still parses and
    // is then refused by ConvertFrom with the range error.
    long value;
    if (!readWholeNumber(text, value))
        return 0;
    return ConvertFrom(value);
}

int ITIntegerValImpl::ConvertFrom(const char *in)
{
    return FromPrintable(in != nullptr ? ITString(in) : ITString::Null);
}

// Takes the bytes as given, without the type-dependent range checks of Store, and recognises NULL
// by pattern. Any length but 0, 1, 2 or 4 changes nothing.
int ITIntegerValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length != 0 && (data == nullptr || (length != 1 && length != 2 && length != 4)))
        return 0;
    if (length == 0) {
        // Data() hands out this field directly, so it must carry the four-byte NULL pattern as
        // well as the flag.
        number = INT32_MIN;
    } else if (length == 1) {
        number = *static_cast<const int8_t *>(data);
    } else if (length == 2) {
        int16_t v;
        std::memcpy(&v, data, sizeof v);
        number = v;
    } else {
        std::memcpy(&number, data, sizeof number);
    }
    // Only the two- and four-byte forms have a NULL pattern; a single byte of -128 stays a number.
    null = length == 0 || (length == 2 && number == -32768) || (length == 4 && number == INT32_MIN) ? 1 : 0;
    updated = 1;
    return 1;
}

// The full range of short counts here, including -32768, although Store refuses that number for a
// SMALLINT. On failure out is left untouched.
int ITIntegerValImpl::ConvertTo(short &out)
{
    if (null || number < SHRT_MIN || number > SHRT_MAX)
        return 0;
    out = static_cast<short>(number);
    return 1;
}

int ITIntegerValImpl::ConvertTo(int &out)
{
    if (null)
        return 0;
    out = number;
    return 1;
}

int ITIntegerValImpl::ConvertTo(long &out)
{
    if (null)
        return 0;
    out = number;
    return 1;
}

int ITIntegerValImpl::ConvertTo(double &out)
{
    if (null)
        return 0;
    out = number;
    return 1;
}

int ITIntegerValImpl::ConvertTo(float &out)
{
    // A float holds 24 significant bits: 16777217 becomes 16777216 and is refused. The comparison
    // is made in double, which holds each 32-bit integer exactly.
    const auto f = static_cast<float>(number);
    if (null || static_cast<double>(f) != static_cast<double>(number))
        return 0;
    out = f;
    return 1;
}

// Gives digits even for a boolean, "1" where Printable gives "t", and fails for NULL.
int ITIntegerValImpl::ConvertTo(ITString &out)
{
    if (null)
        return 0;
    out = integerText(number).text;
    return 1;
}

// Unlike the ITString form this succeeds for NULL too, with the text "null", and a boolean comes
// out as "t" or "f". The pointer belongs to the text Printable returned and must not be freed.
int ITIntegerValImpl::ConvertTo(const char *&out)
{
    out = Printable().Data();
    return 1;
}

int ITIntegerValImpl::ConvertTo(ITInt8 &out)
{
    if (null)
        return 0;
    out = ITInt8(static_cast<int>(number));
    return 1;
}

int ITIntegerValImpl::ConvertFrom(short in) { return Store(in); }
int ITIntegerValImpl::ConvertFrom(int in) { return Store(in); }

int ITIntegerValImpl::ConvertFrom(long in)
{
    // Store makes no range test for a boolean, so this one keeps wider numbers from being cut to
    // 32 bits. INT32_MIN passes here, but Store refuses it for the other types.
    return in < INT32_MIN || in > INT32_MAX ? RefuseValue(errnum::kIntegerRange) : Store(in);
}

int ITIntegerValImpl::ConvertFrom(float in)
{
    // A fraction or an out-of-range number gives 0 and leaves the value as it was: 7.0 is stored,
    // 7.5 is not.
    return integral(in, INT32_MIN, INT32_MAX) ? Store(static_cast<long>(in)) : 0;
}

int ITIntegerValImpl::ConvertFrom(double in)
{
    return integral(in, INT32_MIN, INT32_MAX) ? Store(static_cast<long>(in)) : 0;
}

int ITIntegerValImpl::ConvertFrom(ITInt8 in)
{
    // The NULL int8 is no number to convert; it does not turn this value into NULL.
    if (in.IsNull())
        return 0;
    return ConvertFrom(static_cast<long>(in));
}

// ---- floating-point numbers ----

ITDoubleValImpl::ITDoubleValImpl(ITMVDesc *desc, int *status) : ITConvertibleValueImpl(desc)
{
    if (!ITDoubleValImpl::TakeDatum(desc))
        *status = -1;
}

bool ITDoubleValImpl::TakeDatum(ITMVDesc *desc)
{
    number = 0;
    if (null)
        return true;
    // A four-byte datum is widened, which keeps its float value exactly: 0.1 arrives as
    // 0.100000001490116 when printed.
    if (desc->vf_datalen == 4) {
        float f;
        std::memcpy(&f, desc->vf_datum, sizeof f);
        number = f;
        return true;
    }
    if (desc->vf_datalen == 8) {
        std::memcpy(&number, desc->vf_datum, sizeof number);
        return true;
    }
    return refuseDatumLength(desc);
}

ITValue *ITDoubleValImpl::MakeValue(ITMVDesc *desc) { return MakeValueOf<ITDoubleValImpl>(desc); }

int ITDoubleValImpl::RefusalError() const { return errnum::kNotNumber; }

const ITString &ITDoubleValImpl::Printable()
{
    if (null)
        return scalarNullText();
    // Fifteen digits are as many as a double carries faithfully for any decimal, so the sum of 0.1
    // and 0.2 prints as "0.3".
    printable = formatted(number, 15);
    return printable;
}

int ITDoubleValImpl::Store(double value)
{
    number = value;
    null = 0;
    updated = 1;
    return 1;
}

int ITDoubleValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr)
        return SetNull();
    double value;
    return readWholeNumber(text, value) ? Store(value) : 0;
}

int ITDoubleValImpl::ConvertFrom(const char *in)
{
    return FromPrintable(in != nullptr ? ITString(in) : ITString::Null);
}

int ITDoubleValImpl::SetData(void *data, long length, ITPreserveData *)
{
    if (length == 0) {
        // Data() exposes the number itself, so the NULL pattern is written there too.
        std::memset(&number, 0xFF, sizeof number);
        null = 1;
    } else if (length == 4 && data != nullptr) {
        float f;
        std::memcpy(&f, data, sizeof f);
        number = f;
        // Tested on the float before widening matters: the widened NaN no longer has all its bits
        // set.
        null = allBitsSet(&f, sizeof f) ? 1 : 0;
    } else if (length == 8 && data != nullptr) {
        std::memcpy(&number, data, sizeof number);
        null = allBitsSet(&number, sizeof number) ? 1 : 0;
    } else {
        return 0;
    }
    updated = 1;
    return 1;
}

int ITDoubleValImpl::ConvertTo(short &out)
{
    if (null || !integral(number, SHRT_MIN, SHRT_MAX))
        return 0;
    out = static_cast<short>(number);
    return 1;
}

int ITDoubleValImpl::ConvertTo(int &out)
{
    if (null || !integral(number, INT_MIN, INT_MAX))
        return 0;
    out = static_cast<int>(number);
    return 1;
}

int ITDoubleValImpl::ConvertTo(long &out)
{
    // 2^63 itself is a double but no long: the upper bound is exclusive.
    if (null || !integral(number, -9223372036854775808.0, 9223372036854775807.0) || number >= 9223372036854775808.0)
        return 0;
    // The literal 9223372036854775807.0 rounds to 2^63, so integral alone would let that number
    // through to a cast with no defined result. The lower bound, -2^63, is exact and allowed.
    out = static_cast<long>(number);
    return 1;
}

int ITDoubleValImpl::ConvertTo(float &out)
{
    const auto f = static_cast<float>(number);
    // Only numbers a float holds exactly pass: 0.5 does, 0.1 does not. NaN fails as well, being
    // unequal to itself.
    if (null || static_cast<double>(f) != number)
        return 0;
    out = f;
    return 1;
}

int ITDoubleValImpl::ConvertTo(double &out)
{
    if (null)
        return 0;
    out = number;
    return 1;
}

int ITDoubleValImpl::ConvertTo(long double &out)
{
    if (null)
        return 0;
    out = number;
    return 1;
}

int ITDoubleValImpl::ConvertTo(ITInt8 &out)
{
    // Inexact is allowed, but a number the runtime cannot make an int8 of (too large, NaN, infinite)
    // gives the NULL int8, which is no conversion.
    const ITInt8 converted(number);
    if (null || converted.IsNull())
        return 0;
    out = converted;
    return 1;
}

int ITDoubleValImpl::ConvertTo(ITString &out)
{
    if (null)
        return 0;
    // Six significant digits, against the fifteen of Printable: 3.14159265 comes out here as
    // "3.14159".
    out = formatted(number, 6);
    return 1;
}

int ITDoubleValImpl::ConvertTo(const char *&out)
{
    out = Printable().Data();
    return 1;
}

int ITDoubleValImpl::ConvertFrom(int in)
{
    return static_cast<int>(static_cast<double>(in)) == in ? Store(in) : 0;
}

int ITDoubleValImpl::ConvertFrom(long in)
{
    // Beyond 2^53 neighbouring longs share a double: 9007199254740993 becomes 9007199254740992 and
    // is refused. The test against 2^63 must come first, because LONG_MAX rounds up to it and
    // could not be cast back.
    const auto d = static_cast<double>(in);
    // A long beyond 2^63 - 1 in the double's rounding would not convert back.
    if (d >= 9223372036854775808.0 || static_cast<long>(d) != in)
        return 0;
    return Store(d);
}

int ITDoubleValImpl::ConvertFrom(long double in)
{
    const auto d = static_cast<double>(in);
    // Extra precision is refused rather than rounded away, and NaN is refused because it never
    // equals itself.
    return static_cast<long double>(d) == in ? Store(d) : 0;
}

int ITDoubleValImpl::ConvertFrom(ITInt8 in)
{
    const double d = in;
    if (ITInt8(d) != in)
        return 0;
    return Store(d);
}
