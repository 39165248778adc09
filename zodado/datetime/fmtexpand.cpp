// fmtexpand.cpp: the longest text a date-time format can produce in a locale, measured by the date-time
// formatter in its counting mode (no output written). A format the formatter refuses gives -1.
#include "zodado/datetime/dttime.h"
#include "zodado/numbers/glnum.h"

namespace {

// The date the counting mode walks: any valid one, since it counts each directive's longest text.
alt_tm anyDate()
{
    alt_tm date{};
    date.mday = 1;
    return date;
}

// Runs the counting formatter with a clear error word: a measurement that sets it has failed, and its error
// stays; a successful one leaves the caller's word as it was.
template <typename Measure> int expand(gl_locale_obj *loc, int item, bool haveFormat, Measure measure)
{
    if (item != 1 || !haveFormat || loc == nullptr)
        return -1;
    int *word = _gl_ext_errno(loc);
    const int saved = *word;
    *word = 0;
    int characters = 0;
    alt_tm date = anyDate();
    if (measure(&date, &characters) < 0 || *word != 0) {
        if (*word == 0)
            *word = saved;
        return -1;
    }
    *word = saved;
    return characters;
}

} // namespace

extern "C" {

int gl_mbsfmtexpand(gl_locale_obj *loc, int item, const char *format)
{
    return expand(loc, item, format != nullptr, [&](alt_tm *date, int *characters) {
        return gl_mbsftime1(loc, nullptr, 0, format, date, characters, nullptr);
    });
}

int gl_wcsfmtexpand(gl_locale_obj *loc, int item, const gl_wchar *format)
{
    return expand(loc, item, format != nullptr, [&](alt_tm *date, int *characters) {
        return gl_wcsftime1(loc, nullptr, 0, format, date, characters, nullptr);
    });
}

} // extern "C"
