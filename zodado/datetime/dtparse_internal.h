// dtparse_internal.h: what the date-time parser's two ways share: the number directives' table, the turn
// of a parse record into the caller's date, the general reader (wide copies of the text and the format)
// and the reader of plain numbers straight from the bytes, which declines whatever it does not take.
#ifndef TSN_ZODADO_DTPARSE_INTERNAL_H
#define TSN_ZODADO_DTPARSE_INTERNAL_H

#include <cstdint>

#include "zodado/datetime/dtcalendar.h"
#include "zodado/datetime/dttime.h"

namespace gl::dt {

// The numbers a directive reads, in decimal (plain) or in alternate digits (%O).
struct NumberField {
    char letter;
    bool plain, alternate;
    int width; // default width of the plain form, -1 none
    int least, most; // range; most -1: the month limit + 1
    int missing;     // error when no number is found
    int plainRange, altRange;
    void (*store)(ptime_fields &, int);
};

// The entry of the number directive c (plain or alternate-digit form), nullptr for none.
const NumberField *numberFieldOf(gl_wchar c, bool alternate);

// The parse record f into *tm (fields the text did not give stay as *tm had them): the hour and month, the
// year by the century rule or the era, the locale's calendar to the Gregorian one, the date check. False
// with the error word set when the record makes no date.
bool finishParse(gl_locale_obj *loc, ptime_fields &f, gl_broken_time *tm, const gl_date *today, int rule);

// The Gregorian arithmetic of the date check, inline for the readers of numbers that check a date on
// every call. The days of a common year before each month (0..11), and the year's length.
inline constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// The days of a month (0..11) of a Gregorian year, as the date check counts them.
inline int gregorianMonthLength(int year, int month)
{
    return kDaysBefore[month + 1] - kDaysBefore[month] + (month == 1 && gl_gregorian_leap(year) ? 1 : 0);
}

// The day number of a date already checked (year 1..9999, month 0..11, a day of the month), day 1 being 1
// January 1900 as in the DATE type, and in yday its day of the year from 0. The years before the date are
// counted unsigned, which they never fall below, so that the divisions need no sign corrections; the sums
// stay within int.
inline int64_t gregorianDayNumber(int year, int month, int day, int &yday)
{
    const int before = kDaysBefore[month] + (month > 1 && gl_gregorian_leap(year) ? 1 : 0);
    const auto y = static_cast<unsigned>(year - 1);
    yday = day - 1 + before;
    const auto days = static_cast<int>(1461 * (y % 100) / 4 + 146097 * (y / 100) / 4);
    return day + days - 693595 + before;
}

// The weekday (Sunday 0) of a day number of gregorianDayNumber. The day numbers of the years 1..9999 lie
// above -kWeekShift: moved by whole weeks they are positive, so that the weekday is one unsigned remainder,
// which the compiler makes a multiplication.
inline int gregorianWeekday(int64_t number)
{
    constexpr int64_t kWeekShift = 7 * 100000;
    return static_cast<int>(static_cast<uint32_t>(number + kWeekShift) % 7);
}

// gl_mbsptime_internal through wide copies of the input and the format, for any text and format.
char *parseGeneral(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                   const gl_date *today, int rule);

// What the plain reader did: taken false when it declined (nothing changed, the error word untouched);
// else the position after the text read, nullptr when the parse failed as the general reader fails.
struct PlainParse {
    bool taken;
    const char *end;
};

// Text and a format of plain bytes whose directives are only the zero-padded numbers of a Gregorian date
// and time (%d %e %m %Y %H %M %S, with a width or none) and %%, read straight from the bytes into the same
// parse record the general reader makes. A parse the general reader would fail, and anything else, is
// declined, so the general reader gives its error.
PlainParse parsePlain(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                      const gl_date *today, int rule);

// Text of the format's fixed shape (dtfixed.h) followed by nothing but spaces, read place by place into a
// copy of *tm, checked as a date and written back whole; anything else is declined, changing nothing, for the
// plain reader. The shape's numbers need neither today's date nor a century rule: those are taken only so
// that the shape and the plain reader are called alike.
PlainParse parseShape(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                      const gl_date *today, int rule);

// Whether parseShape pays in loc: it gathers the locale's facts on every call, a few reads of a single-byte
// class table, but a tree lookup per class asked in other locales, where the plain reader's walk costs less.
inline bool shapesPayIn(const gl_locale_obj *loc) { return loc->single_byte && loc->sb_class != nullptr; }

} // namespace gl::dt

#endif // TSN_ZODADO_DTPARSE_INTERNAL_H
