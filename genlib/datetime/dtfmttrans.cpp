// dtfmttrans.cpp: DATETIME formats. The format in force (the caller's, DBTIME, GL_DATETIME, the locale's,
// the built-in one), its translation from the DBTIME notation into the locale library's, the units a
// format covers, the part of a format that covers one qualifier, and the widest text a format makes.

#include <cstdlib>
#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/gllocale.h"

namespace dt {

namespace {

// Both built-in formats are already in the locale library's notation, because sourceFormat hands
// them out with translate off and translateFormat never sees them.
constexpr char kDefaultDatetime[] = "%iY-%m-%d %H:%M:%S";
constexpr char kDefaultInterval[] = "%Y-%m-%d %H:%M:%S";
constexpr int kItemDateTime = 0;
// An item whose text is tested, not used: when it is non-empty, expandComposites takes the era
// items for %Ec, %Ex and %EX.
constexpr int kItemEraJoined = 66;
constexpr int kMaxNesting = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A variable set to nothing counts as unset, so the search in sourceFormat goes on to the next
// source.
const char *envValue(const char *name)
{
    const char *v = idx_ggetenv(name, -1);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// Appends the character at p (a whole multibyte character) and returns the position after it.
const char *copyChar(const char *p, std::string &out)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    const char *next = p + 1;
    // Bytes below 0x80 and single-byte locales go one byte at a time. Elsewhere the whole
    // character is copied, so that the caller's scan resumes on a character boundary.
    if (loc != nullptr && !loc->single_byte && static_cast<unsigned char>(*p) >= 0x80) {
        const char *n = gl_full_mbsnext(loc, p);
        // A null result or one that does not advance falls back to a single byte; without that the
        // callers' loops could stand still.
        if (n != nullptr && n > p)
            next = n;
    }
    out.append(p, static_cast<size_t>(next - p));
    return next;
}

// A DATETIME value has no time zone, so the locale's own format is taken without its zone directives (%Z,
// %z) and the blank before each: the locale library could fill them from no value, and refuses them.
const char *withoutZone(const char *format)
{
    if (std::strstr(format, "%Z") == nullptr && std::strstr(format, "%z") == nullptr)
        return format;
    // The returned pointer leads into this buffer, so it holds until the next call on the same
    // thread that has a zone to strip.
    thread_local std::string kept;
    kept.clear();
    for (const char *p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && (p[1] == 'Z' || p[1] == 'z')) {
            // "%H:%M:%S %Z" thus becomes "%H:%M:%S", with no blank left at the end.
            if (!kept.empty() && kept.back() == ' ')
                kept.pop_back();
            ++p;
            continue;
        }
        kept += *p;
        // A percent sign and its letter are copied as a pair. In "%%Z" the second percent sign is
        // therefore not taken for the start of a zone directive, and the Z stays as text.
        if (p[0] == '%' && p[1] != '\0')
            kept += *++p;
    }
    return kept.c_str();
}

} // namespace

// Splits one directive, with p just after its percent sign, into flag, width, precision, modifier
// and letter, and returns the position behind it. From "-5.2Ey" come the flag, width "5",
// precision "2", modifier E and letter y. Nothing is judged here; the callers decide what they
// accept.
const char *scanDirective(const char *p, Directive &d)
{
    d = Directive{};
    if (*p == '-') {
        d.flag = true;
        ++p;
    }
    const char *w = p;
    while (isDigit(*p))
        ++p;
    d.width.assign(w, static_cast<size_t>(p - w));
    if (*p == '.') {
        const char *q = ++p;
        while (isDigit(*p))
            ++p;
        d.precision.assign(q, static_cast<size_t>(p - q));
        d.hasPrecision = true;
    }
    if (*p == 'E' || *p == 'O' || *p == 'i') {
        // E, O and i are modifiers just where a letter or the end of the text follows; before
        // anything else the character is itself the directive's letter.
        if (isLetter(p[1]) || p[1] == '\0') {
            d.modifier = *p;
            ++p;
        }
    }
    d.letter = *p;
    // At the end of the text the position stays on the terminator, so the callers' loops stop
    // there instead of running past it. The letter is then '\0'.
    return *p != '\0' ? p + 1 : p;
}

// Rewrites source into out piece by piece: text is copied, each directive is scanned and written
// again with explicit widths, and the era style found at the end of source changes how the years
// are written. On an error out holds the part translated so far, so the return code has to be
// tested before out is used.
int translateFormat(const char *source, std::string &out, bool parse, bool iPrefix)
{
    out.clear();
    size_t len = std::strlen(source);
    EraStyleDt style = EraStyleDt::kNone;
    if (len >= 2) {
        // Setting bit 0x20 folds the letter to lower case, so C1 and c1, J1 and j1, J2 and j2 are
        // the same suffix. The suffix is cut off and does not appear in the result.
        const char kind = static_cast<char>(source[len - 2] | 0x20);
        const char digit = source[len - 1];
        if ((kind == 'c' && digit == '1') || (kind == 'j' && (digit == '1' || digit == '2'))) {
            style = kind == 'j' && digit == '2' ? EraStyleDt::kEraName : EraStyleDt::kAlternative;
            len -= 2;
        }
    }
    const std::string text(source, len);
    const char *p = text.c_str();
    while (*p != '\0') {
        if (*p != '%') {
            p = copyChar(p, out);
            continue;
        }
        ++p;
        if (*p == '\0')
            return errnum::kFormatDirectiveHere;
        Directive d;
        const char *next = scanDirective(p, d);
        const bool decorated = d.flag || !d.width.empty() || d.hasPrecision;
        // A flag, width or precision needs a letter to apply to: "%5%" and a closing "%-" are
        // refused, while a plain "%%" passes.
        if (decorated && !isLetter(d.letter))
            return errnum::kFormatBadDirective;
        const char letter = d.letter;
        // The locale library's %iF writes the decimal point itself (and reads it), so a point written
        // before the fraction in the DBTIME notation is dropped rather than doubled.
        if (letter == 'F' && d.modifier == 0 && iPrefix && !out.empty() && out.back() == '.')
            out.pop_back();
        out += '%';
        if (d.flag)
            out += '-';
        std::string width = d.width;
        // A format for reading is written without a precision, so a precision given without a
        // width takes the width's place: "%.3S" becomes "%3S".
        if (parse && width.empty() && d.hasPrecision)
            width = d.precision;
        const bool givenWidth = !width.empty();
        // Padding is made explicit where the caller gave neither width nor modifier: "%d" becomes
        // "%02d" and "%Y" becomes "%04Y". Years under an era style are left out, since they get
        // their widths below. The test for '\0' comes first because strchr would find the
        // terminator.
        if (!givenWidth && d.modifier == 0 && letter != '\0' && std::strchr("HIMRSTdmy", letter) != nullptr &&
            !(letter == 'y' && style != EraStyleDt::kNone))
            width = "02";
        else if (!givenWidth && d.modifier == 0 && letter == 'Y' && style == EraStyleDt::kNone)
            width = "04";
        out += width;
        if (!parse && d.hasPrecision)
            out.append(".").append(d.precision);
        if (d.modifier != 0)
            out += d.modifier;
        // A year under an era style turns into two directives, the era and the year within it.
        // With the suffix J2, "%Y" becomes "%EC%04.4Ey" for writing and "%EC%Ey" for reading; with
        // C1 or J1 the first part is "%Eg".
        if (d.modifier == 0 && (letter == 'Y' || letter == 'y') && style != EraStyleDt::kNone) {
            out += style == EraStyleDt::kEraName ? "EC" : "Eg";
            if (parse)
                out += "%Ey";
            else
                out += letter == 'Y' ? "%04.4Ey" : "%02.2Ey";
        } else if (d.modifier == 0 && letter == 'F') {
            if (iPrefix)
                out += 'i';
            out += 'F';
            // A fraction without a number of digits gets 2, the same default as in formatUnits:
            // "%F" becomes "%iF2" with the prefix. In "%F3" the 3 is not part of the scanned
            // directive; the next round copies it as text, which gives "%iF3".
            if (!givenWidth && !isDigit(*next))
                out += '2';
        } else if (letter != '\0') {
            out += letter;
        }
        p = next;
    }
    return 0;
}

// Finds the largest and smallest unit that the directives of format touch, as TU_ codes, by
// widening one range over all of them. A format without any unit leaves end at -1, which callers
// must test before they use start.
int formatUnits(const char *format, int &start, int &end)
{
    // The range begins empty, start above the last code and end below the first, so the first
    // directive sets both.
    start = TU_F5 + 1;
    end = -1;
    auto widen = [&](int s, int e) {
        if (s < start)
            start = s;
        if (e > end)
            end = e;
    };
    auto widenCode = [&](int s, int e) { widen(s, e); };
    for (const char *p = format; *p != '\0';) {
        if (*p++ != '%')
            continue;
        if (*p == '\0')
            break;
        Directive d;
        // The scan steps over the letter as well, so "%%d" is read as a percent sign and plain
        // text and adds no day.
        p = scanDirective(p, d);
        const char l = d.letter;
        const char m = d.modifier;
        if (l == 'F' && (m == 0 || m == 'i')) {
            int n = 2;
            // The digits of a fraction are looked for after the letter first, then in a one-digit
            // width, then in a one-digit precision, and are 2 otherwise. "%iF3" and "%3iF" both
            // give TU_SECOND + 3. A digit after the letter outside 1 to 5 is an error, whereas an
            // unsuitable width or precision is passed over.
            if (isDigit(*p)) {
                n = *p - '0';
                if (n < 1 || n > 5)
                    return errnum::kFormatBadDirective;
                ++p;
            } else if (d.width.size() == 1 && d.width[0] >= '1' && d.width[0] <= '5') {
                n = d.width[0] - '0';
            } else if (d.precision.size() == 1 && d.precision[0] >= '1' && d.precision[0] <= '5') {
                n = d.precision[0] - '0';
            }
            widenCode(TU_SECOND + n, TU_SECOND + n);
            continue;
        }
        if (m == 'E') {
            if (l == 'Y' || l == 'y')
                widen(TU_YEAR, TU_YEAR);
            else if (l == 'c' || l == 'C' || l == 'g' || l == 'x' || l == 'X')
                widen(TU_YEAR, TU_F2);
            continue;
        }
        if (m == 'O') {
            switch (l) {
            case 'Y': case 'y': widen(TU_YEAR, TU_YEAR); break;
            case 'm': widen(TU_MONTH, TU_MONTH); break;
            case 'd': case 'e': widen(TU_DAY, TU_DAY); break;
            case 'H': case 'I': widen(TU_HOUR, TU_HOUR); break;
            case 'M': widen(TU_MINUTE, TU_MINUTE); break;
            case 'S': widen(TU_SECOND, TU_SECOND); break;
            case 'w': widen(TU_YEAR, TU_DAY); break;
            default: break;
            }
            continue;
        }
        if (m == 'i') {
            if (l == 'Y' || l == 'y')
                widen(TU_YEAR, TU_YEAR);
            continue;
        }
        switch (l) {
        case 'Y': case 'y': case 'C': case 'n': case 't': widen(TU_YEAR, TU_YEAR); break;
        case 'm': case 'b': case 'B': case 'h': widen(TU_MONTH, TU_MONTH); break;
        case 'd': case 'e': widen(TU_DAY, TU_DAY); break;
        case 'H': case 'I': case 'p': widen(TU_HOUR, TU_HOUR); break;
        case 'M': widen(TU_MINUTE, TU_MINUTE); break;
        case 'S': widen(TU_SECOND, TU_SECOND); break;
        // A weekday or a full date depends on year, month and day together, so one such directive
        // claims all three.
        case 'a': case 'A': case 'u': case 'D': widen(TU_YEAR, TU_DAY); break;
        case 'R': widen(TU_HOUR, TU_MINUTE); break;
        case 'T': widen(TU_HOUR, TU_SECOND); break;
        case 'c': case 'x': case 'X': case 'j': case 'r': case 'w': widen(TU_YEAR, TU_F2); break;
        default: break;
        }
    }
    return 0;
}

// Gives the qualifier that covers the format, 0 when it names no unit, or the error of
// formatUnits. The last format and its result are kept per thread; an error returns before they
// are stored, so a faulty format is scanned again each time.
int qualOfFormat(const char *format)
{
    thread_local std::string lastFormat;
    thread_local int lastQual = -1;
    if (lastQual >= 0 && lastFormat == format)
        return lastQual;
    int start = 0, end = 0;
    if (int rc = formatUnits(format, start, end); rc != 0)
        return rc;
    // Two digits for each unit, one for each fraction digit, and two more for a four-digit year.
    // YEAR TO SECOND spans 10 codes, hence 10 + 2 + 2 = 14 digits; HOUR TO MINUTE spans 2, hence 2
    // + 2 = 4. Without any unit the sum means nothing and is not used.
    const int digits = end - start + 2 + (start == TU_YEAR ? 2 : 0);
    lastFormat = format;
    lastQual = end < 0 ? 0 : TU_ENCODE(digits, start, end);
    return lastQual;
}

// Picks the format by precedence and sets translate to tell whether the text still needs
// translateFormat. A given format wins even when it is empty. The result is borrowed: it may be
// the caller's own text or the thread's buffer in withoutZone.
const char *sourceFormat(const char *given, bool interval, bool &translate)
{
    translate = true;
    if (given != nullptr)
        return given;
    if (const char *v = envValue("DBTIME"))
        return v;
    // Intervals stop here, so neither GL_DATETIME nor the locale's format has a say in them.
    if (interval) {
        translate = false;
        return kDefaultInterval;
    }
    if (const char *v = envValue("GL_DATETIME"))
        return v;
    translate = false;
    const char *locale = gl_nl_langinfo(CheckRirEnv()->locale, kItemDateTime);
    return locale != nullptr && *locale != '\0' ? withoutZone(locale) : kDefaultDatetime;
}

namespace {

// The last translation of this thread: formats are few and repeat, and translating one costs more than
// the value it formats.
struct LastTranslation {
    bool valid = false;
    const gl_locale_obj *locale = nullptr;
    bool parse = false;
    bool iPrefix = false;
    std::string source;
    // The outcome is kept with the text, so a faulty format that is asked for again returns the
    // same error without a new translation.
    int rc = 0;
    std::string out;
    bool qualKnown = false;
    int qual = 0; // qualOfFormat of out, once asked
};

thread_local LastTranslation lastTranslation;

// The translation of source as asked, this thread's last one when it is the same.
LastTranslation &translationOf(const char *source, bool parse, bool iPrefix)
{
    LastTranslation &last = lastTranslation;
    const gl_locale_obj *locale = CheckRirEnv()->locale;
    // Locale, direction and prefix belong to the key along with the source, because each of them
    // can change the translation of the same text.
    if (!(last.valid && last.locale == locale && last.parse == parse && last.iPrefix == iPrefix &&
          last.source == source)) {
        last.out.clear();
        last.rc = translateFormat(source, last.out, parse, iPrefix);
        last.valid = true;
        last.locale = locale;
        last.parse = parse;
        last.iPrefix = iPrefix;
        // The source is kept as a copy and compared by content, so a caller may reuse its buffer
        // for another format.
        last.source = source;
        // The stored qualifier belonged to the previous text and must be worked out anew.
        last.qualKnown = false;
    }
    return last;
}

} // namespace

// Lends the format without copying it. A translated one lies in this thread's single cache entry
// and holds until another format, direction, prefix or locale is translated on the thread; callers
// that need it longer use the std::string form below.
int formatInForce(const char *given, const char *&out, bool parse, bool iPrefix)
{
    bool translate = true;
    const char *source = sourceFormat(given, false, translate);
    if (!translate) {
        out = source;
        return 0;
    }
    const LastTranslation &last = translationOf(source, parse, iPrefix);
    out = last.out.c_str();
    return last.rc;
}

// Two errors come back by separate ways: a failed translation as the return value, a format whose
// units cannot be determined as the value of qual. The return value must be tested first, since
// after a failed translation qual may still be that of an earlier format.
int formatAndQualInForce(const char *given, const char *&out, int &qual, bool parse, bool iPrefix)
{
    bool translate = true;
    const char *source = sourceFormat(given, false, translate);
    if (!translate) {
        out = source;
        // An untranslated format bypasses the translation cache; here the cache inside
        // qualOfFormat saves the repeated scan.
        qual = qualOfFormat(source);
        return 0;
    }
    LastTranslation &last = translationOf(source, parse, iPrefix);
    out = last.out.c_str();
    if (last.rc == 0 && !last.qualKnown) {
        last.qual = qualOfFormat(out);
        last.qualKnown = true;
    }
    qual = last.qual;
    return last.rc;
}

int formatInForce(const char *given, std::string &out, bool parse, bool iPrefix)
{
    const char *text = nullptr;
    const int rc = formatInForce(given, text, parse, iPrefix);
    out = text;
    return rc;
}

namespace {

// The locale's format of an item, or "".
std::string localeItem(int item)
{
    const char *f = gl_nl_langinfo(CheckRirEnv()->locale, item);
    return f != nullptr ? f : "";
}

// The expansion of composite directives (%D, %T, %R, %c, %x, %X, %r and their era forms) into their parts,
// nested formats of the locale included as far as kMaxNesting levels.
void expandComposites(const char *format, std::string &out, int depth)
{
    const bool eras = [] {
        const char *e = gl_nl_langinfo(CheckRirEnv()->locale, kItemEraJoined);
        return e != nullptr && *e != '\0';
    }();
    for (const char *p = format; *p != '\0';) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char *start = p++;
        if (*p == '\0') {
            out += '%';
            break;
        }
        Directive d;
        const char *next = scanDirective(p, d);
        // Flag, width and precision are handed on to each part of %D, %T and %R, so "%-D" becomes
        // "%-m/%-d/%-y". Formats taken from the locale do not receive them.
        const std::string decoration =
            std::string(d.flag ? "-" : "") + d.width + (d.hasPrecision ? "." + d.precision : std::string());
        const char *parts = nullptr;
        int item = -1;
        if (d.modifier == 0) {
            switch (d.letter) {
            case 'D': parts = "mdy"; break;
            case 'T': parts = "HMS"; break;
            case 'R': parts = "HM"; break;
            case 'c': item = 0; break;
            case 'x': item = 61; break;
            case 'X': item = 62; break;
            case 'r': item = 63; break;
            default: break;
            }
        } else if (d.modifier == 'E') {
            switch (d.letter) {
            case 'c': item = eras ? 68 : 0; break;
            case 'x': item = eras ? 67 : 61; break;
            case 'X': item = eras ? 69 : 62; break;
            default: break;
            }
        }
        if (parts != nullptr) {
            const char separator = d.letter == 'D' ? '/' : ':';
            for (const char *q = parts; *q != '\0'; ++q) {
                if (q != parts)
                    out += separator;
                out.append("%").append(decoration).append(1, *q);
            }
        } else if (item >= 0 && depth < kMaxNesting) {
            // The temporary string lives until the call returns, so the pointer into it stays good
            // for the whole nested expansion.
            expandComposites(localeItem(item).c_str(), out, depth + 1);
        } else {
            out.append(start, static_cast<size_t>(next - start));
        }
        p = next;
    }
}

int unitCount(int start, int end)
{
    const int s = unitOf(start), e = unitOf(end);
    return e - s + 1;
}

} // namespace

// Cuts a format down to the units of qual. After composites are expanded, directives outside the
// qualifier are dropped and each kept one brings at most the one character behind it as separator;
// other text is lost. HOUR TO MINUTE of "%Y-%m-%d %H:%M:%S" gives "%H:%M". The result is allocated
// with strdup and is the caller's to free, or null when memory runs out.
char *formatForQual(int qual, const char *format)
{
    std::string expanded;
    expandComposites(format, expanded, 0);
    const int start = TU_START(qual), end = TU_END(qual);
    const int units = unitCount(start, end);
    const bool reachesDay = end >= TU_DAY;
    std::string out;
    int counted = 0;
    for (const char *p = expanded.c_str(); *p != '\0';) {
        if (*p != '%') {
            ++p;
            continue;
        }
        const char *startOfDirective = p++;
        if (*p == '\0')
            break;
        Directive d;
        const char *next = scanDirective(p, d);
        const char l = d.letter;
        int unit = -1;      // the directive's unit code, -1 none
        bool keep = false;
        bool counts = true; // counts toward the qualifier's units
        bool always = false;
        // These stand for characters, not units, so they are kept under any qualifier and are not
        // counted.
        if (l == '%' || l == 'n' || l == 't') {
            always = true;
        } else if (l == 'F') {
            if (end > TU_SECOND) {
                // The fraction gets the smaller of the format's digits, 3 if none are given, and
                // the qualifier's. For a qualifier ending at TU_SECOND + 3, "%F5" becomes "%F3"
                // and "%F2" stays.
                int digit = isDigit(*next) ? *next - '0' : 3;
                if (isDigit(*next))
                    ++next;
                const int n = end - TU_SECOND;
                out += '%';
                if (d.flag)
                    out += '-';
                out += d.width;
                if (d.hasPrecision)
                    out.append(".").append(d.precision);
                if (d.modifier == 'i')
                    out += 'i';
                out += 'F';
                out += static_cast<char>('0' + (n < digit ? n : digit));
            } else if (isDigit(*next)) {
                ++next;
            }
            p = next;
            continue;
        } else if (l == 'Y' || l == 'y' || l == 'C') {
            unit = TU_YEAR;
            keep = start == TU_YEAR;
        } else if (l == 'A' || l == 'a' || l == 'j' || l == 'u' || l == 'w') {
            // Weekday and day of the year make sense just for a complete date, so the qualifier
            // must begin at YEAR and reach DAY. They add no unit of their own to the count.
            keep = start == TU_YEAR && reachesDay;
            counts = false;
            unit = TU_DAY;
        } else {
            switch (l) {
            case 'B': case 'b': case 'h': case 'm': unit = TU_MONTH; break;
            case 'd': case 'e': unit = TU_DAY; break;
            case 'H': case 'I': case 'p': unit = TU_HOUR; break;
            case 'M': unit = TU_MINUTE; break;
            case 'S': unit = TU_SECOND; break;
            default: break;
            }
            // A letter without a unit leaves unit at -1 and is dropped, which includes a composite
            // left over from the nesting limit.
            keep = unit >= 0 && unit >= start && unit <= end;
            counts = keep;
        }
        if (always) {
            out.append(startOfDirective, static_cast<size_t>(next - startOfDirective));
            p = next;
            continue;
        }
        if (counts && unit >= 0)
            ++counted;
        if (keep) {
            out.append(startOfDirective, static_cast<size_t>(next - startOfDirective));
            const bool goesOn = end > unit;
            // The separator is kept if smaller units are still due or not all units have been
            // counted. The count serves formats that begin with the small units: in "%d/%m/%Y" for
            // YEAR TO DAY, %d is already the last unit, but 1 of 3 is counted, so the slash stays.
            if (*next != '\0' && *next != '%' && (goesOn || counted < units))
                next = copyChar(next, out);
        }
        p = next;
    }
    return strdup(out.c_str());
}

} // namespace dt

using namespace dt;

namespace {

int copyOut(const std::string &text, char **out)
{
    *out = strdup(text.c_str());
    return *out != nullptr ? 0 : errnum::kNoScratch;
}

} // namespace

extern "C" {

// Sets *out to null before anything can fail, so after an error there is nothing to free. On
// success the caller owns the copy.
int dbtime_to_gl_date(const char *source, char **out, int parse, int iprefix)
{
    if (out == nullptr)
        return errnum::kFormatOutput;
    *out = nullptr;
    if (source == nullptr)
        return errnum::kFormatDirectiveHere;
    std::string translated;
    if (int rc = translateFormat(source, translated, parse != 0, iprefix != 0); rc != 0)
        return rc;
    return copyOut(translated, out);
}

// Resolves which format applies, then returns it in the locale library's notation. A format that
// sourceFormat marks as finished is copied unchanged; the others go through dbtime_to_gl_date. The
// caller frees *out.
int validateglsfmt(const char *format, int interval, char **out, int parse, int iprefix)
{
    if (out == nullptr)
        return errnum::kFormatOutput;
    *out = nullptr;
    if (int rc = localeReady(); rc != 0)
        return rc;
    bool translate = true;
    const char *source = sourceFormat(format, interval != 0, translate);
    if (!translate)
        return copyOut(source, out);
    return dbtime_to_gl_date(source, out, parse, iprefix);
}

// Does not translate: the format is scanned as given. Null gives 0, the same answer as a format
// without units.
int getfmtqual(const char *format)
{
    return format != nullptr ? qualOfFormat(format) : 0;
}

// Hands out an allocated copy of the format in force for writing, which the caller frees. *format
// is null after any failure.
int getdatetimefmt(char **format)
{
    *format = nullptr;
    if (int rc = chkglsinit(); rc != 0)
        return get_glserror() != 0 ? get_glserror() : errnum::kLocaleNotInitialised;
    std::string out;
    if (int rc = formatInForce(nullptr, out, false, true); rc != 0)
        return rc;
    *format = strdup(out.c_str());
    return *format != nullptr ? 0 : errnum::kNoScratch;
}

char *qualtofmt(int qual, const char *format)
{
    char *inForce = nullptr;
    if (format == nullptr) {
        if (getdatetimefmt(&inForce) != 0 || inForce == nullptr)
            return nullptr;
        format = inForce;
    }
    char *result = formatForQual(qual, format);
    // Frees the format fetched above; when the caller supplied one, inForce is still null and free
    // does nothing. The result is a separate allocation, so it is not affected.
    std::free(inForce);
    return result;
}

// Measures the format in force in its reading form. Every failure comes back as 0, so callers
// cannot tell it from a width of 0.
int _dtimedigits(void)
{
    if (chkglsinit() != 0)
        return 0;
    std::string format;
    if (formatInForce(nullptr, format, true, true) != 0)
        return 0;
    const int width = gl_mbsfmtexpand(CheckRirEnv()->locale, 1, format.c_str());
    return width > 0 ? width : 0;
}

// With pm set, 13 becomes 1 and 23 becomes 11, while 12 stays 12. Without pm the hour is returned
// as it was read, and text that does not start with a number gives 0.
int frommilitary(const char *text, int pm)
{
    const int hour = std::atoi(text);
    return pm != 0 && hour > 12 ? hour - 12 : hour;
}

int get_usedtenv(void)
{
    gentcb *tcb = CheckGenInit();
    if (tcb == nullptr)
        return 0;
    if ((tcb->flags & GEN_USEDTENV_READ) == 0) {
        // The mark is set before the variable is looked up, so an unset one is not searched for
        // again. Later changes to the environment have no effect on this control block. Nothing
        // but exactly "1" switches the option on.
        tcb->flags |= GEN_USEDTENV_READ;
        const char *v = idx_ggetenv("USE_DTENV", -1);
        if (v != nullptr && std::strcmp(v, "1") == 0)
            tcb->flags |= GEN_USEDTENV_ON;
    }
    return (tcb->flags & GEN_USEDTENV_ON) != 0;
}

// Returns the format in force cut down to qual, built on first request and then kept in the
// environment's table. The table owns the string, so callers must not free it, and a later change
// of DBTIME or GL_DATETIME does not alter an entry already filled.
const char *dt_format_of_qual(int qual)
{
    if (chkglsinit() != 0)
        return nullptr;
    RirEnv *env = CheckRirEnv();
    const int start = TU_START(qual), end = TU_END(qual);
    if (start > TU_F5 || end > TU_F5 || start > end)
        return nullptr;
    // Codes up to TU_SECOND go in steps of two and fractions in steps of one; the two formulas
    // join them without a gap. SECOND is 10 / 2 = 5, the first fraction digit 11 - 5 = 6 and the
    // fifth 10.
    const int row = start <= TU_SECOND ? start / 2 : start - 5;
    const int column = end <= TU_SECOND ? end / 2 : end - 5;
    if (row >= RIRENV_DT_UNITS || column >= RIRENV_DT_UNITS)
        return nullptr;
    // A reference to the table entry, so the assignment below fills the table itself. If qualtofmt
    // fails the entry stays null and the next call tries again.
    char *&slot = env->dt_formats[row][column];
    if (slot == nullptr)
        slot = qualtofmt(qual, nullptr);
    return slot;
}

} // extern "C"
