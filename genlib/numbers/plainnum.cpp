// The self-contained number readers: 16- and 32-bit integers, and a double read digit by digit with
// the conventions' decimal separator but without the locale's number reader.
#include <cstring>

#include "errnums.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"

namespace {

constexpr int ExponentLimit = 308;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool endsNumber(char c)
{
    return c == '\0' || c == ' ' || c == '\n';
}

// Leading blanks, one sign, then digits up to limit (the largest magnitude); only the end, a blank or
// a newline may follow. *null is set for a blank text.
int readInteger(const char *text, long limit, int rangeError, long *value, bool *null)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    *null = *p == '\0';
    if (*null)
        return 0;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!isDigit(*p))
        return errnum::kNotNumber;
    const long tenth = limit / 10;
    const char lastDigit = static_cast<char>('0' + limit % 10);
    long magnitude = *p++ - '0';
    for (; isDigit(*p); ++p) {
        if (magnitude > tenth || (magnitude == tenth && *p > lastDigit))
            return rangeError;
        magnitude = magnitude * 10 + (*p - '0');
    }
    if (!endsNumber(*p))
        return errnum::kNotNumber;
    *value = negative ? -magnitude : magnitude;
    return 0;
}

// 10 to the power n by repeated squaring.
double powerOfTen(int n)
{
    double result = 1.0;
    double square = 10.0;
    for (unsigned k = static_cast<unsigned>(n < 0 ? -n : n); k != 0; k >>= 1) {
        if ((k & 1) != 0)
            result *= square;
        square *= square;
    }
    return n < 0 ? 1.0 / result : result;
}

} // namespace

extern "C" {

int rstoi(const char *text, int *i)
{
    long value = 0;
    bool null = false;
    const int rc = readInteger(text, 32767, errnum::kSmallintRange, &value, &null);
    if (rc == 0)
        *i = null ? -32768 : static_cast<int>(value);
    return rc;
}

int rstol(const char *text, long *l)
{
    long value = 0;
    bool null = false;
    const int rc = readInteger(text, 2147483647L, errnum::kIntegerRange, &value, &null);
    if (rc == 0)
        *l = null ? -2147483648L : value;
    return rc;
}

int rstod_pload(const char *text, double *x)
{
    if (const int rc = chkglsinit(); rc < 0)
        return rc;
    const local_lconv &lc = *tsn_local_lconv();
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0') {
        std::memset(x, 0xFF, sizeof *x);
        return 0;
    }
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    const auto atPoint = [&lc](const char *q) {
        return lc.decimal_point_len > 0 && std::strncmp(q, lc.decimal_point, static_cast<size_t>(lc.decimal_point_len)) == 0;
    };
    if (!isDigit(*p) && !atPoint(p))
        return errnum::kNotNumber;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        dec_t d;
        double value = 0;
        if (const int rc = deccvasc(p, static_cast<int>(std::strlen(p)), &d); rc != 0)
            return rc;
        if (const int rc = dectodbl(&d, &value); rc != 0)
            return rc;
        *x = negative ? -value : value;
        return 0;
    }
    while (*p == '0')
        ++p;
    double mantissa = 0;
    int leadExponent = 0; // decimal exponent of the first significant digit
    int power = 0;        // the mantissa's power of ten
    for (; isDigit(*p); ++p) {
        mantissa = mantissa * 10 + (*p - '0');
        ++leadExponent;
    }
    if (atPoint(p)) {
        p += lc.decimal_point_len;
        int pending = 0; // places moved since the last digit added
        for (; isDigit(*p); ++p) {
            ++pending;
            if (*p == '0') {
                if (mantissa == 0)
                    --leadExponent;
                continue;
            }
            mantissa = mantissa * powerOfTen(pending) + (*p - '0');
            power -= pending;
            pending = 0;
        }
    }
    if (*p == 'e' || *p == 'E') {
        int shift = 0;
        if (rstoi(p + 1, &shift) != 0 || shift == -32768)
            return errnum::kExponent;
        leadExponent += shift;
        power += shift;
    } else if (!endsNumber(*p)) {
        return errnum::kNotNumber;
    }
    if (leadExponent > ExponentLimit || leadExponent < -ExponentLimit)
        return errnum::kFloatRange;
    const double value = power < 0 ? mantissa / powerOfTen(-power) : mantissa * powerOfTen(power);
    *x = negative ? -value : value;
    return 0;
}

} // extern "C"
