// cnumtext.cpp: the C library's number text under the "C" locale, made once per process and set only for
// the call's own thread, so other threads and the program's locale are left as they were.
#include "zodado/numbers/cnumtext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

namespace gl::cnum {

int print(char *out, std::size_t size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const locale_t c = cLocale();
    // Without a C locale object (no memory at first use) the thread's own conventions are all there is.
    const locale_t previous = c != nullptr ? uselocale(c) : nullptr;
    const int n = std::vsnprintf(out, size, format, args);
    if (previous != nullptr)
        uselocale(previous);
    va_end(args);
    return n;
}

double read(const char *text, char **end)
{
    const locale_t c = cLocale();
    return c != nullptr ? strtod_l(text, end, c) : std::strtod(text, end);
}

double readNumber(const char *text, size_t length, bool *none)
{
    double value = 0;
    const auto [stop, ec] = std::from_chars(text, text + length, value);
    if (sameAsCLibrary(ec, value)) {
        *none = false;
        return value;
    }
    // No number, or at the range's edge: the C library's answer, with its errno.
    char *used = nullptr;
    value = read(text, &used);
    *none = used == text;
    return value;
}

} // namespace gl::cnum
