/*
 * dtclock.cpp: the current time as a DATETIME: the clock, a time the caller fixed, and the DBTODAY
 * setting that shifts every current time (and so today's date) to run from another moment.
 */
#include <climits>
#include <cstdint>
#include <ctime>
#include <sys/time.h>

#include "datetime.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"

using namespace dt;

namespace {

constexpr int kYearToFraction5 = TU_DTENCODE(TU_YEAR, TU_F5);
constexpr int kYearToSecond = TU_DTENCODE(TU_YEAR, TU_SECOND);
// Nine day digits hold any distance between two dates of the years 1 to 9999, which is under four
// million days.
constexpr int kDay9ToSecond = TU_IENCODE(9, TU_DAY, TU_SECOND);

// The local time of clock as fields YEAR .. SECOND; false when the C library cannot convert it.
bool localFields(time_t clock, DtFields &f)
{
    struct tm local{};
    if (localtime_r(&clock, &local) == nullptr)
        return false;
    f.u[kYear] = local.tm_year + 1900;
    f.u[kMonth] = local.tm_mon + 1;
    f.u[kDay] = local.tm_mday;
    f.u[kHour] = local.tm_hour;
    f.u[kMinute] = local.tm_min;
    f.u[kSecond] = local.tm_sec;
    return true;
}

} // namespace

namespace dt {

// Going through rdtcurrent lets a fixed time or the DBTODAY shift also reach callers that only
// need the current year or date.
DtFields currentFields()
{
    dec_t now;
    rdtcurrent(&now);
    return unpack(&now, splitQual(kYearToFraction5));
}

} // namespace dt

extern "C" {

int rdtcurrent(dec_t *digits)
{
    gentcb *block = CheckGenInit();
    // With none of the three flags set, DBTODAY has not been looked up yet. The busy flag stops
    // the recursion, since getdbtoday itself comes back here through dtcurrent.
    if (block != nullptr && (block->flags & (GEN_DBTODAY_BUSY | GEN_DBTODAY_VALID | GEN_DBTODAY_NONE)) == 0)
        getdbtoday();
    // A fixed time wins over the clock and is returned as it stands, without the DBTODAY shift.
    if (block != nullptr && block->dt_current != nullptr) {
        *digits = *block->dt_current;
        return 0;
    }
    struct timeval tv{};
    gettimeofday(&tv, nullptr);
    DtFields f;
    if (!localFields(tv.tv_sec, f)) {
        setNull(digits);
        return errnum::kDatetimeRange;
    }
    // For example, 123456 microseconds become 12345.
    f.u[kFraction] = tv.tv_usec / 10; // five digits kept, the sixth cut
    pack(f, splitQual(kYearToFraction5), digits);
    if (block != nullptr && (block->flags & GEN_DBTODAY_VALID)) {
        dec_t shifted;
        const int rc = rdtaddinv(digits, kYearToFraction5, &block->dbtoday_offset.in_dec, kDay9ToSecond, &shifted);
        if (rc != 0)
            return rc;
        *digits = shifted;
    }
    return 0;
}

// Stores the distance from now to the DBTODAY moment, so that time keeps running from there. A
// setting of 2020-01-01 00:00:00 read at 2024-01-01 00:00:00 gives minus 1461 days, and an hour
// later the current time is 01:00:00 on 2020-01-01.
void getdbtoday(void)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return;
    // A stale valid flag would make rdtcurrent shift the time that the new offset is measured
    // from.
    block->flags &= ~(GEN_DBTODAY_BUSY | GEN_DBTODAY_VALID | GEN_DBTODAY_NONE);
    const char *setting = idx_ggetenv("DBTODAY", TSN_ENV_DBTODAY);
    if (setting == nullptr) {
        block->flags |= GEN_DBTODAY_NONE;
        return;
    }
    // While busy, the current time below is the plain clock.
    block->flags |= GEN_DBTODAY_BUSY;
    dtime_t target{}, now{};
    target.dt_qual = now.dt_qual = static_cast<int16_t>(kYearToSecond);
    block->dbtoday_offset.in_qual = static_cast<int16_t>(kDay9ToSecond);
    bool ok = dtcvasc(setting, &target) == 0 && !isNull(&target.dt_dec);
    if (ok) {
        dtcurrent(&now);
        ok = dtsub(&target, &now, &block->dbtoday_offset) == 0;
    }
    block->flags &= ~GEN_DBTODAY_BUSY;
    // Text that does not convert, or converts to null, counts as no setting; either flag keeps
    // rdtcurrent from looking again.
    block->flags |= ok ? GEN_DBTODAY_VALID : GEN_DBTODAY_NONE;
}

void dtcurrent(dtime_t *dt)
{
    // An unusable qualifier is replaced in the caller's own value, which then reads as YEAR TO
    // FRACTION(3).
    if (!checkQual(dt->dt_qual, false)) {
        dt->dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F3));
        set_toerrno(0);
    }
    dec_t now;
    if (rdtcurrent(&now) != 0) {
        setNull(&dt->dt_dec);
        return;
    }
    rdtextend(&now, kYearToFraction5, &dt->dt_dec, dt->dt_qual);
}

// Keeps the pointer, not a copy: the digits must outlive their use here and be laid out as YEAR TO
// FRACTION(5). A null pointer brings back the clock.
void rdtsetcurr(dec_t *dt_digits)
{
    if (gentcb *block = CheckGenInit(); block != nullptr)
        block->dt_current = dt_digits;
}

// Reads the clock directly, so neither a fixed time nor DBTODAY affects it.
int rutccurrent(void)
{
    return static_cast<int>(std::time(nullptr));
}

int rdatetime(const time_t *clock, int qual, dec_t *digits)
{
    if (!checkQual(qual, false))
        return errnum::kQualifier;
    DtFields f;
    if (!localFields(*clock, f)) {
        setNull(digits);
        return errnum::kDatetimeRange;
    }
    pack(f, splitQual(qual), digits);
    return 0;
}

struct tm *tsn_localtime(const time_t *clock, struct tm *record)
{
    // Converting into a local first leaves the caller's record untouched on failure.
    struct tm local{};
    if (localtime_r(clock, &local) == nullptr)
        return nullptr;
    *record = tm{};
    record->tm_sec = local.tm_sec;
    record->tm_min = local.tm_min;
    record->tm_hour = local.tm_hour;
    record->tm_mday = local.tm_mday;
    record->tm_mon = local.tm_mon;
    record->tm_year = local.tm_year;
    record->tm_wday = local.tm_wday;
    record->tm_yday = local.tm_yday;
    record->tm_isdst = local.tm_isdst;
    return record;
}

} // extern "C"
