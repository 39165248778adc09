// datescan.cpp: the scanners of DATE text written in the DBDATE order. The fast one reads digits only;
// the full one also reads month and era names, short fields and compact text, and hands era years and
// other calendars to the locale library's parser.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/locale/rirenv.h"
#include "zodado/gllocale.h"

namespace dt {

namespace {

// Reads three fields from text in a given order, with a cursor that moves forward through the
// text. scanDateFast stores digits by unit code and answers kDatePattern for text outside its
// shape, which its callers take as the sign to try scanDateFull. The full scanner looks for the
// start of each field, reads digits or a name, and splits a year that swallowed its neighbour's
// digits. It then ends in one of three ways: the raw fields go to fieldsOut, join makes a
// Gregorian date, or the fields are written out again for dcvfmtasc.
constexpr int kItemEraJoined = 66;
// These codes are the ones found in the order arrays, and they also index the per-unit arrays,
// which is why those have four elements and leave element 0 unused.
constexpr int kDayUnit = 1, kMonthUnit = 2, kYearUnit = 3;

bool digit(char c) { return c >= '0' && c <= '9'; }

int fieldError(int unit) { return unit == kDayUnit ? errnum::kDay : unit == kMonthUnit ? errnum::kMonth : errnum::kYear; }

// Advances p past at most max digits and returns how many it took; 0 digits leave p in place and
// value at 0. With max 4, "19991231" gives 1999 and leaves "1231" for the next field.
int readNumber(const char *&p, int max, int &value)
{
    int n = 0;
    value = 0;
    while (n < max && digit(*p)) {
        value = value * 10 + (*p++ - '0');
        ++n;
    }
    return n;
}

// Joins month, day and a year, taking the century of a year of at most two digits.
int join(int month, int day, int year, int yearDigits, int32_t *date)
{
    // The count of digits decides, not the value: 99 written with two digits gets a century, 0099
    // is taken as the year 99.
    if (yearDigits <= 2) {
        const int century = getcentury(month, day, year);
        // A negative result is an error code and is passed on. Otherwise century 19 with year 99
        // makes 1999, and a century above 99 would need more than four digits.
        if (century < 0)
            return century;
        if (century > 99)
            return errnum::kDatePattern;
        year += century * 100;
    }
    int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    return rmdyjul(mdy, date);
}

// The text at p lowered through the locale (the names are stored lowered so), when lowering keeps its
// length in bytes so that a match's length stands for the original; else the text as it is, compared
// ASCII letters in any case.
struct LoweredText {
    // Leaves text empty when memory or lowering fails or the length changes; matchName then
    // compares the original text.
    explicit LoweredText(const char *p)
    {
        const size_t bytes = std::strlen(p);
        char *copy = static_cast<char *>(std::malloc(bytes + 1));
        if (copy == nullptr)
            return;
        std::memcpy(copy, p, bytes + 1);
        if (downcase_rir_string(&copy) >= 0 && std::strlen(copy) == bytes)
            text.assign(copy);
        std::free(copy);
    }
    std::string text;
};

// The length of the name of list that the text at p starts with (any case), with its month number.
int matchName(const RirNameList *list, const char *p, int &number)
{
    const LoweredText lowered(p);
    if (!lowered.text.empty())
        p = lowered.text.c_str();
    for (; list != nullptr; list = list->next) {
        for (int i = 0; i < list->count; ++i) {
            const char *name = list->text[i];
            const size_t len = std::strlen(name);
            // A zero-length name would match at once and end the search with 0, hiding the names
            // after it.
            if (len == 0)
                continue;
            size_t k = 0;
            // Only the text is lowered here; a stored name with an upper-case ASCII letter would
            // not match.
            while (k < len && p[k] != '\0' &&
                   std::tolower(static_cast<unsigned char>(p[k])) == static_cast<unsigned char>(name[k]))
                ++k;
            if (k == len) {
                number = i + 1;
                return static_cast<int>(len);
            }
        }
    }
    return 0;
}

// Full names go before abbreviations, so "march" is consumed whole and does not leave "ch" behind
// after "mar".
int matchMonth(const char *p, int &month)
{
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    if (int len = matchName(s.month_names, p, month); len > 0)
        return len;
    return matchName(s.month_abbrevs, p, month);
}

int matchEra(const char *p)
{
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    int unused = 0;
    if (int len = matchName(s.era_names, p, unused); len > 0)
        return len;
    return matchName(s.era_alt_names, p, unused);
}

// Without era data in the locale, scanDateFull does not look for eras even when the era kind asks
// for them.
bool localeHasEras()
{
    const char *eras = gl_nl_langinfo(CheckRirEnv()->locale, kItemEraJoined);
    return eras != nullptr && *eras != '\0';
}

struct Field {
    int value = 0;
    // Digits as written, leading zeros included; for the year this decides whether a century is
    // added. 0 means that none were read.
    int digits = 0;
    bool byName = false;
    std::string written; // the month name or the era as written
};

} // namespace

// Accepts digits with single separators, or none at all. Nothing is written to *date before join
// is reached.
int scanDateFast(const int order[3], const char *text, ScanMode mode, int32_t *date)
{
    const char *p = text;
    while (*p == ' ')
        ++p;
    int value[4] = {}, digits[4] = {};
    int separators = 0, total = 0, read = 0;
    for (int i = 0; i < 3; ++i) {
        // Any one character that is not a digit serves as separator, a blank included, with blanks
        // allowed after it. "12 /31" fails, since the blank is the separator and '/' is no digit.
        if (i > 0 && *p != '\0' && !digit(*p)) {
            ++p;
            ++separators;
            while (*p == ' ')
                ++p;
        }
        if (!digit(*p)) {
            // Only the third field may be absent, for compact text whose four-digit year read took
            // digits of another field.
            if (*p == '\0' && i == 2)
                break;
            return errnum::kDatePattern;
        }
        const int unit = order[i];
        digits[unit] = readNumber(p, unit == kYearUnit ? 4 : 2, value[unit]);
        total += digits[unit];
        ++read;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return errnum::kDatePattern;
    // Strict text has both separators or neither; lenient text may have one, provided that the
    // digits add up to 6 or 8.
    if (mode == ScanMode::kStrict && separators != 0 && separators != 2)
        return errnum::kDatePattern;
    if (read == 3) {
        // Without both separators the fields must be full width: "12311999" and "123199" pass,
        // while seven digits are refused.
        if (separators != 2 && total != 8 && total != 6)
            return errnum::kDatePattern;
    } else {
        // Six digits with the year before the end. In the order year, month, day, "991231" is read
        // as 9912 and 31: the 31 moves to the day, 9912 % 100 gives month 12, and 9912 / 100 gives
        // year 99. When the year is second, as in "129931", its last two digits are simply the
        // missing third field.
        if (digits[kYearUnit] != 4 || total != 6 || separators != 0)
            return errnum::kDatePattern;
        const int missing = order[2];
        if (order[1] == kYearUnit) {
            value[missing] = value[kYearUnit] % 100;
        } else {
            value[missing] = value[order[1]];
            value[order[1]] = value[kYearUnit] % 100;
        }
        value[kYearUnit] /= 100;
        digits[kYearUnit] = 2;
    }
    const int rc = join(value[kMonthUnit], value[kDayUnit], value[kYearUnit], digits[kYearUnit], date);
    return rc == errnum::kDatePattern ? errnum::kDatePattern : rc;
}

// The error returned names the field that failed where it can. With fieldsOut given, eras are
// ignored and the fields are not checked as a date; date is then written only for blank text.
int scanDateFull(const int order[3], int era_kind, const char *text, ScanMode mode, int32_t *date,
                 int16_t fieldsOut[3], bool keepOnEmpty)
{
    const bool fieldsOnly = fieldsOut != nullptr;
    const bool strict = mode == ScanMode::kStrict;
    const bool gregorian = CheckRirEnv()->settings->gregorian == 1;
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0') {
        if (!keepOnEmpty && date != nullptr)
            *date = TSN_DATE_NULL;
        return 0;
    }
    const bool eraWanted = era_kind != 0 && !fieldsOnly && localeHasEras();
    Field f[4];
    // Indexed by place and not by unit: whether anything was passed over before that field.
    bool skipped[3] = {};
    bool yearNegative = false;
    // Lets a one-digit day or short year follow a month name directly, as in "jan5/99" in lenient
    // text.
    bool afterMonthName = false;
    int yearIndex = -1;
    for (int i = 0; i < 3; ++i) {
        const int unit = order[i];
        Field &field = f[unit];
        bool marked = false;
        // Skipping before the field.
        if (unit == kYearUnit && eraWanted) {
            const char *q = p;
            int len = 0;
            // Looks for an era at each position from here on, so text before it is passed over and
            // counts as a separator.
            while (*q != '\0' && (len = matchEra(q)) == 0)
                ++q;
            if (len > 0 && era_kind == 2 && len == 1 && *q == '-' && !digit(q[1]))
                len = 0;
            if (len > 0) {
                skipped[i] = q != p;
                field.written.assign(q, static_cast<size_t>(len));
                p = q + len;
                while (*p == ' ')
                    ++p;
                if (*p == '-') {
                    yearNegative = true;
                    ++p;
                }
            } else if (era_kind != 2) {
                // Era kind 2 makes the era optional and falls back to a plain year; the other
                // kinds require one.
                return errnum::kEraField;
            }
        }
        if (field.written.empty()) {
            auto startsField = [&](const char *q) {
                int m = 0;
                return digit(*q) || (unit == kMonthUnit && matchMonth(q, m) > 0);
            };
            if (!strict) {
                // Lenient text may hold anything between fields; the scan stops at a digit or, for
                // the month, at a month name.
                while (*p != '\0' && !startsField(p)) {
                    ++p;
                    skipped[i] = true;
                }
            } else if (!startsField(p) && *p != '\0') {
                if (unit == kMonthUnit) {
                    ++p;
                    skipped[i] = true;
                } else {
                    // With era kind 2 a '-' directly before a digit is both the character passed
                    // over and the sign of the year handed to fieldsOut.
                    if (unit == kYearUnit && era_kind == 2 && *p == '-' && digit(p[1]))
                        yearNegative = true;
                    ++p;
                    skipped[i] = true;
                    while (*p == ' ')
                        ++p;
                }
            }
        }
        // Strict text separates the fields alike: what was skipped before the second field must be
        // skipped before the third, whatever the third is written as (digits, a month name, an era).
        if (strict && i == 2 && *p != '\0') {
            // In the order month, day, year, "12/3199" has a separator before the day but none
            // before the year and ends in kDateField, while "1231/99" fails with the year's error.
            // A month in third place is exempt from the second test.
            if (skipped[1] && !skipped[2])
                marked = true;
            else if (field.written.empty() && !skipped[1] && skipped[2] && unit != kMonthUnit)
                return fieldError(unit);
        }
        // The field itself.
        int month = 0;
        if (unit == kMonthUnit && !digit(*p) && matchMonth(p, month) > 0) {
            if (marked)
                return errnum::kDateField;
            const int len = matchMonth(p, month);
            field.value = month;
            field.byName = true;
            field.written.assign(p, static_cast<size_t>(len));
            p += len;
            afterMonthName = true;
            continue;
        }
        field.digits = readNumber(p, unit == kYearUnit ? 4 : 2, field.value);
        if (field.digits == 0) {
            // No digits left, but an earlier year took four: it holds two that belong elsewhere.
            // In the order day, year, month, "319912" reads year 9912, so the month is 12 and the
            // year 99. In the order year, day, month, "993112" reads 9931 and 12, so 12 moves to
            // the month, the day becomes 31 and the year 99.
            if (unit != kYearUnit && yearIndex >= 0 && f[kYearUnit].digits == 4) {
                Field &year = f[kYearUnit];
                if (yearIndex == i - 1) {
                    field.value = year.value % 100;
                } else if (yearIndex == i - 2 && f[order[i - 1]].digits == 2) {
                    field.value = f[order[i - 1]].value;
                    f[order[i - 1]].value = year.value % 100;
                } else {
                    return marked ? errnum::kDateField : fieldError(unit);
                }
                year.value /= 100;
                // Marks the year as short, so that join adds a century and no second field can
                // borrow from it: "9912" in the order year, month, day gives month 12 but then
                // fails on the day.
                year.digits = 2;
                field.digits = 2;
                continue;
            }
            return marked ? errnum::kDateField : fieldError(unit);
        }
        if (marked)
            return errnum::kDateField;
        const bool shortField = unit == kYearUnit ? field.digits == 1 || field.digits == 3 : field.digits == 1;
        // A short field must be set off from the one before it. "123/99" in the order month, day,
        // year reads 12 and then a lone 3, which is refused as a day.
        if (shortField && i != 0 && !skipped[i] && !afterMonthName)
            return fieldError(unit);
        afterMonthName = false;
        if (unit == kYearUnit)
            yearIndex = i;
    }
    const char *rest = p;
    // Strict text may end only in blanks. Lenient text may end in other characters but not in
    // digits, so "12/31/19995" is refused for its leftover 5.
    if (strict) {
        while (*rest == ' ')
            ++rest;
        if (*rest != '\0')
            return errnum::kDateField;
    }
    for (const char *q = p; *q != '\0'; ++q) {
        if (digit(*q))
            return errnum::kDateField;
    }
    // The year goes out as written, with its sign and without a century.
    if (fieldsOnly) {
        fieldsOut[0] = static_cast<int16_t>(f[kMonthUnit].value);
        fieldsOut[1] = static_cast<int16_t>(f[kDayUnit].value);
        fieldsOut[2] = static_cast<int16_t>(yearNegative ? -f[kYearUnit].value : f[kYearUnit].value);
        return 0;
    }
    const Field &year = f[kYearUnit];
    if (year.written.empty() && gregorian)
        return join(f[kMonthUnit].value, f[kDayUnit].value, year.value, year.digits, date);
    // Era years and other calendars: the locale library's parser reads the fields as written.
    std::string input, format;
    // In other calendars a month name is passed on as written, with %b, so that the parser finds
    // its number; otherwise the number goes with %m.
    const bool monthDigits = gregorian || !f[kMonthUnit].byName;
    input += monthDigits ? std::to_string(f[kMonthUnit].value) : f[kMonthUnit].written;
    input += ' ';
    input += std::to_string(f[kDayUnit].value);
    input += ' ';
    format = monthDigits ? "%m %d " : "%b %d ";
    if (!year.written.empty()) {
        input += year.written;
        static const char *const kEraYears[] = {"%EC%01.1Ey", "%EC%02.2Ey", "%EC%03.3Ey", "%EC%04.4Ey"};
        // The width of the year directive follows the digits read: two digits pick "%EC%02.2Ey". A
        // count outside 1 to 4 takes the four-digit form.
        format += kEraYears[(year.digits >= 1 && year.digits <= 4 ? year.digits : 4) - 1];
    } else {
        format += year.digits == 4 ? "%iY" : "%iy";
    }
    std::string digits = std::to_string(year.value);
    // Puts back leading zeros lost in the conversion to a number: a year written 05 is 5 with two
    // digits and goes out as "05", the width the format expects.
    if (static_cast<int>(digits.size()) < year.digits)
        digits.insert(0, static_cast<size_t>(year.digits) - digits.size(), '0');
    input += digits;
    return dcvfmtasc(date, format.c_str(), input.c_str());
}

} // namespace dt
