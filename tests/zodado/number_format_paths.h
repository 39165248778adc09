// number_format_paths.h: the multibyte number and money formatters' and the number reader's two ways each as
// calls of their own, for the tests and the fuzz targets that compare them: the general formatters and reader
// (wide text, the C library's digits), the fixed-point directive and the lone money directive written straight
// to bytes (-1 where they decline), the lone floating directive read straight from bytes
// (gl::num::kDeclined where it declines) and the lone money directive read from bytes (taken false where it
// declines).
#ifndef TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H
#define TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H

#include <cstdarg>

#include "zodado/numbers/montext_internal.h"
#include "zodado/numbers/numtext_internal.h"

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

inline int generalRead(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::num::scanGeneral(loc, input, format, &args);
    va_end(args);
    return n;
}

inline int floatRead(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::num::scanLoneFloat(loc, input, format, &args);
    va_end(args);
    return n;
}

inline int generalMoney(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::mon::formatGeneral(loc, out, size, format, &args);
    va_end(args);
    return n;
}

inline int plainMoney(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::mon::formatPlain(loc, out, size, format, &args);
    va_end(args);
    return n;
}

inline const char *generalMoneyRead(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const char *end = gl::mon::readGeneral(loc, input, format, &args);
    va_end(args);
    return end;
}

inline gl::mon::PlainRead plainMoneyRead(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const gl::mon::PlainRead read = gl::mon::readPlain(loc, input, format, &args);
    va_end(args);
    return read;
}

#endif // TSN_TESTS_ZODADO_NUMBER_FORMAT_PATHS_H
