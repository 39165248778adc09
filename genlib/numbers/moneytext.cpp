// Decimal separators and money text: translation between the conventions' decimal separator, the
// locale's own and the plain '.', and decimal text to money text (currency symbols, the monetary
// separator) and back.
#include <algorithm>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glmb.h"

namespace {

// Floor for the working buffer of rdecstr: even a small len gets 1029 bytes, so text longer than
// len can be translated whole before its fraction is cut.
constexpr int RdecstrBuffer = 1028;

// Byte length of the character at p, at most limit bytes; an invalid byte counts as one.
int charLength(const char *p, size_t limit)
{
    // Returns at least 1 whenever limit is positive, so the loops that step by it always advance,
    // even over invalid bytes.
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (limit == 0)
        return 0;
    if (loc == nullptr || loc->single_byte)
        return 1;
    const int n = gl_full_mblen(loc, p, static_cast<int>(std::min<size_t>(limit, 4)));
    return n > 0 ? n : 1;
}

bool sameChar(const char *p, int n, const char *token, int tokenLen)
{
    // An empty token matches nothing, so conventions without a thousands separator drop no
    // characters.
    if (tokenLen <= 0)
        return false;
    if (tokenLen == 1)
        return *p == token[0];
    return n == tokenLen && std::memcmp(p, token, static_cast<size_t>(n)) == 0;
}

} // namespace

extern "C" {

// Copies text to out, turning each from into to and dropping thousands separators. On failure out
// may hold a partial result with no terminator.
int gdecimalpoint(const char *text, const char *from, int from_len, const char *to, int to_len, char *out, int size)
{
    if (size <= 0)
        return errnum::kFormatOutput;
    const local_lconv &lc = *tsn_local_lconv();
    const size_t length = std::strlen(text);
    const size_t limit = std::min(length, static_cast<size_t>(size));
    size_t used = 0;
    size_t at = 0;
    while (at < limit) {
        const char *p = text + at;
        const int n = charLength(p, length - at);
        // from is tested before the thousands separator because the two can be equal: with ',' as
        // decimal and '.' as thousands separator, translating '.' to ',' must turn "1234.5" into
        // "1234,5", not "12345".
        if (sameChar(p, n, from, from_len)) {
            // Using >= keeps one byte free for the terminator.
            if (used + static_cast<size_t>(to_len) >= static_cast<size_t>(size))
                return errnum::kFormatOutput;
            std::memcpy(out + used, to, static_cast<size_t>(to_len));
            used += static_cast<size_t>(to_len);
        } else if (!sameChar(p, n, lc.thousands_sep, lc.thousands_sep_len)) {
            if (used + static_cast<size_t>(n) >= static_cast<size_t>(size))
                return errnum::kFormatOutput;
            std::memcpy(out + used, p, static_cast<size_t>(n));
            used += static_cast<size_t>(n);
        }
        at += static_cast<size_t>(n);
    }
    // Input left unread beyond size bytes is an error, not a silent truncation.
    if (at < length)
        return errnum::kFormatOutput;
    out[used] = '\0';
    return 0;
}

// Rewrites text in place from '.' to the conventions' separator. The buffer needs len + 1 bytes,
// since the terminator may land at text[len]; on an error text is unchanged. A nonzero keep
// refuses to drop the fraction.
int rdecstr(char *text, int len, int keep)
{
    const local_lconv &lc = *tsn_local_lconv();
    if (lc.decimal_point_len == 1 && lc.decimal_point[0] == '.')
        return 0;
    if (len < 0)
        return errnum::kFormatOutput;
    std::string work;
    try {
        work.resize(static_cast<size_t>(std::max(len, RdecstrBuffer)) + 1);
    } catch (const std::bad_alloc &) {
        return errnum::kNoMemory;
    }
    if (const int rc = gdecimalpoint(text, ".", 1, lc.decimal_point, lc.decimal_point_len, work.data(),
                                     static_cast<int>(work.size()));
        rc != 0)
        return rc;
    size_t shown = std::strlen(work.c_str());
    if (keep == 0 && shown > static_cast<size_t>(len)) {
        // Only the fraction may be given up to make the text fit.
        const char *point = std::strstr(work.c_str(), lc.decimal_point);
        if (point == nullptr)
            return errnum::kFormatOutput;
        // The separator and the whole fraction go, even if some digits would fit: with len 6,
        // "1234,56" becomes "1234".
        shown = static_cast<size_t>(point - work.c_str());
    }
    if (shown > static_cast<size_t>(len))
        return errnum::kFormatOutput;
    std::memcpy(text, work.data(), shown);
    text[shown] = '\0';
    return 0;
}

// The reverse of rdecstr: with ',' as decimal and '.' as thousands separator, "1.234,5" gives
// "1234.5".
int gDecstrtoANSI(const char *text, char *out, int size)
{
    const local_lconv &lc = *tsn_local_lconv();
    return gdecimalpoint(text, lc.decimal_point, lc.decimal_point_len, ".", 1, out, size);
}

// dst has no size limit here, so the caller must allow for both symbols, longer separators and the
// terminator.
char *rdecmon(const char *text, char *dst)
{
    // This call comes before the symbols are read because it also prepares them in the settings.
    const local_lconv &lc = *tsn_local_lconv();
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    char *o = dst;
    const size_t front = std::strlen(s.front_symbol);
    std::memcpy(o, s.front_symbol, front);
    o += front;
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length;) {
        const int n = charLength(text + at, length - at);
        if (sameChar(text + at, n, lc.decimal_point, lc.decimal_point_len)) {
            std::memcpy(o, lc.mon_decimal_point, static_cast<size_t>(lc.mon_decimal_point_len));
            o += lc.mon_decimal_point_len;
        } else {
            std::memcpy(o, text + at, static_cast<size_t>(n));
            o += n;
        }
        at += static_cast<size_t>(n);
    }
    std::strcpy(o, s.back_symbol);
    // Points at the start of the back symbol, which is the end of the number, not of the string.
    return o;
}

// Undoes rdecmon: with front symbol "$", "  $1,234.50" becomes "1234.50" under '.' and ','
// separators. A len of zero or less gives "".
void rmondec(const char *text, int len, char *dst)
{
    const local_lconv &lc = *tsn_local_lconv();
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    const size_t end = len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
    size_t at = 0;
    while (at < end && text[at] == ' ')
        ++at;
    // The symbol is optional: matching stops at the first differing byte, and reading goes on from
    // there.
    for (const char *f = s.front_symbol; *f != '\0' && at < end && text[at] == *f; ++f)
        ++at;
    char *o = dst;
    // The first byte of the back symbol ends the number; whatever follows is ignored.
    while (at < end && (s.back_symbol[0] == '\0' || text[at] != s.back_symbol[0])) {
        const int n = charLength(text + at, end - at);
        if (sameChar(text + at, n, lc.mon_decimal_point, lc.mon_decimal_point_len)) {
            std::memcpy(o, lc.decimal_point, static_cast<size_t>(lc.decimal_point_len));
            o += lc.decimal_point_len;
        } else if (!sameChar(text + at, n, lc.mon_thousands_sep, lc.mon_thousands_sep_len)) {
            std::memcpy(o, text + at, static_cast<size_t>(n));
            o += n;
        }
        at += static_cast<size_t>(n);
    }
    *o = '\0';
}

} // extern "C"
