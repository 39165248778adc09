/*
 * dtcentury.cpp: the century of a two-digit year under a century rule letter.
 *
 * A locale whose dates are Hebrew or Islamic has a fixed century. Otherwise R takes today's century;
 * P the century that puts the date before today, F the one that puts it after today, C the one whose
 * date lies nearest today; any other letter today's century once the date and its candidates are valid
 * dates of the years 1..9999. The date of today comes from the caller, the date fixed by
 * gl_set_current_time, or the current-date service. Errors go to the locale object's error word: 31 year,
 * 30 month, 27 day.
 */
#include <cstdint>
#include <cstdlib>

#include "zodado/datetime/dtcalendar.h"
#include "zodado/datetime/dtcentury.h"
#include "zodado/datetime/dttime_internal.h"
#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"

namespace {

constexpr int kErrDay = 27;
constexpr int kErrMonth = 30;
constexpr int kErrYear = 31;

int monthLength(int64_t year, int month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && gl_gregorian_leap(year) ? 29 : kDays[month];
}

// Day count of a proleptic Gregorian date (any fixed origin serves: only differences are used).
int64_t dayCount(int64_t year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}

// The error word of a date, 0 when the date exists. Years run 1..9999.
int dateError(int64_t year, int month, int day)
{
    if (year < 1 || year > 9999)
        return kErrYear;
    if (month < 1 || month > 12)
        return kErrMonth;
    if (day < 1 || day > monthLength(year, month))
        return kErrDay;
    return 0;
}

int fail(gl_locale_obj *loc, int code)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = code;
    return -1;
}

} // namespace

extern "C" {

int gl_getcentury_internal(gl_locale_obj *loc, int month, int day, int year, int today_month, int today_day,
                           int today_year, int rule)
{
    if (loc != nullptr && loc->calendar > 1)
        return gl_alt_getcentury(loc, month, day, year, rule);
    if (year > 99)
        return year / 100;
    gl_date today{static_cast<int16_t>(today_month), static_cast<int16_t>(today_day),
                  static_cast<int16_t>(today_year)};
    if ((today_month == 0 || today_day == 0 || today_year == 0) && !gl::dt::fixedToday(&today))
        _gl_ext_currdate(&today);
    if (const int rc = dateError(today.year, today.month, today.day); rc != 0)
        return fail(loc, rc);
    const int century = today.year / 100;
    if (rule == 'R')
        return century;
    if (month == 0)
        month = today.month;
    if (day == 0)
        day = today.day;
    const int64_t now = dayCount(today.year, today.month, today.day);
    int64_t candidate[3]; // centuries K - 1, K, K + 1
    for (int i = 0; i < 3; ++i) {
        const int64_t fullYear = (century - 1 + i) * 100 + year;
        int m = month, d = day;
        // 29 February of a year that has none stands for 1 March.
        if (m == 2 && d == 29 && !gl_gregorian_leap(fullYear)) {
            m = 3;
            d = 1;
        }
        // Every candidate must be a date of the years 1..9999, the one not chosen too.
        if (const int rc = dateError(fullYear, m, d); rc != 0)
            return fail(loc, rc);
        candidate[i] = dayCount(fullYear, m, d);
    }
    switch (rule) {
    case 'P':
        return candidate[1] < now ? century : century - 1;
    case 'F':
        return candidate[1] > now ? century : century + 1;
    case 'C': {
        const int64_t dm = std::llabs(candidate[0] - now), d0 = std::llabs(candidate[1] - now),
                      dp = std::llabs(candidate[2] - now);
        if (d0 < dm)
            return d0 < dp ? century : century + 1;
        return dm < dp ? century - 1 : century + 1;
    }
    default: return century;
    }
}

int gl_getcentury(gl_locale_obj *loc, int month, int day, int year, int rule)
{
    return gl_getcentury_internal(loc, month, day, year, 0, 0, 0, rule);
}

} // extern "C"
