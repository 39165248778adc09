/*
 * datetime_text_standin.cpp: STAND-IN for the DATE text routines, default-locale forms only.
 *
 * Until the date formats land, this file gives the value conversions DATE text in the DBDATE form
 * "MDY4/" (mm/dd/yyyy) both ways and the display widths of DATE and DATETIME values. It knows nothing of
 * DBDATE, GL_DATE or USE_DTENV; two-digit years take their century from the century rule in force. The
 * real routines replace this file whole, behind the same names.
 */
#include <cstdint>

#include "datetime.h"
#include "genlib/dtfields.h"
#include "sqltypes.h"

using namespace dt;

namespace {

constexpr int kErrDateText = -1218;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads up to max digits; returns the count read.
int readDigits(const char *&p, int max, int64_t &value)
{
    int n = 0;
    value = 0;
    while (n < max && isDigit(*p)) {
        value = value * 10 + (*p++ - '0');
        ++n;
    }
    return n;
}

} // namespace

extern "C" {

int rdatestr(int32_t jdate, char *str)
{
    str[0] = '\0';
    int16_t mdy[3];
    if (const int rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    if (jdate == TSN_DATE_NULL)
        return 0;
    const int fields[3] = {mdy[0], mdy[1], mdy[2]};
    const int widths[3] = {2, 2, 4};
    char *o = str;
    for (int i = 0; i < 3; ++i) {
        for (int k = widths[i] - 1, v = fields[i]; k >= 0; --k, v /= 10)
            o[k] = static_cast<char>('0' + v % 10);
        o += widths[i];
        *o++ = i < 2 ? '/' : '\0';
    }
    return 0;
}

int rstrdate(const char *str, int32_t *jdate)
{
    *jdate = TSN_DATE_NULL;
    const char *p = str;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return 0;
    int64_t field[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p != '\0' && !isDigit(*p))
            ++p;
        digits[i] = readDigits(p, i == 2 ? 4 : 2, field[i]);
        if (digits[i] == 0)
            return i == 0 ? kErrMonth : i == 1 ? kErrDay : kErrYear;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return kErrDateText;
    if (digits[2] <= 2) {
        const int century = getcentury(static_cast<int>(field[0]), static_cast<int>(field[1]),
                                       static_cast<int>(field[2]));
        if (century < 0)
            return century;
        field[2] += century * 100;
    }
    int16_t mdy[3] = {static_cast<int16_t>(field[0]), static_cast<int16_t>(field[1]),
                      static_cast<int16_t>(field[2])};
    return rmdyjul(mdy, jdate);
}

int _datdigits(void)
{
    return 10; // mm/dd/yyyy
}

// The DATETIME formats of the environment come with the formatted text; until then USE_DTENV is not
// honoured and every DATETIME uses its standard text.
int get_usedtenv(void)
{
    return 0;
}

int _dtimedigits(void)
{
    return 0;
}

} // extern "C"
