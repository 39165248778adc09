// INTERVAL values and the interval C types (see interval_c.h).
#include "odbc/types/interval_c.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "datetime.h"

namespace odbc {
namespace {

// Day-to-second intervals are counted in whole microseconds, so a fraction holds at most six
// digits; kMicroDigits has to stay the number of zeros in kMicro.
constexpr uint64_t kMicro = 1000000;
constexpr int kMicroDigits = 6;

// Microseconds in one of a day-to-second unit (TU_DAY to TU_SECOND).
uint64_t unitMicros(int unit)
{
    switch (unit) {
    case TU_DAY: return 86400 * kMicro;
    case TU_HOUR: return 3600 * kMicro;
    case TU_MINUTE: return 60 * kMicro;
    default: return kMicro;
    }
}

// The first and last unit of each interval C type, by its code (SQL_IS_YEAR = 1 ...).
struct Span {
    int first, last;
};
// The entry at 0 only fills the place of a code that does not exist, so that the ODBC codes 1 to
// 13 index the table directly. The order must follow those codes.
constexpr Span kSpans[] = {
    {0, 0},
    {TU_YEAR, TU_YEAR}, {TU_MONTH, TU_MONTH}, {TU_DAY, TU_DAY}, {TU_HOUR, TU_HOUR}, {TU_MINUTE, TU_MINUTE},
    {TU_SECOND, TU_SECOND}, {TU_YEAR, TU_MONTH}, {TU_DAY, TU_HOUR}, {TU_DAY, TU_MINUTE}, {TU_DAY, TU_SECOND},
    {TU_HOUR, TU_MINUTE}, {TU_HOUR, TU_SECOND}, {TU_MINUTE, TU_SECOND},
};

// Indexed by the TU_ codes, which go up by two from one unit to the next; the empty names fill the
// odd places between.
constexpr const char *kUnitNames[] = {"YEAR", "", "MONTH", "", "DAY", "", "HOUR", "", "MINUTE", "", "SECOND"};

}  // namespace

bool isIntervalCType(int16_t c_type)
{
    return c_type >= SQL_C_INTERVAL_YEAR && c_type <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
}

// Turns the text into one count, months or microseconds by the qualifier's first unit. With DAY TO
// MINUTE, "3 04:05" gives 259200 + 14400 + 300 = 273900 seconds, times 1000000. Text without a
// digit gives false.
bool intervalCountOfText(std::string_view text, int32_t qualifier, IntervalCount &out)
{
    const int start = TU_START(qualifier), end = TU_END(qualifier);
    out = IntervalCount{};
    out.year_month = start <= TU_MONTH;
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    // Only a '-' before the first digit is the sign; the loop below takes later ones as
    // separators, as in "1-02" for YEAR TO MONTH.
    if (at < text.size() && text[at] == '-') {
        out.negative = true;
        ++at;
    }
    // Digit runs: the whole fields from the first unit on, then the fraction after a point.
    int unit = start > TU_SECOND ? TU_SECOND + 1 : start;
    uint64_t total = 0;
    bool any = false;
    while (at < text.size()) {
        const bool fraction = text[at] == '.';
        if (fraction || text[at] == '-' || text[at] == ' ' || text[at] == ':')
            ++at;
        size_t digits = 0;
        uint64_t n = 0;
        // Stopping at 18 digits keeps n below 10^18, which fits uint64_t.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0 && digits < 18) {
            n = n * 10 + static_cast<uint64_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0)
            return at >= text.size() && any;
        any = true;
        // A qualifier that starts in the fraction has no whole fields, so its digits count as a
        // fraction even without a point.
        if (fraction || start > TU_SECOND) {
            if (out.year_month || digits > kMicroDigits)
                return false;
            // Scales to microseconds by the digits given: "5" becomes 500000 and "05" becomes
            // 50000.
            for (size_t d = digits; d < kMicroDigits; ++d)
                n *= 10;
            total += n;
            // Past every unit a qualifier can end in, so a whole field after the fraction fails
            // the check against end.
            unit = TU_F5 + 1;
            continue;
        }
        if (unit > end)
            return false;
        total += out.year_month ? (unit == TU_YEAR ? n * 12 : n) : n * unitMicros(unit);
        unit += 2;
    }
    out.magnitude = total;
    return any;
}

// Spreads a count over the fields of c_type, which must satisfy isIntervalCType because it indexes
// kSpans. Returns 0 when all of it fits, 1 when a remainder smaller than the last field is
// dropped, and -1, with out untouched, when months meet a day-to-second type or the reverse.
int intervalStructOfCount(const IntervalCount &count, int16_t c_type, SQL_INTERVAL_STRUCT &out)
{
    const int code = c_type - 100;
    const Span span = kSpans[code];
    const bool yearMonth = span.last <= TU_MONTH;
    if (yearMonth != count.year_month)
        return -1;
    out = SQL_INTERVAL_STRUCT{};
    out.interval_type = static_cast<SQLINTERVAL>(code);
    out.interval_sign = count.negative ? SQL_TRUE : SQL_FALSE;
    uint64_t rest = count.magnitude;
    if (yearMonth) {
        // 14 months become 1 year 2 months; a type of years alone keeps the 1 and returns 1 for
        // the 2 left over.
        if (span.first == TU_YEAR) {
            out.intval.year_month.year = static_cast<SQLUINTEGER>(rest / 12);
            rest %= 12;
        }
        if (span.last == TU_MONTH) {
            out.intval.year_month.month = static_cast<SQLUINTEGER>(rest);
            rest = 0;
        }
        return rest != 0 ? 1 : 0;
    }
    SQLUINTEGER *fields[] = {&out.intval.day_second.day, &out.intval.day_second.hour, &out.intval.day_second.minute,
                             &out.intval.day_second.second};
    // The first field takes everything above it too: 273900 seconds in HOUR TO MINUTE give 76
    // hours and 5 minutes.
    for (int unit = span.first; unit <= span.last; unit += 2) {
        const uint64_t size = unitMicros(unit);
        *fields[(unit - TU_DAY) / 2] = static_cast<SQLUINTEGER>(rest / size);
        rest %= size;
    }
    if (span.last == TU_SECOND) {
        out.intval.day_second.fraction = static_cast<SQLUINTEGER>(rest);
        rest = 0;
    }
    return rest != 0 ? 1 : 0;
}

bool textOfIntervalStruct(const SQL_INTERVAL_STRUCT &value, std::string &out)
{
    const int code = static_cast<int>(value.interval_type);
    // The code comes from the caller's structure and indexes kSpans, so it is checked before use;
    // out is unchanged on false.
    if (code < SQL_IS_YEAR || code > SQL_IS_MINUTE_TO_SECOND)
        return false;
    const Span span = kSpans[code];
    // Replaces the old contents of out with one '-' or with nothing.
    out.assign(value.interval_sign == SQL_TRUE ? 1 : 0, '-');
    char buffer[32];
    if (span.last <= TU_MONTH) {
        const SQL_YEAR_MONTH_STRUCT &ym = value.intval.year_month;
        if (span.first == TU_YEAR)
            out += std::to_string(ym.year);
        if (span.first == TU_YEAR && span.last == TU_MONTH)
            out += '-';
        if (span.last == TU_MONTH)
            out += std::to_string(ym.month);
        return true;
    }
    const SQL_DAY_SECOND_STRUCT &ds = value.intval.day_second;
    const SQLUINTEGER fields[] = {ds.day, ds.hour, ds.minute, ds.second};
    constexpr char kSeparators[] = {' ', ':', ':'};  // before hour, minute, second
    for (int unit = span.first; unit <= span.last; unit += 2) {
        const unsigned field = fields[(unit - TU_DAY) / 2];
        // The first field has neither separator nor padding, the later ones take two digits: minus
        // 1 day, 2 hours, 3 minutes gives "-1 02:03".
        if (unit == span.first) {
            out += std::to_string(field);
            continue;
        }
        std::snprintf(buffer, sizeof buffer, "%c%02u", kSeparators[(unit - TU_HOUR) / 2], field);
        out += buffer;
    }
    if (span.last == TU_SECOND && ds.fraction != 0) {
        // The fraction is in microseconds, so leading zeros matter: 5000 is written ".005000".
        std::snprintf(buffer, sizeof buffer, ".%06u", static_cast<unsigned>(ds.fraction % kMicro));
        out += buffer;
    }
    return true;
}

std::string intervalTypeName(int32_t qualifier)
{
    const int start = TU_START(qualifier), end = TU_END(qualifier);
    const int leading = TU_FLEN(qualifier);
    const auto unitName = [](int unit) { return unit >= 0 && unit <= TU_SECOND ? kUnitNames[unit] : "FRACTION"; };
    std::string name = "INTERVAL ";
    name += unitName(start);
    if (start <= TU_SECOND)
        name.append("(").append(std::to_string(leading)).append(")");
    name += " TO ";
    name += unitName(end);
    // Codes above TU_SECOND count the fraction's digits, so an end three above it gives
    // "FRACTION(3)".
    if (end > TU_SECOND)
        name.append("(").append(std::to_string(end - TU_SECOND)).append(")");
    return name;
}

}  // namespace odbc
