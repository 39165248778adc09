/*
 * dtfields.h: the DATETIME and INTERVAL values of the library as plain fields.
 *
 * A value's dec_t holds its fields as base-100 digits with SECOND at the units position. Every routine
 * that computes with a value unpacks it into a DtFields (one integer per unit, the first unit holding its
 * whole value however many digits it has), works on the fields, and packs the result back. The fraction
 * is kept as five decimal digits (FRACTION(5)) whatever the qualifier says; a shorter FRACTION(n) simply
 * leaves its low digits 0.
 */
#ifndef TSN_GENLIB_DTFIELDS_H
#define TSN_GENLIB_DTFIELDS_H

#include <array>
#include <cstdint>

#include "datetime.h"
#include "errnums.h"

struct gl_broken_time;

// The bridge to the locale library's broken-down time record: record to fields of qual (-1 when qual
// starts at YEAR and the record has no year), and fields to a cleared record.
extern "C" int tmtodtdec(struct gl_broken_time *record, dec_t *digits, int qual);
extern "C" int dtdectotm(struct gl_broken_time *record, dec_t *digits, int qual);

namespace dt {

// Units by index. Qualifier codes map onto them by code / 2, every FRACTION code onto kFraction.
enum Unit { kYear, kMonth, kDay, kHour, kMinute, kSecond, kFraction, kUnits };

constexpr int kFractionScale = 100000; // five fraction digits

// How many of a unit make one of the next coarser unit (the first entry is unused), and the largest
// value of a unit that is not the first field of an INTERVAL.
constexpr int64_t kPerCoarser[kUnits] = {0, 12, 0, 24, 60, 60, kFractionScale};

constexpr int unitOf(int code)
{
    return code > TU_SECOND ? kFraction : code / 2;
}

// A qualifier word split into what the field code needs.
struct Qual {
    int word;
    int first, last;   // unit indexes of the start and the end
    int firstDigits;   // digits of the first field
    int fracDigits;    // digits of a FRACTION(n) end, 0 without one
    bool yearMonth() const { return first <= kMonth; }
};

Qual splitQual(int word);

// Whether word is a valid DATETIME (interval false) or INTERVAL qualifier; an invalid one is recorded
// as the conversion error -1268.
bool checkQual(int word, bool interval);

// One integer per unit; units outside the qualifier are 0. The sign is the value's.
struct DtFields {
    std::array<int64_t, kUnits> u{};
    bool negative = false;
};

// The fields of d read through q: bytes finer than q's end are dropped, missing ones are 0, and a
// value whose digits reach above q's first field reads as zeros. NULL reads as zeros.
DtFields unpack(const dec_t *d, const Qual &q);

// Packs the units of q from f into d. The first field must fit in its digits' bytes.
void pack(const DtFields &f, const Qual &q, dec_t *d);

// Whether every base-100 digit of d is below 100, so that unpacking and packing again gives d's fields
// back unchanged.
bool plainDigits(const dec_t *d);

// Packs f into d as pack does when unpacking pack(f, q) through q gives f's units back (none negative,
// the first within its digits, the others below 100 and the fraction within q's digits); false, d
// untouched, otherwise.
bool packExactly(const DtFields &f, const Qual &q, dec_t *d);

// 0 when the units of q in f lie in their ranges (a DATETIME's calendar ranges, an INTERVAL's units after
// its first), else the range error: what chk_dtinv answers of a value whose unpacked fields are f.
int checkFields(const DtFields &f, const Qual &q, bool isDatetime);

// A parsed record's fields of qual stored in value (in value's own qualifier, as rdtextend extends
// them); the range error when qual starts at YEAR and the record has no year.
int recordIntoValue(gl_broken_time *record, int qual, dtime_t *value);
// The same of fields of q (units outside q ignored), however they were read.
int fieldsIntoValue(const DtFields &f, const Qual &q, dtime_t *value);

bool isNull(const dec_t *d);
void setNull(dec_t *d);

int daysInMonth(int64_t year, int64_t month);

// Floor division and the matching remainder, for carries of negative sums.
constexpr int64_t floorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
constexpr int64_t floorMod(int64_t a, int64_t b)
{
    return a - floorDiv(a, b) * b;
}

// The current time (DBTODAY applied) as fields YEAR .. FRACTION.
DtFields currentFields();

// Day number of a proleptic Gregorian date, and the date of a day number. Both expect the DATE range
// (years 1..9999), which their callers check first.
int64_t dayNumber(int64_t year, int month, int day);
void civilDate(int64_t dayNum, int64_t &year, int &month, int &day);

// The old pattern ("mm/dd/yyyy", at most 11 characters) of a DBDATE text into out (12 bytes): 0, or
// -1212 when the text does not name each of D, M and Y (with its width 2 or 4) exactly once.
int oldDbdatePattern(const char *text, char *out);

// The DBDATE-style text ("mdy4/") of a C library date format ("%m/%d/%y") into buffer (6 bytes), or
// NULL when the format is not three conversions of d, m and y with one separator.
char *dbdateOfFormat(const char *format, char *buffer);

// Runs run() with the century rule set to the caller's letter rule (kept when it is not one of R, C, F,
// P), then restores the rule in force and returns run's result.
template <class Run>
int underCenturyRule(int rule, Run run)
{
    char *inForce = getdbcentury();
    const char saved = *inForce;
    *inForce = static_cast<char>(validate_dbcentury(rule, saved));
    const int rc = run();
    *inForce = saved;
    return rc;
}

} // namespace dt

#endif // TSN_GENLIB_DTFIELDS_H
