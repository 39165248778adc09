/*
 * dtcalendar.cpp: dates between the Gregorian calendar and the Hebrew (arithmetic, molad-based, with
 * its postponements) or tabular Islamic calendar (30-year cycle of 11 leap years, epoch 18 July 622).
 *
 * Everything is computed; no table of dates exists. Each conversion carries the time of day, the
 * daylight flag and the reserved values over and computes the date fields; a date outside the range of
 * the calendars leaves an all-zero record and -1.
 */
#include <cstdint>

#include "zodado/datetime/dtcalendar.h"

namespace {

constexpr int kGregorian = 1;
constexpr int kHebrew = 2;
constexpr int kIslamic = 3;

constexpr int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kGregMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Lengths of the 30 years of the Islamic cycle; 10631 days in all.
constexpr int kCycleYearLength[30] = {354, 355, 354, 354, 355, 354, 355, 354, 354, 355, 354, 354, 355, 354, 354,
                                      355, 354, 355, 354, 354, 355, 354, 354, 355, 354, 355, 354, 354, 355, 354};
constexpr int64_t kCycleDays = 10631;
// Day count of 1 Muharram of year 1 counted from 1 January of year 1 (0-based).
constexpr int64_t kIslamicEpoch = 227013;

// Day number of 1 Tishri of the Hebrew year k + 3744: months and parts since the epoch's new moon,
// then the postponements that keep Rosh Hashana off Sunday, Wednesday and Friday and out of a year too
// long or too short.
int64_t hebrewElapsed(int64_t k)
{
    const int64_t months = 12 * k + (7 * k + 1) / 19;
    const int64_t cycle = (7 * k + 1) % 19;
    const int64_t parts = 39673 * months + 8339;
    const int64_t days = 28 * months + parts / 25920;
    int64_t weekday = (parts % 181440) / 25920;
    const int64_t partsOfDay = parts % 25920;
    int64_t result = days - 2;
    if ((cycle < 12 && weekday == 3 && partsOfDay > 16403) || (cycle < 7 && weekday == 2 && partsOfDay > 23268)) {
        result = days - 1;
        ++weekday;
    }
    if (weekday == 1 || weekday == 4 || weekday == 6)
        ++result;
    return result;
}

int64_t hebrewYearLength(int64_t k)
{
    return hebrewElapsed(k + 1) - hebrewElapsed(k);
}

// The output record before a conversion: the carried fields of in, every date field 0.
alt_tm carried(const alt_tm *in)
{
    alt_tm out{};
    out.fraction = in->fraction;
    out.second = in->second;
    out.minute = in->minute;
    out.isdst = in->isdst;
    out.reserved1 = in->reserved1;
    out.reserved2 = in->reserved2;
    return out;
}

int fail(alt_tm *out)
{
    *out = alt_tm{};
    return -1;
}

// Fills the Gregorian date fields of out from a full year, 0-based month and day.
void setGregorian(alt_tm *out, int64_t year, int month, int day)
{
    out->mday = day;
    out->month = out->month_index = month;
    out->year = static_cast<int32_t>(year - 1900);
    out->yday = _gl_gregorian_yearday(day, month, static_cast<int>(year));
    out->wday = _gl_gregorian_weekday(day, month, static_cast<int>(year));
}

// Year and 0-based day of year of a day count from 1 January of year 1 (0-based), by 400-, 100- and
// 4-year periods.
void gregorianFromCount(int64_t n, int64_t &year, int64_t &yday)
{
    const int64_t h = 4 * (n + 36525) / 146097 - 1;
    n -= 146097 * (h / 4) + 36524 * (h % 4);
    const int64_t l = 4 * (n + 366) / 1461 - 1;
    n -= 1461 * (l / 4) + 365 * (l % 4);
    year = 100 * h + l + 1;
    yday = n;
}

int64_t islamicDaysBeforeYear(int64_t year)
{
    int64_t days = kCycleDays * ((year - 1) / 30);
    for (int64_t i = 0; i < (year - 1) % 30; ++i)
        days += kCycleYearLength[i];
    return days;
}

} // namespace

extern "C" {

void tm_to_alt_tm(const gl_broken_time *tm, alt_tm *out, int month_index)
{
    *out = alt_tm{tm->fraction, tm->second, tm->minute, tm->hour,  tm->mday,      tm->month,    month_index,
                  tm->year,     tm->wday,   tm->yday,   tm->isdst, tm->reserved1, tm->reserved2};
}

void alt_tm_to_tm(const alt_tm *in, gl_broken_time *tm)
{
    *tm = gl_broken_time{in->fraction, in->second, in->minute, in->hour,  in->mday,      in->month,
                         in->year,     in->wday,   in->yday,   in->isdst, in->reserved1, in->reserved2};
}

int _gl_gregorian_yearday(int day, int month, int year)
{
    const int start = month >= 0 && month < 12 ? kMonthStart[month] : 0;
    return day - 1 + start + (month > 1 && gl_gregorian_leap(year) ? 1 : 0);
}

int _gl_gregorian_weekday(int day, int month, int year)
{
    const int64_t y = static_cast<int64_t>(year) - 1;
    const int64_t d = _gl_gregorian_yearday(day, month, year);
    const int64_t w = (365 * y + y / 4 + y / 400 + d + 1 - y / 100) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

int gl_cal_gregorian_to_hebrew(const alt_tm *in, alt_tm *out)
{
    alt_tm result = carried(in);
    const int64_t year = static_cast<int64_t>(in->year) + 1900;
    const int month = in->month, day = in->mday;
    if (year < 1 || year > 10000 || (year == 1 && (month < 0 || (month == 0 && day < 1))) ||
        (year == 10000 && (month > 1 || (month == 1 && day > 23))))
        return fail(out);
    // The year counted from March, so that the leap day ends it.
    const int64_t y = month >= 2 ? year : year - 1;
    const int64_t m = month >= 2 ? month - 1 : month + 11;
    const int64_t dayNumber = 365 * y + y / 4 - y / 100 + y / 400 + (367 * m) / 12 + 5970 + day;
    result.wday = static_cast<int32_t>((dayNumber + 1) % 7);
    int64_t k = y + 16;
    while (hebrewElapsed(k + 1) <= dayNumber)
        ++k;
    const int64_t length = hebrewYearLength(k);
    const int64_t d = dayNumber - hebrewElapsed(k);
    const bool leap = length > 355;
    int64_t monthNumber, monthIndex, dayInMonth;
    if (d >= length - 236) {
        // The last 236 days (Nisan to Elul, with Adar or Adar I and II before them) alternate 30 and 29.
        const int64_t e = d - (length - 236);
        const int64_t j = 2 * e / 59;
        dayInMonth = e - (59 * j + 1) / 2;
        if (!leap) {
            monthNumber = monthIndex = j + 4;
        } else {
            monthNumber = j + 5;
            monthIndex = j >= 2 ? j + 4 : j + 12;
        }
    } else {
        // Tishri to Shevat (or Adar I): Heshvan and Kislev vary with the year's length.
        const int64_t q = length % 10 + 114;
        monthNumber = monthIndex = 4 * d / q;
        dayInMonth = d - (q * monthNumber + 3) / 4;
    }
    result.mday = static_cast<int32_t>(dayInMonth + 1);
    result.month = static_cast<int32_t>(monthNumber);
    result.month_index = static_cast<int32_t>(monthIndex);
    result.year = static_cast<int32_t>(k + 1844);
    result.yday = static_cast<int32_t>(d);
    result.hour = in->hour;
    *out = result;
    return 0;
}

int gl_cal_hebrew_to_gregorian(const alt_tm *in, alt_tm *out)
{
    alt_tm result = carried(in);
    const int64_t z = in->year;
    const int64_t hebrewYear = z + 1900;
    if (hebrewYear < 3761 || hebrewYear > 14213)
        return fail(out);
    const int64_t length = hebrewYearLength(z - 1844);
    const bool leap = length > 355;
    int64_t m = in->month;
    if (m == -1) {
        const int64_t index = in->month_index;
        if (index == -1 || index < 0)
            return fail(out);
        if (!leap) {
            if (index > 11)
                return fail(out);
            m = index;
        } else if (index == 12 || index == 13) {
            m = index - 7;
        } else if (index <= 11) {
            m = index <= 5 ? index : index + 1;
        } else {
            return fail(out);
        }
    }
    const int64_t day = in->mday;
    if (hebrewYear == 3761 && (m < 3 || (m == 3 && day < 18)))
        return fail(out);
    const int64_t elapsed = hebrewElapsed(z - 1844);
    int64_t d = !leap || m < 6 ? elapsed + day + (59 * m + 1) / 2 : elapsed + day + (59 * m - 58) / 2 + 30;
    d -= 6002;
    if (length % 10 == 5 && m >= 2)
        ++d;
    if (length % 10 == 3 && m >= 3)
        --d;
    // d is now a day count whose year starts in March.
    const int64_t h = 4 * (d + 36525) / 146097 - 1;
    d -= 146097 * (h / 4) + 36524 * (h % 4);
    const int64_t l = 4 * (d + 366) / 1461 - 1;
    d -= 1461 * (l / 4) + 365 * (l % 4);
    const int64_t t = 12 * (d + 245) / 367;
    const int64_t gday = d - 367 * (t - 7) / 12 + 31;
    int64_t gmonth = t - 6, gyear = 100 * h + l;
    if (gmonth >= 12) {
        gmonth = t - 18;
        ++gyear;
    }
    setGregorian(&result, gyear, static_cast<int>(gmonth), static_cast<int>(gday));
    result.hour = in->hour;
    *out = result;
    return 0;
}

int gl_cal_gregorian_to_islamic(const alt_tm *in, alt_tm *out)
{
    alt_tm result = carried(in);
    const int64_t year = static_cast<int64_t>(in->year) + 1900;
    const int month = in->month, day = in->mday;
    const bool beforeEpoch = year < 622 || (year == 622 && (month < 6 || (month == 6 && day < 18)));
    const bool afterEnd = year > 10323 || (year == 10323 && (month > 9 || (month == 9 && day > 20)));
    if (beforeEpoch || afterEnd)
        return fail(out);
    const int64_t y = year - 1;
    const int64_t f = 365 * y + y / 4 - y / 100 + y / 400 + _gl_gregorian_yearday(day, month, static_cast<int>(year)) -
                      kIslamicEpoch;
    int64_t g = f % kCycleDays;
    int64_t islamicYear = 30 * (f / kCycleDays) + 1;
    for (int i = 0; i < 30 && g >= kCycleYearLength[i]; ++i) {
        g -= kCycleYearLength[i];
        ++islamicYear;
    }
    int64_t islamicMonth = 2 * g / 59, islamicDay;
    if (islamicMonth == 12) {
        islamicMonth = 11; // the extra day of a leap year
        islamicDay = 30;
    } else {
        islamicDay = g - (59 * islamicMonth + 1) / 2 + 1;
    }
    const int64_t before = islamicDaysBeforeYear(islamicYear);
    result.mday = static_cast<int32_t>(islamicDay);
    result.month = result.month_index = static_cast<int32_t>(islamicMonth);
    result.year = static_cast<int32_t>(islamicYear - 1900);
    result.yday = static_cast<int32_t>(g);
    result.wday = static_cast<int32_t>((before + (59 * islamicMonth + 1) / 2 + islamicDay - 1 + 4) % 7);
    result.hour = in->hour;
    *out = result;
    return 0;
}

int gl_cal_islamic_to_gregorian(const alt_tm *in, alt_tm *out)
{
    alt_tm result = carried(in);
    const int64_t month = in->month != -1 ? in->month : in->month_index;
    if (month == -1)
        return fail(out);
    const int64_t year = static_cast<int64_t>(in->year) + 1900;
    const int64_t day = in->mday;
    if (year < 1 || year > 9999 || (year == 1 && (month < 0 || (month == 0 && day < 1))))
        return fail(out);
    const int64_t e = islamicDaysBeforeYear(year) + (59 * month + 1) / 2 + day - 1;
    int64_t gyear, yday;
    gregorianFromCount(e + kIslamicEpoch, gyear, yday);
    int gmonth = 0;
    int64_t rest = yday + 1;
    for (; gmonth < 11; ++gmonth) {
        const int length = kGregMonthLength[gmonth] + (gmonth == 1 && gl_gregorian_leap(gyear) ? 1 : 0);
        if (rest <= length)
            break;
        rest -= length;
    }
    result.mday = static_cast<int32_t>(rest);
    result.month = result.month_index = gmonth;
    result.year = static_cast<int32_t>(gyear - 1900);
    result.wday = _gl_gregorian_weekday(static_cast<int>(rest), gmonth, static_cast<int>(gyear));
    result.yday = static_cast<int32_t>(yday);
    result.hour = in->hour;
    *out = result;
    return 0;
}

int gl_cal_gregorian_to_local(const gl_locale_obj *loc, const alt_tm *in, alt_tm *out)
{
    switch (loc->calendar) {
    case kGregorian: *out = *in; return 0;
    case kHebrew: return gl_cal_gregorian_to_hebrew(in, out);
    case kIslamic: return gl_cal_gregorian_to_islamic(in, out);
    default: return -1;
    }
}

int gl_cal_local_to_gregorian(const gl_locale_obj *loc, const alt_tm *in, alt_tm *out)
{
    switch (loc->calendar) {
    case kGregorian: *out = *in; return 0;
    case kHebrew: return gl_cal_hebrew_to_gregorian(in, out);
    case kIslamic: return gl_cal_islamic_to_gregorian(in, out);
    default: return -1;
    }
}

int gl_alt_getcentury(const gl_locale_obj *loc, int month, int day, int year, int rule)
{
    switch (loc->calendar) {
    case kHebrew: return 57;
    case kIslamic: return 14;
    default: return 0;
    }
}

} // extern "C"
