// dttokens.cpp: date-time formats written in upper-case tokens (YYYY-MM-DD HH24:MI:SS, quoted literals)
// rewritten into the locale library's %-notation.

#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/multibyte/glmb.h"

namespace {

// The converted text has to stay below this size, so it holds at most 999 bytes plus the
// terminator even when the caller's buffer is larger.
constexpr size_t kWorkArea = 1000;

// Tokens match as prefixes, so a longer token has to stand in the table before a shorter one that
// begins it. With HH ahead of HH24, the 24 would be left over and refused as an unknown token.
struct Conversion {
    const char *token;
    const char *replacement;
};

// Searched in this order; the first token that matches wins.
constexpr Conversion kConversions[] = {
    {"YYYY", "%iY"}, {"YY", "%iy"},  {"RR", "%iy"},   {"MM", "%m"},   {"MONTH", "%B"}, {"MON", "%b"},
    {"DAY", "%A"},   {"DD", "%e"},   {"DY", "%a"},    {"D", "%w"},    {"AM", "%p"},    {"PM", "%p"},
    {"HH12", "%I"},  {"HH24", "%H"}, {"HH", "%I"},    {"MI", "%M"},   {"SS", "%S"},
};

// Tokens that have no equivalent in the locale notation.
constexpr const char *kNoEquivalent[] = {
    "CC", "SCC", "SYYYY", "Y",  "YYY", "IYYY", "IYY", "IY",   "I",    "Y,YYY", "SYEAR", "YEAR", "BC", "AD", "B.C",
    "A.D", "Q", "RM", "WW", "IW", "W", "DDD", "J", "A.M.", "P.M.", "SSSSS", "TH", "SP", "SPTH", "THSP",
};

// Case is ignored and no word boundary is asked for after the token, so YYYYMMDD reads as three
// tokens and gives %iY%m%e.
bool startsWith(const char *p, const char *token)
{
    return strncasecmp(p, token, std::strlen(token)) == 0;
}

bool isWordChar(gl_locale_obj *loc, const char *p)
{
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const int mask = gl_ctype(loc, "alpha") | gl_ctype(loc, "digit");
    return _gl_im_ismctype(loc, p, mask) != 0;
}

} // namespace

extern "C" {

// Each pass copies punctuation and quoted literals up to the next word character, then replaces
// the one token found there: YYYY-MM-DD becomes %iY-%m-%e, which needs a size of 10. An error
// leaves out untouched.
int tsn_to_gl_datetime(const char *tokens, char *out, int size)
{
    if (chkglsinit() != 0)
        return -1;
    if (out == nullptr || size <= 0)
        return errnum::kFormatNoRoom;
    if (tokens == nullptr || *tokens == '\0') {
        out[0] = '\0';
        return 0;
    }
    gl_locale_obj *loc = CheckRirEnv()->locale;
    std::string result;
    const char *p = tokens;
    while (*p != '\0') {
        for (;;) {
            while (*p != '\0' && *p != '"' && !isWordChar(loc, p)) {
                const char *next = loc->single_byte ? p + 1 : gl_full_mbsnext(loc, p);
                // Where the locale finds no next character, one byte is copied, so that the loop
                // still moves forward.
                if (next == nullptr || next <= p)
                    next = p + 1;
                result.append(p, static_cast<size_t>(next - p));
                p = next;
            }
            if (*p != '"')
                break;
            const char *close = std::strchr(p + 1, '"');
            if (close == nullptr)
                return errnum::kFormatTokenUnknown;
            result.append(p + 1, static_cast<size_t>(close - p - 1));
            p = close + 1;
        }
        if (*p == '\0')
            break;
        // These two are refused before the table is searched, because DD and SS there would match
        // their first letters.
        if (startsWith(p, "DDD") || startsWith(p, "SSSSS"))
            return errnum::kFormatNoEquivalent;
        bool matched = false;
        for (const Conversion &c : kConversions) {
            if (startsWith(p, c.token)) {
                result += c.replacement;
                p += std::strlen(c.token);
                matched = true;
                break;
            }
        }
        if (!matched) {
            for (const char *token : kNoEquivalent) {
                if (startsWith(p, token))
                    return errnum::kFormatNoEquivalent;
            }
            return errnum::kFormatTokenUnknown;
        }
        if (result.size() >= kWorkArea)
            return errnum::kFormatNoRoom;
    }
    // The test is repeated here because punctuation and literals after the last token leave the
    // loop without passing the one above.
    if (result.size() >= kWorkArea || result.size() + 1 > static_cast<size_t>(size))
        return errnum::kFormatNoRoom;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

} // extern "C"
