// Case shifting through the current locale (which may change a character's byte length), initial
// capitals, and the base name of a path stepped by whole characters.

#include <algorithm>
#include <cstring>
#include <memory>

#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"

namespace {

constexpr int kMaxCharBytes = 4;
constexpr int kCaseOutBytes = 32; // room for the case form of one character

gl_locale_obj *currentLocale()
{
    if (chkglsinit() != 0)
        return nullptr;
    return CheckRirEnv()->locale;
}

// The byte length of the character at src within the bytes left; 0 at the end or for an invalid or cut
// character (then *invalid tells which).
int charLength(gl_locale_obj *loc, const char *src, int left, bool *invalid)
{
    *invalid = false;
    if (left <= 0)
        return 0;
    if (!loc || loc->single_byte)
        return 1;
    int len = gl_full_mblen(loc, src, std::min(kMaxCharBytes, left));
    if (len < 0) {
        *invalid = *_gl_ext_errno(loc) == GL_ERR_INVALID_CHAR;
        return 0;
    }
    return len == 0 ? 1 : len; // a NUL byte is a character of its own
}

// Writes the case form of one character: returns (source length << 8) | written length, or -1 for an
// invalid character.
int convertChar(gl_locale_obj *loc, bool up, char *out, const char *src)
{
    const unsigned char byte = static_cast<unsigned char>(*src);
    if (!loc) {
        out[0] = static_cast<char>(up ? gtoupper(byte) : gtolower(byte));
        return (1 << 8) | 1;
    }
    const unsigned char *table = up ? loc->sb_toupper : loc->sb_tolower;
    if (table) {
        out[0] = static_cast<char>(table[byte]);
        return (1 << 8) | 1;
    }
    *_gl_ext_errno(loc) = 0;
    int r = up ? _gl_im_tomupper(loc, out, src) : _gl_im_tomlower(loc, out, src);
    if (*_gl_ext_errno(loc) == GL_ERR_INVALID_CHAR || r < 0)
        return -1;
    return r;
}

bool isAlpha(gl_locale_obj *loc, const char *p)
{
    if (!loc)
        return qzisalpha(*p) != 0;
    if (loc->sb_class)
        return (loc->sb_class[static_cast<unsigned char>(*p)] & GL_CLASS_ALPHA) != 0;
    return _gl_im_ismctype(loc, p, GL_CLASS_ALPHA) != 0;
}

// Converts n bytes of src into n bytes of dst, character by character; mode picks the case of each
// character (up, down, or by its place in a word for initial capitals). The rest of dst is NUL-filled.
enum class CaseMode { Up, Down, InitCap };

int shiftCase(CaseMode mode, const char *src, char *dst, int n)
{
    if (n <= 0)
        return 0;
    gl_locale_obj *loc = currentLocale();
    int in = 0;
    int out = 0;
    bool inWord = false;
    while (in < n) {
        bool invalid = false;
        int len = charLength(loc, src + in, n - in, &invalid);
        if (invalid)
            return errnum::kCaseFailed;
        if (len == 0)
            break; // a character cut at the end of the input
        char converted[kCaseOutBytes];
        int srcLen = len;
        int outLen = len;
        bool shift = mode != CaseMode::InitCap || isAlpha(loc, src + in);
        if (shift) {
            bool up = mode == CaseMode::Up || (mode == CaseMode::InitCap && !inWord);
            int r = convertChar(loc, up, converted, src + in);
            if (r < 0)
                return errnum::kCaseFailed;
            srcLen = std::max(r >> 8, 1);
            outLen = std::min(r & 0xFF, kCaseOutBytes);
        } else {
            std::memcpy(converted, src + in, static_cast<size_t>(len));
        }
        if (mode == CaseMode::InitCap)
            inWord = shift;
        if (out + outLen > n)
            break; // the converted character does not fit
        std::memmove(dst + out, converted, static_cast<size_t>(outLen));
        out += outLen;
        in += srcLen;
    }
    std::memset(dst + out, 0, static_cast<size_t>(n - out));
    return 0;
}

} // namespace

extern "C" {

int sqlcaseshift(int mode, const char *src, char *dst, int n)
{
    return shiftCase(mode == TSN_SHIFT_UP ? CaseMode::Up : CaseMode::Down, src, dst, n);
}

int sqlinitcap(const char *src, char *dst, int n) { return shiftCase(CaseMode::InitCap, src, dst, n); }

void rcaseshift(int mode, char *s)
{
    if (!s || chkglsinit() != 0)
        return;
    int len = static_cast<int>(std::strlen(s));
    gl_locale_obj *loc = CheckRirEnv()->locale;
    bool mayGrow = loc && gl_case_conv_outbuflen(loc, 1, 0, 0, 0, 0) != 1;
    if (!mayGrow) {
        sqlcaseshift(mode, s, s, len);
        return;
    }
    // A character that grows cannot be converted in place; the string keeps its byte length and loses
    // the characters that no longer fit.
    std::unique_ptr<char[]> work(new (std::nothrow) char[static_cast<size_t>(len) + 1]);
    if (!work)
        return;
    if (sqlcaseshift(mode, s, work.get(), len) != 0)
        return;
    std::memcpy(s, work.get(), static_cast<size_t>(len));
    s[len] = '\0';
}

char *rdownshift(char *s)
{
    rcaseshift(TSN_SHIFT_DOWN, s);
    return s;
}

char *rupshift(char *s)
{
    rcaseshift(TSN_SHIFT_UP, s);
    return s;
}

int gdownshift(char *s)
{
    gerrno = 0;
    if (!s) {
        gerrno = TSN_OS_ENULL;
        return -1;
    }
    rcaseshift(TSN_SHIFT_DOWN, s);
    return 0;
}

int gupshift(char *s)
{
    gerrno = 0;
    if (!s) {
        gerrno = TSN_OS_ENULL;
        return -1;
    }
    rcaseshift(TSN_SHIFT_UP, s);
    return 0;
}

char *rbasename(const char *path)
{
    gl_locale_obj *loc = currentLocale();
    bool multibyte = loc && !loc->single_byte;
    const char *base = path;
    const char *p = path;
    while (*p) {
        int len = 1;
        if (multibyte) {
            len = gl_full_mblen(loc, p, kMaxCharBytes);
            if (len <= 0)
                len = 1;
        }
        if (len == 1 && *p == '/')
            base = p + 1;
        // Never step over the terminator of a short, cut character.
        for (int i = 0; i < len && *p; ++i)
            ++p;
    }
    return const_cast<char *>(base);
}

} // extern "C"
