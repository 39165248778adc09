// fmtexpand.cpp: the longest text a date-time format can produce in a locale, measured by the date-time
// formatter in its counting mode (no output written).
#include "zodado/dttime.h"
#include "zodado/glnum.h"

namespace {

// The date the counting mode walks: any valid one, since it counts each directive's longest text.
alt_tm anyDate()
{
    alt_tm date{};
    date.mday = 1;
    return date;
}

} // namespace

extern "C" {

int gl_mbsfmtexpand(gl_locale_obj *loc, int item, const char *format)
{
    int characters = 0;
    alt_tm date = anyDate();
    if (item != 1 || format == nullptr || gl_mbsftime1(loc, nullptr, 0, format, &date, &characters, nullptr) < 0)
        return -1;
    return characters;
}

int gl_wcsfmtexpand(gl_locale_obj *loc, int item, const gl_wchar *format)
{
    int characters = 0;
    alt_tm date = anyDate();
    if (item != 1 || format == nullptr || gl_wcsftime1(loc, nullptr, 0, format, &date, &characters, nullptr) < 0)
        return -1;
    return characters;
}

} // extern "C"
