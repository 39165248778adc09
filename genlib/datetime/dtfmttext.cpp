// dtfmttext.cpp: DATETIME values as formatted text and back, through the locale library's date-time
// formatter and parser, by the caller's format or the one in force; a caller's format of one fixed shape
// goes by its shape first (dtfmtshape.cpp).

#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/datetime/dttime.h"

namespace dt {

int localeReady()
{
    if (chkglsinit() == 0)
        return 0;
    const int recorded = get_glserror();
    return recorded != 0 ? recorded : errnum::kLocaleNotInitialised;
}

namespace {

int &localeError() { return *_gl_ext_errno(CheckRirEnv()->locale); }

int mapParseError(int error)
{
    switch (error) {
    case 22: case 15: return errnum::kFormatDirectiveHere;
    case 14: return errnum::kFormatOutput;
    case 3: return errnum::kNoScratch;
    case 12: return errnum::kLocaleNotInitialised;
    case 42: return errnum::kFormatValueRange;
    case 43: return errnum::kEraField;
    case 47: return errnum::kTimeFraction;
    default: break;
    }
    if ((error >= 33 && error <= 41) || error == 46)
        return errnum::kFormatMismatch;
    return errnum::kTimeRange;
}

// The weekday and day of the year of the record's date (a Gregorian date).
void addCalendarDays(gl_broken_time &tm)
{
    const int year = tm.year + 1900;
    tm.wday = _gl_gregorian_weekday(tm.mday, tm.month, year);
    tm.yday = _gl_gregorian_yearday(tm.mday, tm.month, year);
}

bool onlyBlanks(const char *p)
{
    while (*p == ' ')
        ++p;
    return *p == '\0';
}

} // namespace

int formatValue(dtime_t *value, char *text, int size, const char *given, bool byShape)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (text == nullptr || value == nullptr)
        return errnum::kFormatOutput;
    if (int rc = 0; byShape && given != nullptr && formatByShape(value, text, size, given, rc))
        return rc;
    // The translation cached for this thread, read in place: nothing below translates another format.
    const char *format = nullptr;
    int qual = 0;
    if (int rc = formatAndQualInForce(given, format, qual, false, true); rc != 0)
        return rc;
    if (qual < 0)
        return qual;
    text[0] = '\0';
    if (isNull(&value->dt_dec))
        return 0;
    gl_locale_obj *loc = CheckRirEnv()->locale;
    gl_broken_time tm{};
    tm.mday = 1;
    if (qual != 0) {
        // A value already in the format's units reads as it is: extending it to the same qualifier
        // would pack the very fields it unpacked.
        if (value->dt_qual == qual && checkQual(qual, false) && plainDigits(&value->dt_dec)) {
            dtdectotm(&tm, &value->dt_dec, qual);
        } else {
            dec_t extended;
            if (int rc = rdtextend(&value->dt_dec, value->dt_qual, &extended, qual); rc != 0)
                return rc;
            dtdectotm(&tm, &extended, qual);
        }
        addCalendarDays(tm);
    }
    localeError() = 0;
    const int written = gl_mbsftime(loc, text, size + 1, format, &tm);
    if (written > 0)
        return 0;
    text[0] = '\0';
    return localeError() == 0 ? 0 : mapParseError(localeError());
}

int parseValue(const char *text, const char *given, dtime_t *value, bool byShape)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (text == nullptr || *text == '\0')
        return errnum::kFormatTextEmpty;
    if (value == nullptr)
        return errnum::kFormatOutput;
    if (int rc = 0; byShape && given != nullptr && parseByShape(text, given, value, rc))
        return rc;
    const char *format = nullptr;
    int qual = 0;
    if (int rc = formatAndQualInForce(given, format, qual, true, true); rc != 0)
        return rc;
    if (*format == '\0')
        return errnum::kFormatMismatch;
    if (qual < 0)
        return qual;
    gl_locale_obj *loc = CheckRirEnv()->locale;
    gl_broken_time tm{};
    tm.mday = 1;
    // A year the text does not give stays at this mark, which tmtodtdec refuses.
    tm.year = -1900;
    localeError() = 0;
    const char *end = gl_mbsptime(loc, text, format, &tm, *getdbcentury());
    if (end == nullptr)
        return mapParseError(localeError());
    if (!onlyBlanks(end) || qual == 0)
        return errnum::kTimeRange;
    return recordIntoValue(&tm, qual, value);
}

namespace {

// The value's digits read as YEAR TO the format's end unit (units it lacks are 0) into a record.
void recordOfValue(dtime_t *value, int end, gl_broken_time &tm)
{
    const int target = TU_DTENCODE(TU_YEAR, end);
    const Qual from = splitQual(value->dt_qual);
    const DtFields f = unpack(&value->dt_dec, from);
    DtFields all;
    for (int unit = kYear; unit < kUnits; ++unit)
        all.u[unit] = unit >= from.first && unit <= from.last ? f.u[unit] : 0;
    dec_t digits;
    pack(all, splitQual(target), &digits);
    dtdectotm(&tm, &digits, target);
    addCalendarDays(tm);
}

} // namespace

} // namespace dt

using namespace dt;

extern "C" {

int dttofmtasc(dtime_t *dt, char *str, int size, const char *format)
{
    return formatValue(dt, str, size, format, true);
}

int dtcvfmtasc(const char *str, const char *format, dtime_t *dt)
{
    return parseValue(str, format, dt, true);
}

int tsn_dttofmtasc(dtime_t *dt, char *str, int size, const char *format, int rule)
{
    return underCenturyRule(rule, [&] { return formatValue(dt, str, size, format, true); });
}

int tsn_dtcvfmtasc(const char *str, const char *format, dtime_t *dt, int rule)
{
    return underCenturyRule(rule, [&] { return parseValue(str, format, dt, true); });
}

int tsn_gl_convert_datetime(dtime_t *dt, const char *str, const char *format)
{
    if (chkglsinit() != 0)
        return -1;
    if (dt == nullptr || str == nullptr)
        return fail_with_locale_error(9);
    std::string fmt;
    if (int rc = formatInForce(format, fmt, true, false); rc != 0)
        return rc;
    int start = 0, end = 0;
    if (formatUnits(fmt.c_str(), start, end) != 0 || end < 0)
        return fail_with_locale_error(22);
    gl_broken_time tm{};
    tm.mday = 1;
    tm.year = -1900;
    if (gl_mbsptime(CheckRirEnv()->locale, str, fmt.c_str(), &tm, *getdbcentury()) == nullptr)
        return -1;
    const int qual = TU_DTENCODE(TU_YEAR, end);
    if (tmtodtdec(&tm, &dt->dt_dec, qual) != 0)
        return fail_with_locale_error(41);
    dt->dt_qual = static_cast<int16_t>(qual);
    return 0;
}

int tsn_gl_format_datetime(char *str, int size, dtime_t *dt, const char *format)
{
    if (chkglsinit() != 0)
        return -1;
    if (dt == nullptr || str == nullptr)
        return fail_with_locale_error(9);
    std::string fmt;
    if (int rc = formatInForce(format, fmt, true, false); rc != 0)
        return rc;
    int start = 0, end = 0;
    if (int rc = formatUnits(fmt.c_str(), start, end); rc != 0)
        return rc;
    gl_broken_time tm{};
    tm.mday = 1;
    if (end >= 0)
        recordOfValue(dt, end, tm);
    gl_locale_obj *loc = CheckRirEnv()->locale;
    *_gl_ext_errno(loc) = 0;
    const int written = gl_mbsftime(loc, str, size, fmt.c_str(), &tm);
    return written > 0 || *_gl_ext_errno(loc) == 0 ? 0 : -1;
}

} // extern "C"
