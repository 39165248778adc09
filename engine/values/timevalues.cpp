/*
 * DATE, DATETIME and INTERVAL values of the engine (see timevalues.h).
 */
#include "engine/values/timevalues.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "engine/values/decimaltext.h"
#include "engine/session/errors.h"
#include "engine/sqlcore.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Reads, checks, converts and prints dates, held as day counts, and datetimes and intervals, held
// as seven fields from year to fraction. A Qualifier names the first and last field in use, and
// makeQualifier decides which combinations exist. parseTimeText fills the fields and has
// checkFields test them; parseDateTimeLoose adds wider layouts and cuts the result with
// extendDateTime. convertInterval goes through the single total that intervalKey computes. The two
// functions at the end translate between this text and plain digit strings, using the same parser
// and formatter.
constexpr int kFields = 7;
constexpr int kFractionIndex = 6;
constexpr int64_t kFractionScale = 100000; // the fraction is held as five digits
// Entry i stands between field i and field i + 1, so printing field unit takes entry unit - 1.
constexpr char kDelimiterAfter[6] = {'-', '-', ' ', ':', ':', '.'};
// checkFields replaces the month limit for intervals and the day limit for datetimes.
constexpr int64_t kFieldMax[kFields] = {9999, 12, 31, 23, 59, 59, 99999};

// Field index of a unit code: 0 YEAR ... 5 SECOND, 6 any FRACTION.
int indexOf(int unit)
{
    // Whole units have even codes, so halving gives the index; the fraction codes above SECOND
    // share one index.
    return unit > kUnitSecond ? kFractionIndex : unit / 2;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int64_t pow10(int n)
{
    int64_t v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Days since 1970-01-01 of a proleptic Gregorian date (the classic era-based formula).
int64_t daysFromEpoch(int64_t y, int m, int d)
{
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month formula.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of a year that begins on 1 March: 1 March gives 0 and 31 December gives 275 + 31 - 1 =
    // 305.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

// Day 0 of a DATE is 1899-12-31, so 1900-01-01 is day 1 and 1970-01-01 is day 25568.
const int64_t kEpochOfDayZero = daysFromEpoch(1899, 12, 31);

int currentCentury()
{
    int year = 0, month = 0, day = 0;
    civilFromDate(today(), year, month, day);
    // Short years get the century of the local clock, with no sliding window: in 2024 the year 99
    // becomes 2099.
    return year / 100 * 100;
}

bool isYearMonthClass(const Qualifier &q)
{
    // The start is enough to tell the class, because makeQualifier refuses an interval that runs
    // from YEAR or MONTH past MONTH.
    return q.start <= kUnitMonth;
}

// The units of q in field-index order: first and last field index.
int firstIndex(const Qualifier &q)
{
    return indexOf(q.start);
}

int lastIndex(const Qualifier &q)
{
    return indexOf(q.end);
}

// Range check of the parsed fields.
int checkFields(const TimeFields &f, const Qualifier &q, bool interval)
{
    const int first = firstIndex(q), last = lastIndex(q);
    for (int i = first; i <= last; ++i) {
        // An interval's leading field is limited by its digit count, which parseTimeText tests, so
        // 100 hours can be valid.
        if (interval && i == first)
            continue;
        int64_t v = f.field[static_cast<size_t>(i)];
        int64_t low = (!interval && (i == 0 || i == 1 || i == 2)) ? 1 : 0;
        int64_t high = kFieldMax[i];
        // Months after a year run from 0 to 11 in an interval.
        if (interval && i == 1)
            high = 11;
        // The day limit depends on the fields present. Without a month it is 31; without a year
        // February allows 29, since some year has that day; with both it is the month's real
        // length. The month was checked on an earlier pass of the loop.
        if (!interval && i == 2) {
            bool hasMonth = first <= 1;
            bool hasYear = first == 0;
            if (!hasMonth)
                high = 31;
            else if (!hasYear)
                high = f.field[1] == 2 ? 29 : daysInMonth(2000, static_cast<int>(f.field[1]));
            else
                high = daysInMonth(static_cast<int>(f.field[0]), static_cast<int>(f.field[1]));
        }
        if (v < low || v > high)
            return errnum::kTimeRange;
    }
    return 0;
}

// Reads the fraction digits after a '.' at text[i]; n digits at most are taken.
int readFraction(std::string_view text, size_t &i, int n, int64_t &fraction)
{
    int count = 0;
    fraction = 0;
    // Digits beyond n stay unread, and parseTimeText then refuses them as extra text.
    while (i < text.size() && isDigit(text[i]) && count < n) {
        fraction = fraction * 10 + (text[i] - '0');
        ++i;
        ++count;
    }
    // Scales to five digits, so .25 is held as 25 x 1000 = 25000.
    fraction *= pow10(5 - count);
    return 0;
}

} // namespace

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A length of 0 makes every day fail a comparison with it and keeps the table index in range.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month];
}

bool dateFromCivil(int year, int month, int day, int32_t &days)
{
    // The month is tested before daysInMonth is used, and days is left alone on failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    days = static_cast<int32_t>(daysFromEpoch(year, month, day) - kEpochOfDayZero);
    return true;
}

void civilFromDate(int32_t days, int &year, int &month, int &day)
{
    // Undoes daysFromEpoch: the count again starts at 1 March of year 0, and day 0 comes out as
    // 1899-12-31.
    int64_t z = days + kEpochOfDayZero + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives the year within the era. On the last
    // day, 146096, this is (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, five of them taking 153 days; the lines below turn 0 to 11
    // back into calendar months.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the year before, so one is added back.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int32_t today()
{
    time_t now = time(nullptr);
    struct tm local {};
    // The date is that of the local time zone, so the day changes at local midnight.
    localtime_r(&now, &local);
    int32_t days = 0;
    dateFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, days);
    return days;
}

int parseDate(std::string_view text, int32_t &days)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return errnum::kDateField;
    // Numbers between separators; at most three of them.
    int64_t part[3] = {0, 0, 0};
    int width[3] = {0, 0, 0};
    int count = 0;
    char separator = 0;
    bool negative = false;
    size_t i = 0;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (isDigit(c)) {
            // Nine digits per part keep the later casts to int within range.
            if (width[count] >= 9)
                return errnum::kDateField;
            part[count] = part[count] * 10 + (c - '0');
            ++width[count];
            continue;
        }
        // A separator needs digits before it and must match the one used earlier, and there can be
        // two at most. A leading minus rules separators out, since it belongs to a plain day
        // number.
        if ((c != '/' && c != '-' && c != '.') || width[count] == 0 || count == 2
            || (separator != 0 && c != separator) || negative)
            return errnum::kDateField;
        separator = c;
        ++count;
    }
    if (width[count] == 0)
        return errnum::kDateField;
    // Without separators the text is the day count itself, so 0101 is the number 101 and not a
    // month and day.
    if (count == 0) {
        int64_t value = negative ? -part[0] : part[0];
        if (value < kDateMin || value > kDateMax)
            return errnum::kDateField;
        days = static_cast<int32_t>(value);
        return 0;
    }
    if (count != 2)
        return errnum::kDateField;
    int64_t year = 0, month = 0, day = 0;
    int yearWidth = 0;
    // The width of the first part picks the order, whichever separator is used: 2024/05/06 starts
    // with the year, 05-06-2024 with the month.
    if (width[0] == 4) { // yyyy-mm-dd
        year = part[0];
        month = part[1];
        day = part[2];
        yearWidth = 4;
    } else { // mm/dd/yyyy
        month = part[0];
        day = part[1];
        year = part[2];
        yearWidth = width[2];
    }
    // One or two digits get the current century; three digits, or more than four, are refused.
    if (yearWidth <= 2)
        year += currentCentury();
    else if (yearWidth != 4)
        return errnum::kYear;
    if (month < 1 || month > 12)
        return errnum::kMonth;
    if (day < 1 || day > daysInMonth(static_cast<int>(year), static_cast<int>(month)))
        return errnum::kDay;
    // Month and day have passed by now, so what can still fail is a year out of range, such as
    // 0000.
    if (!dateFromCivil(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), days))
        return errnum::kYear;
    return 0;
}

std::string formatDate(int32_t days)
{
    int year = 0, month = 0, day = 0;
    civilFromDate(days, year, month, day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", month, day, year);
    return buffer;
}

int Qualifier::word() const
{
    // The high byte counts the digits of the whole value, and the two low half-bytes hold start
    // and end. YEAR TO DAY has 4 + 4 - 0 = 8 digits, giving 0x0804.
    return ((firstDigits + end - start) << 8) | (start << 4) | end;
}

bool makeQualifier(int start, int end, int firstDigits, bool interval, Qualifier &q)
{
    // Odd codes are refused as a start, and q is written only once a combination has been
    // accepted.
    bool startOk = start == kUnitFraction || (start % 2 == 0 && start >= 0 && start <= kUnitSecond);
    bool endOk = (end % 2 == 0 && end >= 0 && end <= kUnitSecond) || (end >= 11 && end <= 15);
    if (!startOk || !endOk)
        return false;
    if (start == kUnitFraction) {
        if (end < 11)
            return false;
        // The caller's firstDigits is not looked at for a fraction start; 2 is stored whatever was
        // passed.
        q = Qualifier{start, end, 2};
        return true;
    }
    if (end < start)
        return false;
    int defaultDigits = start == kUnitYear ? 4 : 2;
    // Zero asks for the default width, four digits for a year and two for other units.
    if (firstDigits == 0)
        firstDigits = defaultDigits;
    if (interval) {
        if (firstDigits < 1 || firstDigits > 9)
            return false;
        // Months have no fixed number of days, so no interval may span both sides of that
        // boundary.
        if (start <= kUnitMonth && end > kUnitMonth)
            return false;
    } else if (firstDigits != defaultDigits) {
        // A datetime's first field has a fixed width, so other widths are refused.
        return false;
    }
    q = Qualifier{start, end, firstDigits};
    return true;
}

bool parseQualifierWord(int32_t word, bool interval, Qualifier &q)
{
    if (word <= 0 || word > 0xFFFF)
        return false;
    int length = (word >> 8) & 0xFF;
    int start = (word >> 4) & 0xF;
    int end = word & 0xF;
    // Solves the length formula of word() for the first field: 0x0804 gives 8 - 4 + 0 = 4.
    int firstDigits = length - end + start;
    if (!makeQualifier(start, end, start == kUnitFraction ? 0 : firstDigits, interval, q))
        return false;
    // Encoding again catches a length that makeQualifier replaced. 0x0404 yields width 0, which
    // becomes the default 4 and encodes as 0x0804, so the word is refused.
    return q.word() == word;
}

int parseTimeText(std::string_view text, const Qualifier &q, bool interval, TimeFields &fields)
{
    // Fields outside the qualifier stay zero, which intervalKey and compareDateTime depend on.
    fields = TimeFields{};
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    skipBlanks();
    if (interval && i < text.size() && text[i] == '-') {
        fields.negative = true;
        ++i;
        skipBlanks();
    }
    const int first = firstIndex(q);
    const int last = lastIndex(q);
    if (q.start == kUnitFraction) {
        // Zeros before the point are accepted, so 0.25 and .25 read alike, but another digit there
        // would be a whole second.
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i < text.size() && isDigit(text[i]))
            return errnum::kTimeRange;
        if (i >= text.size() || text[i] != '.')
            return errnum::kTimeFraction;
        ++i;
        readFraction(text, i, q.fractionDigits(), fields.field[kFractionIndex]);
    } else {
        size_t begin = i;
        int64_t value = 0;
        while (i < text.size() && isDigit(text[i])) {
            // The qualifier's width bounds the first field; makeQualifier allows nine digits at
            // most, so value cannot overflow.
            if (static_cast<int>(i - begin) >= q.firstDigits)
                return errnum::kTimeFirstField;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (i == begin)
            return errnum::kTimeField;
        // A datetime year of one or two digits gets the current century, while three digits are
        // taken literally.
        if (!interval && first == 0 && i - begin <= 2)
            value += currentCentury();
        fields.field[static_cast<size_t>(first)] = value;
        const int lastWhole = last > 5 ? 5 : last;
        for (int unit = first; unit < lastWhole; ++unit) {
            // Later fields stop after two digits, so a third one shows up here and is reported as
            // a range error.
            if (i < text.size() && isDigit(text[i]))
                return errnum::kTimeRange;
            char delimiter = kDelimiterAfter[unit];
            if (i < text.size() && text[i] == delimiter)
                ++i;
            else if (!(delimiter == ' ' && i < text.size() && text[i] == ' '))
                return errnum::kTimeField;
            skipBlanks();
            size_t fieldBegin = i;
            int64_t v = 0;
            while (i < text.size() && isDigit(text[i]) && i - fieldBegin < 2) {
                v = v * 10 + (text[i] - '0');
                ++i;
            }
            if (i == fieldBegin)
                return errnum::kTimeField;
            fields.field[static_cast<size_t>(unit + 1)] = v;
        }
        // A qualifier with a fraction requires it in the text: 10:20:30 does not pass for HOUR TO
        // FRACTION.
        if (q.fractionDigits() > 0) {
            if (i < text.size() && isDigit(text[i]))
                return errnum::kTimeRange;
            if (i >= text.size() || text[i] != '.')
                return errnum::kTimeField;
            ++i;
            readFraction(text, i, q.fractionDigits(), fields.field[kFractionIndex]);
        }
    }
    skipBlanks();
    if (i != text.size())
        return errnum::kTimeExtra;
    // A zero interval drops its minus, so it has one form and prints without a sign.
    bool allZero = true;
    for (int64_t v : fields.field)
        allZero = allZero && v == 0;
    if (allZero)
        fields.negative = false;
    return checkFields(fields, q, interval);
}

int parseDateTimeLoose(std::string_view text, const Qualifier &q, TimeFields &fields)
{
    int rc = parseTimeText(text, q, false, fields);
    if (rc == 0)
        return 0;
    // Each layout must match the whole text, so 2024-05-06 10:20 fails until YEAR TO MINUTE is
    // tried. For an HOUR TO MINUTE target, extendDateTime then keeps 10:20. If no layout matches,
    // the caller gets the first error.
    static constexpr int kEnds[] = {15, 13, kUnitSecond, kUnitMinute, kUnitHour, kUnitDay};
    for (int end : kEnds) {
        Qualifier wide;
        TimeFields f;
        if (makeQualifier(kUnitYear, end, 0, false, wide) && parseTimeText(text, wide, false, f) == 0) {
            fields = extendDateTime(f, wide, q);
            return 0;
        }
    }
    return rc;
}

std::string formatTimeText(const TimeFields &fields, const Qualifier &q, bool interval)
{
    std::string out;
    if (interval && fields.negative)
        out += '-';
    const int first = firstIndex(q);
    const int last = lastIndex(q);
    char buffer[32];
    if (q.start != kUnitFraction) {
        int64_t v = fields.field[static_cast<size_t>(first)];
        // An interval's first field has no padding, so five hours print as 5, while a datetime
        // pads to the field's width.
        if (interval)
            std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
        else
            std::snprintf(buffer, sizeof buffer, "%0*lld", first == 0 ? 4 : 2, static_cast<long long>(v));
        out += buffer;
        for (int unit = first + 1; unit <= (last > 5 ? 5 : last); ++unit) {
            std::snprintf(buffer, sizeof buffer, "%c%02lld", kDelimiterAfter[unit - 1],
                          static_cast<long long>(fields.field[static_cast<size_t>(unit)]));
            out += buffer;
        }
    }
    if (int n = q.fractionDigits(); n > 0) {
        // All five digits are printed and the first n taken, which cuts rather than rounds: 12345
        // with n = 3 prints 123.
        std::snprintf(buffer, sizeof buffer, "%05lld", static_cast<long long>(fields.field[kFractionIndex]));
        out += '.';
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

TimeFields currentTime()
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    TimeFields f;
    // A leap second of 60 becomes 59 to stay within kFieldMax, and microseconds divided by ten
    // give the five-digit fraction.
    f.field = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec > 59 ? 59 : local.tm_sec, tv.tv_usec / 10};
    return f;
}

TimeFields extendDateTime(const TimeFields &from, const Qualifier &fromQ, const Qualifier &toQ)
{
    TimeFields to;
    const int fromFirst = firstIndex(fromQ), fromLast = lastIndex(fromQ);
    const int toFirst = firstIndex(toQ), toLast = lastIndex(toQ);
    TimeFields now;
    bool haveNow = false;
    for (int i = toFirst; i <= toLast; ++i) {
        auto index = static_cast<size_t>(i);
        if (i >= fromFirst && i <= fromLast) {
            to.field[index] = from.field[index];
        } else if (i < fromFirst) {
            // The clock is read once, so the fields taken from it belong to the same moment even
            // around midnight.
            if (!haveNow) {
                now = currentTime();
                haveNow = true;
            }
            to.field[index] = now.field[index];
        } else {
            // Fields finer than the source start at their lowest value: 1 for month and day, 0 for
            // the others.
            to.field[index] = (i == 1 || i == 2) ? 1 : 0;
        }
    }
    if (toLast == kFractionIndex) {
        // Places the target lacks are cut off: with three digits keep is 100, and 12345 becomes
        // 12300.
        int64_t keep = pow10(5 - toQ.fractionDigits());
        to.field[kFractionIndex] = to.field[kFractionIndex] / keep * keep;
    }
    return to;
}

bool convertInterval(const TimeFields &from, const Qualifier &fromQ, const Qualifier &toQ, TimeFields &to)
{
    if (isYearMonthClass(fromQ) != isYearMonthClass(toQ))
        return false;
    to = TimeFields{};
    to.negative = from.negative;
    // The fields are rebuilt from the magnitude, and the sign is carried separately in
    // to.negative.
    int64_t total = intervalKey(from);
    if (total < 0)
        total = -total;
    const int toFirst = firstIndex(toQ), toLast = lastIndex(toQ);
    if (isYearMonthClass(toQ)) {
        if (toFirst == 0) {
            // 30 months become 2 years and 6 months; a target that ends at YEAR drops the 6.
            to.field[0] = total / 12;
            if (toLast >= 1)
                to.field[1] = total % 12;
        } else {
            to.field[1] = total;
        }
    } else {
        // Sizes are in units of 1/100000 second and begin with the day, field 2, hence the index i
        // - 2.
        static constexpr int64_t kUnitSize[5] = {86400 * kFractionScale, 3600 * kFractionScale,
                                                 60 * kFractionScale, kFractionScale, 1};
        // The first field takes as much as it can and passes on the rest. 90 minutes give 1:30 as
        // HOUR TO MINUTE but 90 as MINUTE TO MINUTE.
        for (int i = toFirst; i <= toLast; ++i) {
            int64_t size = kUnitSize[i - 2];
            to.field[static_cast<size_t>(i)] = total / size;
            total %= size;
        }
        if (toLast == kFractionIndex) {
            int64_t keep = pow10(5 - toQ.fractionDigits());
            to.field[kFractionIndex] = to.field[kFractionIndex] / keep * keep;
        }
    }
    // The leading field must fit its declared width: 100 hours do not fit two digits. By this
    // point to has already been written.
    if (toQ.start != kUnitFraction && to.field[static_cast<size_t>(toFirst)] >= pow10(toQ.firstDigits))
        return false;
    // Cutting can leave nothing, as with -30 seconds converted to minutes, and zero carries no
    // sign.
    bool allZero = true;
    for (int64_t v : to.field)
        allZero = allZero && v == 0;
    if (allZero)
        to.negative = false;
    return true;
}

int64_t intervalKey(const TimeFields &f)
{
    // Year and month reduce to months, the other fields to 1/100000 second, so 1:30:00 gives 5400
    // x 100000 = 540000000.
    int64_t months = f.field[0] * 12 + f.field[1];
    int64_t units = (((f.field[2] * 24 + f.field[3]) * 60 + f.field[4]) * 60 + f.field[5]) * kFractionScale
                    + f.field[kFractionIndex];
    // A value holds units of one class only, so the sum is the value in that class's unit.
    int64_t key = months != 0 ? months : units;
    return f.negative ? -key : key;
}

int compareDateTime(const TimeFields &a, const TimeFields &b)
{
    // Fields run from year to fraction, so the first difference decides. The sign is not looked
    // at.
    for (size_t i = 0; i < a.field.size(); ++i)
        if (a.field[i] != b.field[i])
            return a.field[i] < b.field[i] ? -1 : 1;
    return 0;
}

} // namespace tsn::engine

// The conversions between standard text and dec_t digits, declared with the core's interface.
namespace tsn::engine {

bool timeTextToDigits(std::string_view text, int32_t qualifier, bool interval, std::string &digits)
{
    Qualifier q;
    TimeFields f;
    if (!parseQualifierWord(qualifier, interval, q) || parseTimeText(text, q, interval, f) != 0)
        return false;
    std::string whole;
    if (q.start != kUnitFraction) {
        const int first = q.start / 2;
        const int last = q.end > kUnitSecond ? 5 : q.end / 2;
        whole = std::to_string(f.field[static_cast<size_t>(first)]);
        char pair[8];
        // The loop runs to seconds whatever the qualifier's end, filling absent units with 00, so
        // a unit keeps its decimal place. 2024-05-06 becomes 20240506000000, and 1:30 in hours and
        // minutes becomes 13000.
        for (int unit = first + 1; unit <= 5; ++unit) {
            std::snprintf(pair, sizeof pair, "%02lld",
                          static_cast<long long>(unit <= last ? f.field[static_cast<size_t>(unit)] : 0));
            whole += pair;
        }
    }
    size_t lead = 0;
    // Stops before the last digit, so a value of zeros keeps one 0.
    while (lead + 1 < whole.size() && whole[lead] == '0')
        ++lead;
    whole.erase(0, lead);
    if (whole.empty())
        whole.push_back('0');
    digits.clear();
    if (f.negative)
        digits += '-';
    digits += whole;
    if (int n = q.fractionDigits(); n > 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, "%05lld", static_cast<long long>(f.field[6]));
        digits += '.';
        digits.append(fraction, static_cast<size_t>(n));
    }
    return true;
}

bool timeDigitsToText(std::string_view digits, int32_t qualifier, bool interval, std::string &text)
{
    Qualifier q;
    if (!parseQualifierWord(qualifier, interval, q))
        return false;
    std::optional<DecimalNumber> n = parseDecimal(digits);
    if (!n || (n->negative && !interval))
        return false;
    // This form has no exponent, so splitting at the point is enough.
    std::string plain = formatDecimal(*n);
    if (!plain.empty() && plain[0] == '-')
        plain.erase(0, 1);
    size_t dot = plain.find('.');
    std::string whole = plain.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : plain.substr(dot + 1);
    TimeFields f;
    f.negative = n->negative;
    const int first = q.start == kUnitFraction ? 6 : q.start / 2;
    const int last = q.end > kUnitSecond ? 5 : q.end / 2;
    // Units from SECOND upwards take two digits each from the right; the first field takes the rest.
    for (int unit = 5; unit > first; --unit) {
        // Missing leading digits count as zero: 500 gives 00 seconds, 5 minutes and an empty hour.
        std::string pair = whole.size() >= 2 ? whole.substr(whole.size() - 2) : whole;
        whole.erase(whole.size() - pair.size());
        // Pairs below the qualifier's last unit are taken off the string but not stored.
        if (unit <= last)
            f.field[static_cast<size_t>(unit)] = pair.empty() ? 0 : std::stoll(pair);
    }
    if (first <= 5) {
        if (whole.size() > static_cast<size_t>(q.firstDigits))
            return false;
        f.field[static_cast<size_t>(first)] = whole.empty() ? 0 : std::stoll(whole);
    } else if (whole != "0" && !whole.empty()) {
        return false;
    }
    if (int count = q.fractionDigits(); count > 0) {
        // Pads to five digits, cuts to the qualifier's count and pads again, so 12345 with a count
        // of 3 becomes 12300.
        fraction.resize(5, '0');
        fraction.resize(static_cast<size_t>(count));
        fraction.resize(5, '0');
        f.field[6] = std::stoll(fraction);
    }
    text = formatTimeText(f, q, interval);
    TimeFields check;
    // Digits can spell an impossible value such as month 13, so the text is parsed again to check
    // its ranges. When that fails, text has already been overwritten.
    return parseTimeText(text, q, interval, check) == 0;
}

} // namespace tsn::engine
