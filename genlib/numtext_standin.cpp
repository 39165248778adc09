/*
 * numtext_standin.cpp: STAND-IN for the numeric and monetary text routines, default-locale forms only.
 *
 * Until the library's number and money text routines land, this file gives the value conversions what
 * they call of them, with the conventions of the default en_US environment without DBMONEY: decimal
 * point '.', thousands separator ',', front currency symbol "$", no back symbol, two money decimals.
 * Text to double accepts what the locale-free number parser would (an optional sign, digits with one
 * point, an optional exponent, surrounding blanks, or a 0x hexadecimal integer). The real routines
 * replace this file whole, behind the same names.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decimal.h"
#include "genlib/gentcb.h"
#include "genlib/valinternal.h"

namespace {

constexpr const char kFrontSymbol[] = "$";
constexpr const char kBackSymbol[] = "";
constexpr char kMonThousandsSep = ',';
constexpr int kMoneyScale = 2;
constexpr int kErrNotNumber = -1213;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text (after leading blanks) has the shape of a number: sign, digits with at most one point,
// an exponent with its own sign after at least one digit, trailing blanks.
bool numberShape(const char *p)
{
    if (*p == '-' || *p == '+')
        ++p;
    bool digits = false, point = false;
    for (; isDigit(*p) || (*p == '.' && !point); ++p) {
        if (*p == '.')
            point = true;
        else
            digits = true;
    }
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (!isDigit(*p))
            return false;
        while (isDigit(*p))
            ++p;
    }
    while (*p == ' ' || *p == '\n')
        ++p;
    return *p == '\0';
}

} // namespace

extern "C" {

int rstod(const char *text, double *x)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0') {
        std::memset(x, 0xFF, sizeof *x);
        return 0;
    }
    if (std::strlen(p) > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        unsigned long v = 0;
        if (std::sscanf(p, "%lx", &v) != 1)
            return kErrNotNumber;
        *x = static_cast<double>(v);
        return 0;
    }
    if (!numberShape(p))
        return kErrNotNumber;
    *x = std::strtod(p, nullptr);
    return 0;
}

char *_gnftoasc(double x, char *buf, int width, int is_double)
{
    const double a = std::fabs(x);
    if (a < 1e-130 || a > 1e124) {
        int p = width - 1 - (1 + 6) - (x < 0 ? 1 : 0);
        if (p > 15)
            p = 15;
        if (p < 0) {
            std::memset(buf, '*', static_cast<size_t>(width > 1 ? width - 1 : 0));
            buf[width > 1 ? width - 1 : 0] = '\0';
            return buf;
        }
        std::snprintf(buf, static_cast<size_t>(width), "%.*e", p, x);
        return buf;
    }
    dec_t d;
    const int rc = is_double ? deccvdbl(x, &d) : deccvflt(x, &d);
    if (rc != 0 || dectoasc(&d, buf, width - 1, -1) != 0) {
        set_toerrno(rc != 0 ? rc : -1207);
        return nullptr;
    }
    int len = width - 1;
    while (len > 0 && buf[len - 1] == ' ')
        --len;
    buf[len] = '\0';
    return buf;
}

void rmoninit(void)
{
}

int rfrontlen(void)
{
    return static_cast<int>(sizeof kFrontSymbol - 1);
}

int rbacklen(void)
{
    return static_cast<int>(sizeof kBackSymbol - 1);
}

int genlcscale(void)
{
    return kMoneyScale;
}

char *rdecmon(const char *text, char *dst)
{
    std::strcpy(dst, kFrontSymbol);
    std::strcat(dst, text);
    char *back = dst + std::strlen(dst);
    std::strcpy(back, kBackSymbol);
    return back;
}

void rmondec(const char *text, int len, char *dst)
{
    const char *end = text + len;
    const char *p = text;
    while (p < end && *p == ' ')
        ++p;
    for (const char *s = kFrontSymbol; *s != '\0' && p < end && *p == *s; ++s)
        ++p;
    char *o = dst;
    for (; p < end && *p != '\0' && *p != kBackSymbol[0]; ++p) {
        if (*p != kMonThousandsSep)
            *o++ = *p;
    }
    *o = '\0';
}

int rdecstr(char *text, int len, int keep)
{
    // The default decimal point is '.', which every text here is already written with.
    return 0;
}

} // extern "C"
