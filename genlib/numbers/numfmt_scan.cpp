// The one-conversion check of the locale number, double and money formats.
#include "genlib/numbers/numfmt_scan.h"

#include <cstring>

#include "genlib/locale/rirenv.h"

namespace tsn::numtext {

namespace {

// The next character after p (an invalid byte counts as one).
const char *next(gl_locale_obj *loc, const char *p)
{
    if (loc == nullptr || loc->single_byte)
        return p + 1;
    const int n = gl_full_mblen(loc, p, static_cast<int>(strnlen(p, 4)));
    return p + (n > 0 ? n : 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The next '%' that is not part of "%%", or nullptr.
const char *nextDirective(gl_locale_obj *loc, const char *p)
{
    while (*p != '\0') {
        if (*p == '%') {
            if (p[1] != '%')
                return p;
            p += 2;
            continue;
        }
        p = next(loc, p);
    }
    return nullptr;
}

} // namespace

FormatScan scanFormat(const char *format, bool longSize)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    const char *p = nextDirective(loc, format);
    if (p == nullptr)
        return {0, '\0'};
    ++p;
    while (std::strchr(" #'+-", *p) != nullptr && *p != '\0')
        ++p;
    while (isDigit(*p))
        ++p;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            ++p;
    }
    while (longSize && *p == 'l')
        ++p;
    const char letter = *p;
    if (letter == '\0')
        return {1, '\0'};
    return {nextDirective(loc, next(loc, p)) != nullptr ? 2 : 1, letter};
}

} // namespace tsn::numtext
