// dateformat.cpp: DATE values as text and back: in the environment's date format (rdatestr, rstrdate),
// by a pattern of the letters mm, dd, yy (rfmtdate, rdefmtdate), and by a %-format of the locale library
// (dtofmtasc, dcvfmtasc and the forms that report the locale library's error numbers).

#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/datetime/dttime.h"
#include "zodado/numbers/glnum.h"

using namespace dt;

namespace {

// Turns DATE values into text by splitting them into a gl_broken_time record for the locale
// library, and reads text back by field order or by format. Writing mostly passes through
// dateText. Reading in strdate and defmt tries the digits-only scanner where no era and only the
// Gregorian calendar are involved, and goes on to the full scanner when the fast one answers
// kDatePattern. With no DBDATE order known, strdate parses by the environment's format through
// dcvfmtasc instead. Format, order and era kind come from the settings behind CheckRirEnv, so the
// callers of rir_fmtstr here first get through localeReady or chkglsinit.
constexpr int kTextSize = 1024;

gl_locale_obj *locale() { return CheckRirEnv()->locale; }

// The record of a date for the formatter; false when the date cannot be split.
int recordOfDate(int32_t date, gl_broken_time &tm)
{
    // rjulmdy fills month, day, year in that order. Its error code is returned as it is, and tm is
    // then left untouched; 0 means the record is filled.
    int16_t mdy[3];
    if (int rc = rjulmdy(date, mdy); rc != 0)
        return rc;
    tm = gl_broken_time{};
    // The record counts months from 0 and years from 1900, so 12/31/1999 is stored as month 11,
    // day 31, year 99.
    tm.mday = mdy[1];
    tm.month = mdy[0] - 1;
    tm.year = mdy[2] - 1900;
    tm.wday = rdayofweek(date);
    tm.yday = _gl_gregorian_yearday(mdy[1], mdy[0] - 1, mdy[2]);
    return 0;
}

// A pattern of the classic date functions in the locale library's notation, with its field order and
// era kind.
struct Pattern {
    std::string format;
    // Unit codes in the order they occur in the pattern (1 day, 2 month, 3 year); 0 marks a place
    // not filled.
    int order[3] = {0, 0, 0};
    int slots = 0;
    // 0 means no era, which is what lets defmt use the fast scanner.
    int eraKind = 0;
};

// One row of the token table. The text must be lower case, because startsWithAnyCase folds only
// the pattern's side. Weekday tokens have unit 0, so "ddd mm dd yyyy" still yields the order
// month, day, year.
struct PatternToken {
    const char *text;
    const char *directive; // nullptr: the year, by width and style
    int unit;              // 0 none, 1 day, 2 month, 3 year
    int yearWidth;
    char era;              // 0 none, 'C' era name, 'g' alternative
};

// Longest first, so that a shorter token never takes the start of a longer one.
constexpr PatternToken kPatternTokens[] = {
    {"nnnnyyyy", nullptr, 3, 4, 'C'}, {"nnnnyy", nullptr, 3, 2, 'C'}, {"eyyyy", nullptr, 3, 4, 'C'},
    {"gyyyy", nullptr, 3, 4, 'g'},    {"nyyyy", nullptr, 3, 4, 'g'},  {"eyy", nullptr, 3, 2, 'C'},
    {"gyy", nullptr, 3, 2, 'g'},      {"nyy", nullptr, 3, 2, 'g'},    {"yyyy", nullptr, 3, 4, 0},
    {"yy", nullptr, 3, 2, 0},         {"ddd", "%a", 0, 0, 0},         {"dd", "%d", 1, 0, 0},
    {"mmm", "%b", 2, 0, 0},           {"mm", "%m", 2, 0, 0},          {"ww", "%a", 0, 0, 0},
};

bool startsWithAnyCase(const char *p, const char *token)
{
    for (; *token != '\0'; ++p, ++token) {
        // Setting bit 0x20 lowers an ASCII letter. The test for the terminator comes first, so a
        // pattern shorter than the token ends the comparison there.
        if (*p == '\0' || (*p | 0x20) != *token)
            return false;
    }
    return true;
}

// The era kind for tokens that carry their own era letter: that of DBDATE when it is set and its
// order is known, otherwise 1.
int environmentEraKind()
{
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    return s.date_order_known == 1 && s.setting[RIRENV_DBDATE] != nullptr ? s.date_era : 1;
}

// Walks the pattern once, replacing each token by its directive and copying other characters as
// they are. "mm/dd/yyyy" becomes "%m/%d/%iY" with the order 2, 1, 3.
Pattern convertPattern(const char *pattern)
{
    Pattern out;
    size_t len = std::strlen(pattern);
    char suffixStyle = 0;
    if (len >= 2) {
        const char kind = static_cast<char>(pattern[len - 2] | 0x20);
        const char d = pattern[len - 1];
        // A closing C1, J1 or J2 sets the era kind and the era style for plain year tokens: C1
        // gives kind 2 with 'g', J1 kind 1 with 'g', J2 kind 1 with 'C'. The two characters are
        // cut off so that they are not copied into the format as literals.
        if ((kind == 'c' && d == '1') || (kind == 'j' && (d == '1' || d == '2'))) {
            out.eraKind = kind == 'c' ? 2 : 1;
            suffixStyle = kind == 'j' && d == '2' ? 'C' : 'g';
            len -= 2;
        }
    }
    const std::string text(pattern, len);
    for (const char *p = text.c_str(); *p != '\0';) {
        const PatternToken *token = nullptr;
        for (const PatternToken &t : kPatternTokens) {
            if (startsWithAnyCase(p, t.text)) {
                token = &t;
                break;
            }
        }
        if (token == nullptr) {
            out.format += *p++;
            continue;
        }
        p += std::strlen(token->text);
        if (token->directive != nullptr) {
            out.format += token->directive;
        } else {
            // The token's own era letter wins over the suffix style. "eyyyy" becomes "%EC%04.4Ey",
            // while "yy" before a J1 suffix becomes "%Eg%02.2Ey".
            const char era = token->era != 0 ? token->era : suffixStyle;
            // A suffix has already settled the era kind, so the environment is asked only when
            // there is none.
            if (token->era != 0 && suffixStyle == 0)
                out.eraKind = environmentEraKind();
            if (era == 0)
                out.format += token->yearWidth == 4 ? "%iY" : "%iy";
            else
                out.format += std::string("%E") + era + (token->yearWidth == 4 ? "%04.4Ey" : "%02.2Ey");
        }
        // Units past the third are formatted but not recorded. Repeated units are recorded here
        // and refused later by defmt; formatting accepts them.
        if (token->unit != 0 && out.slots < 3)
            out.order[out.slots++] = token->unit;
    }
    return out;
}

// An empty range counts as blank, which is how defmt sees two separators in a row as a missing
// field.
bool blankOnly(const char *p, const char *end)
{
    for (; p < end; ++p) {
        if (*p != ' ')
            return false;
    }
    return true;
}

int fieldError(int unit) { return unit == 1 ? errnum::kDay : unit == 2 ? errnum::kMonth : errnum::kYear; }

// Uses only the field order and era kind of the pattern; its literal characters are not compared
// with the text. *date is written on success alone, so a failed parse leaves the caller's value in
// place.
int defmt(int32_t *date, const char *pattern, const char *text)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (date == nullptr || text == nullptr)
        return errnum::kDateField;
    if (pattern == nullptr)
        return errnum::kDatePattern;
    const Pattern p = convertPattern(pattern);
    // Three different codes out of 1 to 3 mean that day, month and year each occur once. "mm/yyyy"
    // fills only two slots and is refused.
    if (p.slots < 3 || p.order[0] == p.order[1] || p.order[1] == p.order[2] || p.order[0] == p.order[2])
        return errnum::kDatePattern;
    // An empty piece before the first or second '-' or '/' is the field of that place missing.
    const char *piece = text;
    // With the order month, day, year, "/31/1999" gives the month error and "12//1999" the day
    // error. Text without '-' or '/' leaves the loop at once.
    for (int place = 0; place < 2; ++place) {
        const char *cut = std::strpbrk(piece, "-/");
        if (cut == nullptr)
            break;
        if (blankOnly(piece, cut))
            return fieldError(p.order[place]);
        piece = cut + 1;
    }
    // The variable's presence is what counts, not its value.
    const bool keep = idx_ggetenv("KWZ_RDEFMTDATE", -1) != nullptr;
    if (p.eraKind == 0 && CheckRirEnv()->settings->gregorian == 1) {
        int32_t scanned = 0;
        const int rc = scanDateFast(p.order, text, ScanMode::kLenient, &scanned);
        // kDatePattern from the fast scanner means the text is not in its shape, so the full
        // scanner gets a try. Any other code, such as a day out of range, is final.
        if (rc != errnum::kDatePattern) {
            if (rc == 0)
                *date = scanned;
            return rc;
        }
    }
    // Starts from the caller's value, because with keep set the full scanner succeeds on blank
    // text without writing, and the assignment below then puts the same value back.
    int32_t scanned = *date;
    const int rc = scanDateFull(p.order, p.eraKind, text, ScanMode::kLenient, &scanned, nullptr, keep);
    if (rc == 0)
        *date = scanned;
    return rc;
}

// Stores the null date before looking at the text or the environment, so an early failure leaves
// null and not an old value. Blank text succeeds with the null date on each route.
int strdate(const char *text, int32_t *date)
{
    if (date == nullptr)
        return errnum::kDateField;
    *date = TSN_DATE_NULL;
    if (text == nullptr)
        return errnum::kDateField;
    if (int rc = localeReady(); rc != 0)
        return rc;
    char *format = nullptr;
    int order[3] = {0, 0, 0};
    // rir_fmtstr sets the era only when a DBDATE order is known, so a value still negative
    // afterwards means that only the format can guide the parse.
    int era = -1;
    if (int rc = rir_fmtstr(&format, order, &era); rc != 0)
        return rc;
    if (era < 0)
        return dcvfmtasc(date, format, text);
    if (era == 0 && CheckRirEnv()->settings->gregorian == 1) {
        const int rc = scanDateFast(order, text, ScanMode::kStrict, date);
        if (rc != errnum::kDatePattern)
            return rc;
    }
    const int rc = scanDateFull(order, era, text, ScanMode::kStrict, date, nullptr, false);
    if (rc != 0)
        *date = TSN_DATE_NULL;
    return rc;
}

} // namespace

int dt::dateText(int32_t jdate, const char *format, char *str, int size, bool byShape)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (format == nullptr || str == nullptr)
        return errnum::kDateField;
    // When formatDateByShape returns true it has dealt with the date, and its rc is the answer
    // even if that is an error. Otherwise the locale library formats the record.
    if (int rc = 0; byShape && formatDateByShape(jdate, format, str, size, rc))
        return rc;
    gl_broken_time tm;
    if (int rc = recordOfDate(jdate, tm); rc != 0)
        return rc;
    *_gl_ext_errno(locale()) = 0;
    // A result of zero or less is a failure. The error number was cleared just before, so the
    // number read next belongs to this call and not to an earlier one.
    if (gl_mbsftime(locale(), str, size, format, &tm) > 0)
        return 0;
    return date_locale_error(*_gl_ext_errno(locale()));
}

extern "C" {

// Several locale numbers share one date error, so the mapping cannot be reversed exactly. Unlisted
// numbers, 0 among them, become kDateField.
int date_locale_error(int error)
{
    switch (error) {
    case 22: case 15: return errnum::kFormatDirectiveHere;
    case 14: return errnum::kFormatOutput;
    case 3: return errnum::kNoScratch;
    case 12: return errnum::kLocaleNotInitialised;
    case 23: case 43: return errnum::kEraField;
    case 24: case 25: case 26: case 28: case 29: case 32: return errnum::kTimeRange;
    case 27: case 37: return errnum::kDay;
    case 30: case 40: return errnum::kMonth;
    case 31: case 41: return errnum::kYear;
    case 42: return errnum::kFormatValueRange;
    default: return errnum::kDateField;
    }
}

// Hands out the settings' own format string, not a copy, so the caller must not free it. When the
// DBDATE order is unknown, order and era_kind keep what the caller put there and the result is
// still 0.
int rir_fmtstr(char **format, int order[3], int *era_kind)
{
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    if (s.date_format_set == 0 || s.date_format == nullptr)
        return errnum::kDatePattern;
    *format = s.date_format;
    if (s.date_order_known == 1) {
        std::memcpy(order, s.date_order, sizeof s.date_order);
        *era_kind = s.date_era;
    }
    return 0;
}

int dtofmtasc(int32_t jdate, const char *format, char *str, int size)
{
    return dateText(jdate, format, str, size, true);
}

int dcvfmtasc(int32_t *jdate, const char *format, const char *str)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (jdate == nullptr || format == nullptr || str == nullptr)
        return errnum::kDateField;
    // Blank text is a valid way to write the null date and returns 0 without calling the parser.
    while (*str == ' ')
        ++str;
    if (*str == '\0') {
        *jdate = TSN_DATE_NULL;
        return 0;
    }
    // The zeroed record with day 1 stands for January 1, 1900 once month and year are shifted back
    // below; a day of 0 would be no valid date.
    gl_broken_time tm{};
    tm.mday = 1;
    *_gl_ext_errno(locale()) = 0;
    if (gl_mbsptime(locale(), str, format, &tm, *getdbcentury()) == nullptr)
        return date_locale_error(*_gl_ext_errno(locale()));
    int16_t mdy[3] = {static_cast<int16_t>(tm.month + 1), static_cast<int16_t>(tm.mday),
                      static_cast<int16_t>(tm.year + 1900)};
    *jdate = TSN_DATE_NULL;
    return rmdyjul(mdy, jdate);
}

// The null date succeeds with an empty string. The caller passes no size, so str must have room
// for what the environment's format produces; the formatter is given kTextSize as its limit.
int rdatestr(int32_t jdate, char *str)
{
    if (str == nullptr)
        return errnum::kDateField;
    str[0] = '\0';
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (jdate == TSN_DATE_NULL)
        return 0;
    char *format = nullptr;
    int order[3];
    int era = 0;
    if (int rc = rir_fmtstr(&format, order, &era); rc != 0)
        return rc;
    return dtofmtasc(jdate, format, str, kTextSize);
}

int rstrdate(const char *str, int32_t *jdate)
{
    return strdate(str, jdate);
}

int tsn_strdate(const char *str, int32_t *jdate, int rule)
{
    return underCenturyRule(rule, [&] { return strdate(str, jdate); });
}

int rfmtdate(int32_t jdate, const char *pattern, char *str)
{
    if (int rc = localeReady(); rc != 0)
        return rc;
    if (str == nullptr)
        return errnum::kDateField;
    if (pattern == nullptr)
        return errnum::kDatePattern;
    // A blank pattern succeeds and leaves str as it was.
    if (blankOnly(pattern, pattern + std::strlen(pattern)))
        return 0;
    // Only the format is used here, so a pattern with a single field such as "yyyy" can be written
    // although defmt would refuse it.
    const Pattern p = convertPattern(pattern);
    return dtofmtasc(jdate, p.format.c_str(), str, kTextSize);
}

int rdefmtdate(int32_t *jdate, const char *pattern, const char *str)
{
    return defmt(jdate, pattern, str);
}

int tsn_defmtdate(int32_t *jdate, const char *pattern, const char *str, int rule)
{
    return underCenturyRule(rule, [&] { return defmt(jdate, pattern, str); });
}

// Answers 0 or -1, with the reason in the locale library's error number. A null format means the
// environment's date format, read through rstrdate.
int tsn_gl_convert_date(int32_t *jdate, const char *str, const char *format)
{
    if (chkglsinit() != 0)
        return -1;
    if (jdate == nullptr || str == nullptr)
        return fail_with_locale_error(9);
    int rc = 0;
    if (format != nullptr) {
        gl_broken_time tm{};
        tm.mday = 1;
        // The parser's own error number is left in place here, unlike the date errors translated
        // further down.
        if (gl_mbsptime(locale(), str, format, &tm, *getdbcentury()) == nullptr)
            return -1;
        int16_t mdy[3] = {static_cast<int16_t>(tm.month + 1), static_cast<int16_t>(tm.mday),
                          static_cast<int16_t>(tm.year + 1900)};
        rc = rmdyjul(mdy, jdate);
    } else {
        rc = rstrdate(str, jdate);
    }
    if (rc == 0)
        return 0;
    // Date errors go back to locale numbers that date_locale_error maps to the same field: 37 for
    // the day, 40 for the month, 41 for the year. Scratch and truncation errors keep their own
    // numbers only on the environment route; the rest become 9.
    int error = 9;
    switch (rc) {
    case errnum::kDay: error = 37; break;
    case errnum::kMonth: error = 40; break;
    case errnum::kYear: error = 41; break;
    case errnum::kNoScratch: error = format == nullptr ? 3 : 9; break;
    case errnum::kTruncatedValue: error = format == nullptr ? 14 : 9; break;
    default: break;
    }
    *_gl_ext_errno(locale()) = error;
    return -1;
}

int tsn_gl_format_date(char *str, int size, int32_t *jdate, const char *format)
{
    if (chkglsinit() != 0)
        return -1;
    if (str == nullptr || jdate == nullptr)
        return fail_with_locale_error(9);
    // Without a caller's format the environment's is borrowed; having none is reported as number
    // 22, the one date_locale_error takes for a bad directive.
    if (format == nullptr) {
        char *own = nullptr;
        int order[3];
        int era = 0;
        if (rir_fmtstr(&own, order, &era) != 0) {
            *_gl_ext_errno(locale()) = 22;
            return -1;
        }
        format = own;
    }
    gl_broken_time tm;
    if (recordOfDate(*jdate, tm) != 0)
        return fail_with_locale_error(9);
    return gl_mbsftime(locale(), str, size, format, &tm) < 1 ? -1 : 0;
}

// Writes the date as text and scans it back, so mdy holds the fields as the environment writes
// them. If the text is 12/31/99, the year returned is 99 and not 1999. For a null date the text is
// empty and, with a DBDATE order, the scanner returns 0 without touching mdy.
int rgetglsdate(int32_t jdate, int16_t mdy[3])
{
    if (mdy == nullptr)
        return errnum::kDateField;
    char text[kTextSize];
    if (int rc = rdatestr(jdate, text); rc != 0)
        return rc;
    char *format = nullptr;
    int order[3] = {0, 0, 0};
    int era = -1;
    if (int rc = rir_fmtstr(&format, order, &era); rc != 0)
        return rc;
    if (era < 0) {
        // Without a DBDATE order the text holds the date as the locale's format writes it.
        return rjulmdy(jdate, mdy);
    }
    int32_t unused = 0;
    return scanDateFull(order, era, text, ScanMode::kStrict, &unused, mdy, false);
}

// Finds a month name anywhere in the text, in any case. Months are tried in calendar order, so
// with "Mar" and "Jan" both present January wins wherever it stands. *month is set only on
// success.
int _ggtmonth(const char *text, int *month)
{
    // A successful load frees the text that _monarray pointed into before, so name pointers must
    // not be kept across this call.
    if (_initmdarray() != 0)
        return -1;
    for (int m = 0; m < 12; ++m) {
        const char *name = _monarray[m];
        // An empty name has length 0 and would match at the first character.
        if (name == nullptr || *name == '\0')
            continue;
        const size_t len = std::strlen(name);
        for (const char *p = text; *p != '\0'; ++p) {
            if (strncasecmp(p, name, len) == 0) {
                *month = m + 1;
                return 0;
            }
        }
    }
    return -1;
}

// The width that the environment's date format can take, as gl_mbsfmtexpand reports it. Failures
// come back as 0, not as an error code.
int _datdigits(void)
{
    if (chkglsinit() != 0)
        return 0;
    char *format = nullptr;
    int order[3];
    int era = 0;
    if (rir_fmtstr(&format, order, &era) != 0)
        return 0;
    const int width = gl_mbsfmtexpand(locale(), 1, format);
    return width > 0 ? width : 0;
}

} // extern "C"
