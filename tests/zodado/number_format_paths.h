// number_format_paths.h: the multibyte number formatter's two ways as calls of their own, for the tests and
// the fuzz target that compare them: the general formatter (wide text, the C library's digits) and the
// fixed-point directive written straight to bytes (-1 where it declines).
#ifndef TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H
#define TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H

#include <cstdarg>

#include "zodado/numtext_internal.h"

inline int generalFormat(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::num::formatGeneral(loc, out, size, format, &args);
    va_end(args);
    return n;
}

inline int fixedFormat(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::num::formatFixed(loc, out, size, format, &args);
    va_end(args);
    return n;
}

#endif // TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H
