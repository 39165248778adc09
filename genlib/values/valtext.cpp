/*
 * valtext.cpp: the display text of a value record (rvalstr and its variants).
 *
 * With a field width n the text fills exactly n characters, blank padded, without a terminator; a
 * non-character text that does not fit becomes n '*' characters and -1207. With n = 0 the whole text is
 * written with its terminator. Number and money texts follow the numeric conventions of the current
 * locale environment.
 */
#include "value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/values/valinternal.h"
#include "zodado/numbers/cnumtext.h"
#include "zodado/numbers/glnum.h"

namespace {

constexpr int kMaxWidth = 80;
constexpr int kDatetimeTextMax = 80; // characters of a DATETIME in a format of the environment

int lowType(const val_t *val)
{
    return SQLT_BASETYPE(val->v_type);
}

// Cuts the trailing blanks of a text held in width bytes (not terminated) and terminates it.
void trimField(char *text, int width)
{
    int len = width;
    while (len > 0 && text[len - 1] == ' ')
        --len;
    text[len] = '\0';
}

// Writes text into the caller's field: with n > 0 justified into n blank-padded characters (or n '*'
// and an overflow when it is longer), with n = 0 whole and terminated.
int placeText(const char *text, char *dst, int n, int leftjust)
{
    const int len = static_cast<int>(std::strlen(text));
    if (n <= 0) {
        std::memcpy(dst, text, static_cast<size_t>(len) + 1);
        return 0;
    }
    if (len > n) {
        std::memset(dst, '*', static_cast<size_t>(n));
        return errnum::kTruncatedValue;
    }
    const int pad = n - len;
    std::memset(dst, ' ', static_cast<size_t>(n));
    std::memcpy(dst + (leftjust ? 0 : pad), text, static_cast<size_t>(len));
    return 0;
}

void charText(const val_t *val, char *dst, int n)
{
    const int len = val->v_data != nullptr && val->v_len > 0 ? val->v_len : 0;
    if (n <= 0) {
        if (len > 0)
            std::memcpy(dst, val->v_data, static_cast<size_t>(len));
        dst[len] = '\0';
        return;
    }
    const int k = len < n ? len : n;
    if (k > 0)
        std::memcpy(dst, val->v_data, static_cast<size_t>(k));
    std::memset(dst + k, ' ', static_cast<size_t>(n - k));
    if (k < len) {
        const int partial = tsn::val::partialCharBytes(val->v_data, len, k);
        if (partial > 0)
            std::memset(dst + k - partial, ' ', static_cast<size_t>(partial));
    }
}

int floatDigits()
{
    return dbsmfltprec == -1 ? dbfltprec : dbsmfltprec;
}

// A number through dec_t text with as many digits as prec asks, in w columns, trailing blanks cut.
int decimalNumberText(const dec_t *d, char *text, int w, int prec, bool asDouble)
{
    const int rc = asDouble ? dbltoasc(d, text, w, prec) : dectoasc(d, text, w, prec);
    if (rc != 0)
        return errnum::kTruncatedValue;
    trimField(text, w);
    return 0;
}

int floatText(double x, char *text, int w)
{
    const double a = std::fabs(x);
    if (a == 0.0 || (a >= 1e-130 && a <= 1e124)) {
        dec_t d;
        if (const int rc = deccvdbl(x, &d); rc != 0)
            return rc;
        return decimalNumberText(&d, text, w, dbfltprec, true);
    }
    int digits = dbfltprec >= 0 && dbfltprec <= 6 ? dbfltprec : 6;
    if (w < digits + 9) {
        const int t = x > 0 ? w - 7 : w - 8;
        digits = t > 1 ? t - 1 : 0;
    }
    gl::cnum::print(text, kMaxWidth + 1, "%.*e", digits, x);
    if (std::strchr(text, 'e') == nullptr)
        return errnum::kFloatRange;
    return rdecstr(text, w, 1);
}

// The bytes the locale's monetary form writes beside the digits of an amount of x's sign: its sign string
// and the space that separates the currency symbol, which stays where the symbol is left out.
int layoutBytes(double x)
{
    char probe[kMaxWidth + 1];
    const int n = gl_mbsfmon(CheckRirEnv()->locale, probe, sizeof probe, "%^!.0n", x < 0 ? -1.0 : 1.0);
    return n > 1 ? static_cast<int>(std::strlen(probe)) - 1 : 0;
}

// The number part of a money text in the locale's monetary form, without currency symbol or grouping,
// in at most m bytes: fewer places when the integer digits need the room.
int localeMoneyNumber(const dec_t *d, char *number, int m)
{
    double x = 0;
    if (dectodbl(d, &x) != 0)
        return errnum::kTruncatedValue;
    int digits = 0;
    for (double a = std::fabs(x); a >= 1; a /= 10)
        ++digits;
    const int room = m - tsn_local_lconv()->mon_decimal_point_len - digits - layoutBytes(x);
    char format[24];
    if (room == 0)
        std::snprintf(format, sizeof format, "%%^!.0n");
    else if (room > 0 && room < genlcscale())
        std::snprintf(format, sizeof format, "%%^!.%dn", room);
    else
        std::snprintf(format, sizeof format, "%%^!n");
    if (gl_mbsfmon(CheckRirEnv()->locale, number, kMaxWidth + 1, format, x) < 0)
        return errnum::kTruncatedValue;
    return 0;
}

int moneyText(const val_t *val, char *text, int w)
{
    rmoninit();
    int m = w - rfrontlen() - rbacklen();
    if (m > kMaxWidth)
        m = kMaxWidth;
    if (m <= 0)
        return errnum::kTruncatedValue;
    int scale = val->v_prec & 0xFF;
    if (scale == 0xFF)
        scale = genlcscale();
    char number[kMaxWidth + 1];
    // Conventions from DBMONEY (or its built-in default) write the column's places; the locale's own
    // write its monetary form.
    const int rc = CheckRirEnv()->settings->money_ready == MONEY_FROM_DBMONEY
        ? decimalNumberText(&val->v_dec, number, m, scale, false)
        : localeMoneyNumber(&val->v_dec, number, m);
    if (rc != 0)
        return rc;
    rdecmon(number, text);
    return 0;
}

// A DATETIME in the environment's format of its qualifier under USE_DTENV (a cell that cannot be
// filled leaves the format in force, and its error), else in its standard text.
int datetimeText(val_t *val, char *text)
{
    if (get_usedtenv()) {
        dtime_t dt{};
        dt.dt_qual = static_cast<int16_t>(val->v_prec);
        dt.dt_dec = val->v_dec;
        return dttofmtasc(&dt, text, kDatetimeTextMax, dt_format_of_qual(val->v_prec));
    }
    return rdtimestr(&val->v_dec, val->v_prec, text);
}

// The text of a present, non-character value into text (at least 1024 bytes); 0 or an error.
int valueText(val_t *val, char *text, int w)
{
    text[0] = '\0';
    switch (lowType(val)) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SERIAL: std::snprintf(text, kMaxWidth + 1, "%d", val->v_int); return 0;
    case SQLT_DATE: {
        const int rc = rdatestr(val->v_int, text);
        val->v_len = static_cast<int32_t>(std::strlen(text));
        return rc;
    }
    case SQLT_INTERVAL: return rinvstr(&val->v_dec, val->v_prec, text);
    case SQLT_DATETIME: return datetimeText(val, text);
    case SQLT_INT8:
    case SQLT_SERIAL8: return tsn_int8tostr(&val->v_int8, text, w);
    case SQLT_DECIMAL: {
        const int scale = (val->v_prec & 0xFF) == 0xFF ? dbfltprec : (val->v_prec & 0xFF);
        return decimalNumberText(&val->v_dec, text, w, scale, false);
    }
    case SQLT_MONEY: return moneyText(val, text, w);
    case SQLT_SMALLFLOAT: {
        dec_t d;
        if (const int rc = deccvflt(val->v_float, &d); rc != 0)
            return rc;
        return decimalNumberText(&d, text, w, floatDigits(), true);
    }
    case SQLT_FLOAT: return floatText(val->v_double, text, w);
    default: return errnum::kNoConversion;
    }
}

// The common finish: an error, or the text placed into the caller's field.
int finish(int rc, const char *text, char *dst, int n, int leftjust)
{
    if (rc == errnum::kTruncatedValue && n > 0) {
        std::memset(dst, '*', static_cast<size_t>(n));
        return rc;
    }
    if (rc != 0)
        return rc;
    return placeText(text, dst, n, leftjust);
}

bool nullText(const val_t *val, char *dst, int n)
{
    if (val->v_ind >= 0)
        return false;
    if (n >= 1)
        std::memset(dst, ' ', static_cast<size_t>(n));
    else
        dst[0] = '\0';
    return true;
}

} // namespace

extern "C" {

int dbfltprec = 16;
int dbsmfltprec = -1;

int rvalstr(val_t *val, char *dst, int n, int leftjust)
{
    if (nullText(val, dst, n))
        return 0;
    const int type = lowType(val);
    if (tsn::val::isCharType(type)) {
        charText(val, dst, n);
        return 0;
    }
    if (type == SQLT_BOOLEAN) {
        const char letter = val->v_data != nullptr && val->v_data[0] != 0 ? 't' : 'f';
        const char text[2] = {letter, '\0'};
        return placeText(text, dst, n, 1);
    }
    const int w = n == 0 || n > kMaxWidth ? kMaxWidth : n;
    char text[1024];
    const int rc = valueText(val, text, w);
    return finish(rc, text, dst, n, leftjust);
}

int rvalstr_16prec(val_t *val, char *dst, int n, int leftjust)
{
    if (val->v_type != SQLT_FLOAT)
        return rvalstr(val, dst, n, leftjust);
    if (nullText(val, dst, n))
        return 0;
    char text[1024];
    int rc = 0;
    if (val->v_double > 1.797693134862315e+308) {
        gl::cnum::print(text, sizeof text, "%.16e", val->v_double);
        rc = rdecstr(text, kMaxWidth, 1);
    } else if (_gnftoasc(val->v_double, text, kMaxWidth + 1, 1) == nullptr) {
        rc = get_toerrno();
    }
    return finish(rc, text, dst, n, leftjust);
}

int rdatastr(char *data, int coltype, int collen, char *dst, int n, int leftjust)
{
    val_t val;
    std::memset(&val, 0, sizeof val);
    if (const int rc = rdataval(data, coltype, collen, &val); rc != 0)
        return rc;
    return rvalstr(&val, dst, n, leftjust);
}

} // extern "C"
