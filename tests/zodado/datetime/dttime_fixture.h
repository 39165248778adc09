// dttime_fixture.h: locales for the date-time formatter and parser tests: a small single-byte locale read
// from a locale object file built in memory with a chosen LC_TIME (calendar, month names, formats, eras,
// alternate digits), the generated locales of the build, and broken-down times.
#ifndef TSN_TESTS_ZODADO_DTTIME_FIXTURE_H
#define TSN_TESTS_ZODADO_DTTIME_FIXTURE_H

#include <string>
#include <vector>

#include "tests/zodado/lco_fixture.h"
#include "tests/zodado/locale_text.h"
#include "tests/zodado/stream_fixture.h"
#include "zodado/datetime/dttime.h"
#include "zodado/locale/lcoread.h"

namespace dtfix {

struct TimeSpec {
    std::string calendar = "gregorian\n";
    std::vector<std::string> months = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
    std::string dateTime = "%a %d %b %Y", date = "%d.%m.%iY", time = "%H:%M:%S", time12 = "%I:%M:%S %p";
    std::vector<std::string> eras;
    std::string eraDate = "%EY", eraTime = "%H", eraDateTime = "%EY %H";
    std::vector<std::string> digits;
};

// The hand-made LC_TIME sections the plain and fixed-shape readers are compared in: Gregorian, another
// calendar, and a year of thirteen months.
inline std::vector<TimeSpec> handMadeTimeSpecs()
{
    TimeSpec hebrew;
    hebrew.calendar = "hebrew\n";
    TimeSpec thirteen;
    thirteen.months.push_back("Undecimber");
    return {TimeSpec{}, hebrew, thirteen};
}

inline std::string timeSection(const TimeSpec &t)
{
    using lcofix::list;
    using lcofix::str;
    std::string s = "### LC_TIME\n" + t.calendar;
    for (const char *d : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
        s += str(d);
    for (const char *d : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        s += str(d);
    std::vector<std::string> abbreviated;
    for (const auto &m : t.months)
        abbreviated.push_back(m.substr(0, 3));
    s += list(abbreviated) + list(t.months);
    s += str(t.dateTime) + str(t.date) + str(t.time) + str("AM") + str("PM") + str(t.time12);
    s += list(t.eras) + str(t.eraDate) + str(t.eraTime) + str(t.eraDateTime) + list(t.digits);
    return s;
}

// The small single-byte locale with the given LC_TIME; loc is nullptr when it cannot be read.
struct SmallLocale {
    gl_locale_obj *loc = nullptr;
    explicit SmallLocale(const TimeSpec &spec = {})
    {
        using namespace lcofix;
        if (gl_create_null_locale_4(&loc) != 0)
            return;
        TextStream in(header() + ctype() + collate() + numeric() + monetary() + timeSection(spec) + messages());
        if (read_locale_file(in.get(), loc) != 0) {
            gl_lc_unload(loc);
            loc = nullptr;
        }
    }
    ~SmallLocale() { gl_lc_unload(loc); }
    SmallLocale(const SmallLocale &) = delete;
    SmallLocale &operator=(const SmallLocale &) = delete;
};

// A broken-down time from a full year, month 1..12 and day, with its weekday and day of year.
inline gl_broken_time moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             int64_t fraction = 0)
{
    gl_broken_time t{};
    t.year = year - 1900;
    t.month = month - 1;
    t.mday = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.fraction = fraction;
    t.wday = _gl_gregorian_weekday(day, month - 1, year);
    t.yday = _gl_gregorian_yearday(day, month - 1, year);
    return t;
}

// The name of a test over a generated locale: ll_TT_charmap, '-' made '_'.
inline std::string localeTestName(const loctext::Generated &g)
{
    std::string name = std::string(g.locale) + "_" + g.charmap;
    for (char &c : name)
        if (c == '-')
            c = '_';
    return name;
}

// gl_mbsftime into a string; the result code goes to *rc when given.
inline std::string format(gl_locale_obj *loc, const std::string &fmt, gl_broken_time t, int size = 256,
                          int *rc = nullptr)
{
    std::string out(static_cast<size_t>(size > 0 ? size : 1), '\x7f');
    const int n = gl_mbsftime(loc, out.data(), size, fmt.c_str(), &t);
    if (rc != nullptr)
        *rc = n;
    return n > 0 ? out.substr(0, static_cast<size_t>(n)) : std::string();
}

} // namespace dtfix

#endif // TSN_TESTS_ZODADO_DTTIME_FIXTURE_H
