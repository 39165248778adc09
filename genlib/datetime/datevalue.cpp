/*
 * datevalue.cpp: DATE values, day counts from 31 December 1899 in the proleptic Gregorian calendar:
 * leap years, weekdays, the split into month/day/year and back, and today's date (the clock, a date the
 * caller fixed, or the clock shifted by DBTODAY).
 */
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "datetime.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"
#include "zodado/datetime/dtcalendar.h"

using namespace dt;

namespace {

constexpr int kTodayQuarter = 900; // seconds for which a date read from the clock is reused

// FNV-1a of the TZ setting, so that a changed time zone is noticed.
uint32_t timeZoneHash()
{
    const char *tz = std::getenv("TZ");
    uint32_t h = 2166136261u;
    if (tz == nullptr)
        return h ^ 1u;
    for (const char *p = tz; *p != '\0'; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h;
}

// Today from the clock, cached for the rest of its quarter hour but never past local midnight or a change
// of time zone, so that the cache never hands out yesterday's date.
int32_t todayFromClock(gentcb *block)
{
    const time_t now = std::time(nullptr);
    const int32_t slot = static_cast<int32_t>(now / kTodayQuarter);
    const uint32_t tz = timeZoneHash();
    if (slot == block->today_slot && now < block->today_until && tz == block->today_tz)
        return block->today;
    if (tz != block->today_tz)
        tzset();
    struct tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return block->today;
    int16_t mdy[3] = {static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
                      static_cast<int16_t>(local.tm_year + 1900)};
    if (rmdyjul(mdy, &block->today) != 0)
        return block->today;
    struct tm midnight = local;
    midnight.tm_hour = 24;
    midnight.tm_min = midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    const time_t until = mktime(&midnight);
    block->today_slot = slot;
    block->today_until = until == static_cast<time_t>(-1) ? now + 1 : until;
    block->today_tz = tz;
    return block->today;
}

} // namespace

extern "C" {

int rleapyear(int year)
{
    return gl_gregorian_leap(year);
}

// Computed in 64 bits with a floor modulo, so that every date, in range or not, gives 0..6.
int rdayofweek(int32_t jdate)
{
    if (jdate == TSN_DATE_NULL)
        return 0;
    return static_cast<int>(floorMod(static_cast<int64_t>(jdate) + 693595, 7));
}

int rjulmdy(int32_t jdate, int16_t mdy[3])
{
    mdy[0] = mdy[1] = mdy[2] = 0;
    if (jdate == TSN_DATE_NULL)
        return 0;
    if (jdate < TSN_DATE_MIN || jdate > TSN_DATE_MAX)
        return errnum::kDateRange;
    int64_t year;
    int month, day;
    civilDate(jdate, year, month, day);
    mdy[0] = static_cast<int16_t>(month);
    mdy[1] = static_cast<int16_t>(day);
    mdy[2] = static_cast<int16_t>(year);
    return 0;
}

int rmdyjul(int16_t mdy[3], int32_t *jdate)
{
    const int month = mdy[0], day = mdy[1], year = mdy[2];
    if (month == 0 && day == 0 && year == 0) {
        const char *noZero = idx_ggetenv("TSN_NOZEROMDY", TSN_ENV_TSN_NOZEROMDY);
        if (noZero != nullptr && std::atoi(noZero) == 1)
            return errnum::kDay;
        *jdate = TSN_DATE_NULL;
        return 0;
    }
    if (year < 1 || year > 9999)
        return errnum::kYear;
    if (month < 1 || month > 12)
        return errnum::kMonth;
    if (day < 1 || day > daysInMonth(year, month))
        return errnum::kDay;
    *jdate = static_cast<int32_t>(dayNumber(year, month, day));
    return 0;
}

void rtoday(int32_t *today)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return;
    if (block->flags & GEN_TODAY_FIXED) {
        *today = block->today;
        return;
    }
    if ((block->flags & (GEN_DBTODAY_BUSY | GEN_DBTODAY_VALID | GEN_DBTODAY_NONE)) == 0)
        getdbtoday();
    if (block->flags & GEN_DBTODAY_VALID) {
        const DtFields now = currentFields();
        int16_t mdy[3] = {static_cast<int16_t>(now.u[kMonth]), static_cast<int16_t>(now.u[kDay]),
                          static_cast<int16_t>(now.u[kYear])};
        if (rmdyjul(mdy, &block->dbtoday_date) == 0)
            block->today = block->dbtoday_date;
        *today = block->today;
        return;
    }
    *today = todayFromClock(block);
}

int32_t *rsettoday(int32_t *today)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return today;
    if (today == nullptr) {
        block->flags &= ~GEN_TODAY_FIXED;
        block->today_slot = 0;
        block->today_until = 0;
        return today;
    }
    block->today = *today;
    block->flags |= GEN_TODAY_FIXED;
    return today;
}

} // extern "C"
