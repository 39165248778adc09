/*
 * charcut.cpp: where a cut of multibyte text falls inside a character, by the current locale.
 */
#include "genlib/values/valinternal.h"

#include "genlib/locale/rirenv.h"

namespace tsn::val {

int partialCharBytes(const char *data, int len, int cut)
{
    if (data == nullptr || cut <= 0 || cut >= len)
        return 0;
    gl_locale_obj *locale = CheckRirEnv()->locale;
    if (locale == nullptr || locale->single_byte)
        return 0;
    int offset = 0;
    while (offset < cut) {
        const int room = len - offset < 4 ? len - offset : 4;
        int n = gl_full_mblen(locale, data + offset, room);
        // An invalid or NUL byte counts as a character of its own.
        if (n <= 0)
            n = 1;
        if (offset + n > cut)
            return cut - offset;
        offset += n;
    }
    return 0;
}

} // namespace tsn::val
