// Decimals read and written by a locale number format: the format's one conversion decides whether
// the value travels as a double or as a 32-bit integer through the locale's number engines.
#include <cstdint>
#include <cstring>

#include "genlib/numbers/numfmt_scan.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/services/extfunc.h"
#include "zodado/numbers/glnum.h"

namespace {

// Both directions classify the format first and then pass the number through one C variable of the
// matching type. Reading goes from text through gl_mbspnum into a double or int and then deccvdbl;
// writing goes from dectodbl or dectolong into gl_mbsfnum. With a null format the locale engines
// are bypassed for the plain ASCII conversions. Both entry points run chkglsinit before they use
// the locale.
enum Kind { KindOther = 0, KindFloating = 1, KindInteger = 2 };

constexpr int ErrorOther = 9;
constexpr int ErrorFormat = 22;

gl_locale_obj *locale()
{
    return CheckRirEnv()->locale;
}

int fail(int error) { return fail_with_locale_error(error); }

} // namespace

extern "C" {

// Returns a Kind, or -1 for more than one conversion; -1 matches no case in the callers' switches,
// so it ends in their default error.
int get_num_fmt_type(const char *format)
{
    const tsn::numtext::FormatScan scan = tsn::numtext::scanFormat(format, false);
    if (scan.conversions > 1)
        return -1;
    // Must come before the strchr tests: strchr also finds the terminating zero, so a format
    // without a conversion would count as floating.
    if (scan.letter == '\0')
        return KindOther;
    if (std::strchr("efgEG", scan.letter) != nullptr)
        return KindFloating;
    if (std::strchr("diouxXbq", scan.letter) != nullptr)
        return KindInteger;
    return KindOther;
}

int tsn_gl_convert_number(dec_t *d, const char *text, const char *format)
{
    if (chkglsinit() < 0)
        return -1;
    rmoninit();
    if (format == nullptr)
        return deccvasc(text, static_cast<int>(std::strlen(text)), d) == 0 ? 0 : fail(ErrorOther);
    switch (get_num_fmt_type(format)) {
    case KindFloating: {
        double x = 0;
        // The variable's type must match the conversion letter, as the engine stores through the
        // bare pointer. On failure d is still unwritten.
        if (gl_mbspnum(locale(), text, format, &x) != 1)
            return -1;
        return deccvdbl(x, d) == 0 ? 0 : fail(ErrorOther);
    }
    case KindInteger: {
        int value = 0;
        if (gl_mbspnum(locale(), text, format, &value) != 1)
            return -1;
        // Through a double, which holds every 32-bit integer exactly: the integer converters keep
        // their smallest value for NULL.
        return deccvdbl(static_cast<double>(value), d) == 0 ? 0 : fail(ErrorOther);
    }
    default: return fail(ErrorFormat);
    }
}

int tsn_gl_format_number(char *buf, int size, const dec_t *d, const char *format)
{
    if (chkglsinit() < 0)
        return -1;
    rmoninit();
    if (size <= 0)
        return fail(ErrorOther);
    // NULL becomes an empty string whatever the format, even one refused below.
    if (d->sign == DECPOSNULL) {
        buf[0] = '\0';
        return 0;
    }
    if (format == nullptr) {
        if (dectoasc(d, buf, size - 1, -1) != 0)
            return fail(ErrorOther);
        // The last byte is kept for the terminator, and the blank padding goes: with size 8,
        // "12.5" and three blanks shrink len from 7 to 4.
        int len = size - 1;
        while (len > 0 && buf[len - 1] == ' ')
            --len;
        buf[len] = '\0';
        return 0;
    }
    int written = 0;
    switch (get_num_fmt_type(format)) {
    case KindFloating: {
        // A double keeps about 15 to 17 significant digits, so a longer decimal loses its tail
        // here.
        double x = 0;
        if (dectodbl(d, &x) != 0)
            return fail(ErrorOther);
        written = gl_mbsfnum(locale(), buf, size, format, x);
        break;
    }
    case KindInteger: {
        int32_t value = 0;
        if (dectolong(d, &value) != 0)
            return fail(ErrorOther);
        written = gl_mbsfnum(locale(), buf, size, format, static_cast<int>(value));
        break;
    }
    default: return fail(ErrorOther);
    }
    return written > 0 ? 0 : -1;
}

} // extern "C"
