// Money text to and from decimals: in the environment's DBMONEY or locale form (currency symbols, the
// monetary separator) or by a locale money format.
#include <algorithm>
#include <cstring>
#include <string>

#include "genlib/numbers/numfmt_scan.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/services/extfunc.h"
#include "zodado/numbers/glnum.h"

namespace {

constexpr int ErrorOther = 9;
constexpr int ErrorRange = 14;
constexpr int ErrorFormat = 22;
constexpr int FieldMax = 80;

gl_locale_obj *locale()
{
    return CheckRirEnv()->locale;
}

int fail(int error) { return fail_with_locale_error(error); }

} // namespace

extern "C" {

int check_mon_fmt(const char *format)
{
    return tsn::numtext::scanFormat(format, false).conversions > 1 ? -1 : 0;
}

int tsn_gl_convert_money(dec_t *d, const char *text, const char *format)
{
    if (chkglsinit() < 0)
        return -1;
    rmoninit();
    if (format != nullptr) {
        if (check_mon_fmt(format) != 0)
            return fail(ErrorFormat);
        double x = 0;
        if (gl_mbspmon(locale(), text, format, &x) == nullptr)
            return -1;
        return deccvdbl(x, d) == 0 ? 0 : fail(ErrorOther);
    }
    const size_t length = std::strlen(text);
    std::string number;
    // Each monetary separator may become a longer decimal separator: room for the longest.
    number.resize(length * 4 + 1);
    rmondec(text, static_cast<int>(std::min<size_t>(length, INT32_MAX)), number.data());
    const int rc = deccvasc(number.c_str(), static_cast<int>(std::strlen(number.c_str())), d);
    if (rc == 0)
        return 0;
    return fail(rc == DEC_E_OVERFLOW || rc == DEC_E_UNDERFLOW ? ErrorRange : ErrorOther);
}

int tsn_gl_format_money(char *buf, int size, const dec_t *d, const char *format)
{
    if (chkglsinit() < 0)
        return -1;
    rmoninit();
    if (format != nullptr) {
        if (check_mon_fmt(format) != 0)
            return fail(ErrorFormat);
        double x = 0;
        if (dectodbl(d, &x) != 0)
            return fail(ErrorOther);
        return gl_mbsfmon(locale(), buf, size, format, x) < 0 ? -1 : 0;
    }
    // The caller's buffer holds size bytes; the field never claims more than 80 of them.
    if (size <= 0)
        return fail(ErrorOther);
    const int limit = std::min(size, FieldMax);
    const int field = std::min(limit - rfrontlen() - rbacklen() - 1, FieldMax);
    if (field <= 0)
        return fail(ErrorOther);
    char number[FieldMax + 1];
    if (dectoasc(d, number, field, genlcscale()) != 0)
        return fail(ErrorOther);
    int len = field;
    while (len > 0 && number[len - 1] == ' ')
        --len;
    number[len] = '\0';
    // The monetary separator may be longer than the decimal one: the text must still fit.
    std::string text(static_cast<size_t>(len) * 4 + static_cast<size_t>(rfrontlen() + rbacklen()) + 1, '\0');
    rdecmon(number, text.data());
    const size_t shown = std::strlen(text.c_str());
    if (shown >= static_cast<size_t>(size))
        return fail(ErrorOther);
    std::memcpy(buf, text.c_str(), shown + 1);
    return 0;
}

} // extern "C"
