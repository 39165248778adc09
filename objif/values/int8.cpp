// ITInt8: each operation is one call of the runtime's 8-byte integer functions, whose status is dropped
// (a failed call leaves its output as it was).
#include "objif/public/itint8.h"

#include <climits>
#include <cstring>
#include <istream>
#include <ostream>

#include "objif/public/itstring.h"
#include "sqltypes.h"

namespace {

// The sign-and-magnitude form of a 64-bit number; the smallest one is NULL.
tsn_int8 fromWide(long long number)
{
    // words[0] takes the low 32 bits and words[1] the high ones: 4294967298 becomes sign 1 with
    // words 2 and 1, and -5 becomes sign -1 with words 5 and 0. Zero gets sign 1.
    tsn_int8 v{};
    if (number == LLONG_MIN) {
        v.sign = INT8_SIGN_NULL;
        return v;
    }
    // The subtraction is done unsigned, where wrapping is defined, and gives the magnitude of a
    // negative number.
    const unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    v.sign = number < 0 ? -1 : 1;
    v.words[0] = static_cast<uint32_t>(magnitude & 0xFFFFFFFFULL);
    v.words[1] = static_cast<uint32_t>(magnitude >> 32);
    return v;
}

// The inverse of fromWide, with LLONG_MIN standing for NULL in both directions.
long long toWide(const tsn_int8 &v)
{
    if (v.sign == INT8_SIGN_NULL)
        return LLONG_MIN;
    // The magnitude is below 2^63, so the product keeps within the range.
    const long long magnitude = static_cast<long long>((static_cast<unsigned long long>(v.words[1]) << 32) | v.words[0]);
    return v.sign < 0 ? -magnitude : magnitude;
}

using Operation = int (*)(const tsn_int8_t *, const tsn_int8_t *, tsn_int8_t *);

// The operands are copied out before op runs, so a += a works. The result starts as a proper zero,
// since the status of op is not looked at and the result is returned either way.
ITInt8 combine(const ITInt8 &a, const ITInt8 &b, Operation op)
{
    tsn_int8 result = ITInt8();
    const tsn_int8 left = a;
    const tsn_int8 right = b;
    op(&left, &right, &result);
    return ITInt8(result);
}

int compare(const ITInt8 &a, const ITInt8 &b)
{
    const tsn_int8 left = a;
    const tsn_int8 right = b;
    return tsn_int8cmp(&left, &right);
}

// Shared by the text conversion and the stream reader; a 64-bit number needs at most 19 digits and
// a sign.
constexpr int kTextBytes = 128;

} // namespace

ITInt8::ITInt8() : value{}
{
    // value{} alone has sign 0, which is neither of the signs fromWide gives a number; the
    // runtime's own conversion makes a well-formed zero.
    tsn_int8cvint(0, &value);
}

// All three widen to long long first, so INT_MIN stays an ordinary number; only LLONG_MIN turns
// into NULL.
ITInt8::ITInt8(const int number) : value(fromWide(number)) {}
ITInt8::ITInt8(const long number) : value(fromWide(number)) {}
ITInt8::ITInt8(const long long number) : value(fromWide(number)) {}

ITInt8::ITInt8(const float number) : value{}
{
    tsn_int8cvflt(static_cast<double>(number), &value);
}

ITInt8::ITInt8(const double number) : value{}
{
    tsn_int8cvdbl(number, &value);
}

ITInt8::ITInt8(const tsn_int8 number) : value{}
{
    tsn_int8copy(&number, &value);
}

ITInt8::ITInt8(const ITString &text) : value{}
{
    // The null string reads as the empty text: NULL.
    if (text.Data() == nullptr)
        value.sign = INT8_SIGN_NULL;
    else
        tsn_int8cvasc(text.Data(), text.Size(), &value);
}

ITInt8 &ITInt8::operator+=(const ITInt8 &other) { return *this = combine(*this, other, tsn_int8add); }
ITInt8 &ITInt8::operator-=(const ITInt8 &other) { return *this = combine(*this, other, tsn_int8sub); }
ITInt8 &ITInt8::operator*=(const ITInt8 &other) { return *this = combine(*this, other, tsn_int8mul); }
ITInt8 &ITInt8::operator/=(const ITInt8 &other) { return *this = combine(*this, other, tsn_int8div); }

// Negates the object itself and returns a reference to it, so after b = -a both hold the negated
// number. The product goes to a separate result that starts as the current value.
ITInt8 &ITInt8::operator-()
{
    tsn_int8 result = value;
    tsn_int8mul(&value, &const_int8negone, &result);
    value = result;
    return *this;
}

ITInt8 &ITInt8::operator++()
{
    // Starts from the current value, not from zero as combine does, so a step that stores nothing
    // leaves the number unchanged.
    tsn_int8 result = value;
    tsn_int8add(&value, &const_int8one, &result);
    value = result;
    return *this;
}

ITInt8 &ITInt8::operator--()
{
    tsn_int8 result = value;
    tsn_int8sub(&value, &const_int8one, &result);
    value = result;
    return *this;
}

ITInt8 ITInt8::operator++(int)
{
    const ITInt8 before = *this;
    ++*this;
    return before;
}

ITInt8 ITInt8::operator--(int)
{
    const ITInt8 before = *this;
    --*this;
    return before;
}

ITInt8::operator int() const
{
    // Beyond the 32-bit range the runtime stores nothing: the NULL marker of an int stays.
    int32_t result = INT32_MIN;
    tsn_int8tolong(&value, &result);
    return result;
}

// These two bypass the runtime: a NULL comes out as LLONG_MIN, and passing that long long back to
// the constructor gives NULL again.
ITInt8::operator long() const { return static_cast<long>(toWide(value)); }
ITInt8::operator long long() const { return toWide(value); }

ITInt8::operator float() const
{
    float result;
    // Preset to the NULL of its type, so a conversion that stores nothing yields a NULL instead of
    // an unset variable. The double conversion does the same.
    rsetnull(CTYPE_FLOAT, reinterpret_cast<char *>(&result));
    tsn_int8toflt(&value, &result);
    return result;
}

ITInt8::operator double() const
{
    double result;
    rsetnull(CTYPE_DOUBLE, reinterpret_cast<char *>(&result));
    tsn_int8todbl(&value, &result);
    return result;
}

ITInt8::operator tsn_int8() const { return value; }

ITInt8::operator ITString() const
{
    char text[kTextBytes];
    // The buffer is blank before the call and terminated by hand after it, so the text ends
    // properly without relying on the runtime for a terminator. For 42 that is "42", 125 blanks
    // and the terminator, and trimming leaves "42".
    std::memset(text, ' ', sizeof text);
    tsn_int8toasc(&value, text, kTextBytes);
    text[kTextBytes - 1] = '\0';
    ITString result(text);
    result.TrimWhite();
    return result;
}

// The sign alone marks a NULL; the words are not looked at.
int ITInt8::IsNull() const { return value.sign == INT8_SIGN_NULL ? 1 : 0; }

ITInt8 operator+(const ITInt8 &a, const ITInt8 &b) { return combine(a, b, tsn_int8add); }
ITInt8 operator-(const ITInt8 &a, const ITInt8 &b) { return combine(a, b, tsn_int8sub); }
ITInt8 operator*(const ITInt8 &a, const ITInt8 &b) { return combine(a, b, tsn_int8mul); }
ITInt8 operator/(const ITInt8 &a, const ITInt8 &b) { return combine(a, b, tsn_int8div); }

int operator==(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) == 0 ? 1 : 0; }
int operator!=(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) != 0 ? 1 : 0; }
int operator<(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) < 0 ? 1 : 0; }
int operator<=(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) < 1 ? 1 : 0; }
int operator>(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) > 0 ? 1 : 0; }
int operator>=(const ITInt8 &a, const ITInt8 &b) { return compare(a, b) > -1 ? 1 : 0; }

std::ostream &operator<<(std::ostream &out, const ITInt8 &value)
{
    const ITString text = value;
    return out << text.Data();
}

std::istream &operator>>(std::istream &in, ITInt8 &value)
{
    char word[kTextBytes] = {};
    // Limits the word to 127 characters and its terminator, so it cannot overrun the buffer. The
    // rest of a longer word stays in the stream for the next read.
    in.width(kTextBytes);
    in >> word;
    if (!in)
        return in; // no word: the value stays as it was
    // Starts as the current value, so text the runtime stores nothing for leaves the number as it
    // was.
    tsn_int8 parsed = value;
    tsn_int8cvasc(word, static_cast<int>(std::strlen(word)), &parsed);
    value = ITInt8(parsed);
    return in;
}
