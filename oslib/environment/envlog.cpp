// Reports of environment values that are longer than their row's maximum, for programs that want to
// tell the user; written on a stream the caller names or on the standard error stream.

#include <cstdarg>
#include <cstdio>

#include "envtable.h"

extern "C" {

void tsn_log_error(FILE *stream, const char *format, ...)
{
    if (!format || *format == '\0')
        return;
    FILE *out = stream ? stream : stderr;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
    std::fflush(out);
}

void tsn_log_envvar_error_fp(FILE *stream, const char *name, int position, int maxlen, const char *srcfile,
                             int line, int status)
{
    if (maxlen < 1) {
        if (position >= 0 && position < Num_DVals)
            maxlen = Tes_DVals[position].maxlen;
        else
            maxlen = ggetmaxlenbyname(name);
    }
    tsn_log_error(stream, "WARNING: ");
    tsn_log_error(stream, "Environment variable %s is too long (maximum is %d characters).",
                  name ? name : "(Unknown)", maxlen);
    if (srcfile)
        tsn_log_error(stream, "File: %s, line: %d, status: %d.", srcfile, line, status);
}

void tsn_log_envvar_error_mt_log(const char *name, int position, int maxlen, const char *srcfile, int line,
                                 int status)
{
    tsn_log_envvar_error_fp(stderr, name, position, maxlen, srcfile, line, status);
}

} // extern "C"
