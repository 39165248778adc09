/*
 * DATE, DATETIME and INTERVAL values of the engine: the calendar, qualifier words, and the text forms the
 * engine stores and accepts.
 *
 * A DATE is a day count with day 0 on 31 December 1899; its text forms are mm/dd/yyyy (also with one-digit
 * month or day, or a two-digit year of the current century) and yyyy-mm-dd, and the engine stores it as
 * the day count. A DATETIME or INTERVAL is a set of fields between the start and end units of its
 * qualifier word ((digit count << 8) | (start << 4) | end; start and end units: YEAR 0, MONTH 2, DAY 4,
 * HOUR 6, MINUTE 8, SECOND 10, FRACTION 12 as a start, FRACTION(1..5) 11..15 as an end). The engine
 * stores each in the standard text of its column's qualifier: "2024-05-06 07:08:09.123" cut to the
 * units, an INTERVAL with its first field unpadded and an optional leading '-' ("123", "-3 04").
 */
#ifndef TSN_ENGINE_TIMEVALUES_H
#define TSN_ENGINE_TIMEVALUES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tsn::engine {

constexpr int kUnitYear = 0;
constexpr int kUnitMonth = 2;
constexpr int kUnitDay = 4;
constexpr int kUnitHour = 6;
constexpr int kUnitMinute = 8;
constexpr int kUnitSecond = 10;
constexpr int kUnitFraction = 12;

constexpr int32_t kDateMin = -693594; // 0001-01-01
constexpr int32_t kDateMax = 2958464; // 9999-12-31

// Day count of a calendar date, and back; dateFromCivil gives false for a date that does not exist.
bool dateFromCivil(int year, int month, int day, int32_t &days);
void civilFromDate(int32_t days, int &year, int &month, int &day);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

// Parses a DATE text (or a plain day count); 0 or a conversion error (-1218 and relatives).
int parseDate(std::string_view text, int32_t &days);
// mm/dd/yyyy
std::string formatDate(int32_t days);
// Today's day count by the local clock.
int32_t today();

// A qualifier's units. Valid qualifiers only come out of makeQualifier / parseQualifierWord.
struct Qualifier {
    int start = 0;       // unit code of the first field
    int end = 0;         // unit code of the last field (11..15 for FRACTION(1..5))
    int firstDigits = 0; // digits of the first field
    int fractionDigits() const { return end > kUnitSecond ? end - 10 : 0; }
    int word() const;
};

// The qualifier of start TO end with the first field's digits (0: the default, 4 for YEAR else 2).
// false for a qualifier that cannot exist (end before start, more than 9 first-field digits, an
// INTERVAL mixing YEAR/MONTH with later units).
bool makeQualifier(int start, int end, int firstDigits, bool interval, Qualifier &q);
bool parseQualifierWord(int32_t word, bool interval, Qualifier &q);

// The fields of a value: year, month, day, hour, minute, second, and the fraction as five digits.
struct TimeFields {
    std::array<int64_t, 7> field{};
    bool negative = false; // INTERVAL only
};

// Parses the standard text of q into fields (units outside q stay 0); 0 or a conversion error.
int parseTimeText(std::string_view text, const Qualifier &q, bool interval, TimeFields &fields);
// Parses a DATETIME text in q, or else in a wider qualifier that starts at YEAR (a literal or default
// written with more or fewer units than the column has) and moves it to q; 0 or q's parse error.
int parseDateTimeLoose(std::string_view text, const Qualifier &q, TimeFields &fields);
// Standard text of the fields in q.
std::string formatTimeText(const TimeFields &fields, const Qualifier &q, bool interval);

// A DATETIME moved to another qualifier: units of both are kept, leading units that to lacks are taken
// from now, trailing ones become their first value (month and day 1, others 0).
TimeFields extendDateTime(const TimeFields &from, const Qualifier &fromQ, const Qualifier &toQ);
// An INTERVAL moved to another qualifier of its class (the value re-split over to's units, finer units
// dropped); false for a change of class or a first field too wide.
bool convertInterval(const TimeFields &from, const Qualifier &fromQ, const Qualifier &toQ, TimeFields &to);
// The current local time as fields.
TimeFields currentTime();

// Ordering key of an INTERVAL: months for the year-month class, 10^-5 seconds for the day-time class.
int64_t intervalKey(const TimeFields &fields);
// -1, 0, 1 by the fields of two DATETIME values of one qualifier.
int compareDateTime(const TimeFields &a, const TimeFields &b);

} // namespace tsn::engine

#endif // TSN_ENGINE_TIMEVALUES_H
