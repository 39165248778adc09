/*
 * sqltext_chars.cpp: the client locale as the SQL-text routines see it: stepping over characters,
 * class tests, decoding into wide characters and lower-case forms.
 *
 * Without a locale object (the locale files could not be loaded) every byte is a character of its own
 * with its ASCII classes, so that names and statements are still read sensibly.
 */
#include "genlib/sqltext/sqltext.h"

#include <cstring>

#include "genlib/locale/rirenv.h"

namespace tsn::sqltext {
namespace {

constexpr int kMaxCharBytes = 4;

constexpr int asciiClasses(gl_wchar c)
{
    int m = 0;
    if (c >= 'A' && c <= 'Z')
        m |= kUpper | kAlpha;
    if (c >= 'a' && c <= 'z')
        m |= kLower | kAlpha;
    if (c >= '0' && c <= '9')
        m |= kDigit;
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        m |= kSpace;
    if (c > 0x20 && c < 0x7F && (m & (kAlpha | kDigit)) == 0)
        m |= kPunct;
    return m;
}

} // namespace

gl_locale_obj *clientLocale()
{
    // A failed set-up leaves the locale absent; the callers then read bytes as ASCII.
    (void)chkglsinit();
    return CheckRirEnv()->locale;
}

gl_locale_obj *fileLocale()
{
    gl_locale_obj *client = clientLocale();
    const RirEnvSettings *settings = CheckRirEnv()->settings;
    return settings && settings->fs_locale ? settings->fs_locale : client;
}

int charLength(gl_locale_obj *loc, const char *p, size_t left)
{
    if (left == 0 || *p == '\0')
        return 0;
    if (!loc || loc->single_byte)
        return 1;
    const int limit = left < kMaxCharBytes ? static_cast<int>(left) : kMaxCharBytes;
    const int n = gl_full_mblen(loc, p, limit);
    return n > 0 ? n : -1;
}

gl_wchar wideAt(gl_locale_obj *loc, const char *p, int n)
{
    gl_wchar wc = static_cast<unsigned char>(*p);
    if (n > 1 && gl_full_mbtowc(loc, &wc, p, n) <= 0)
        return static_cast<unsigned char>(*p);
    return wc;
}

bool hasClass(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (!loc)
        return wc < 0x80 && (asciiClasses(wc) & mask) != 0;
    if (loc->sb_class) {
        if (wc > 255) {
            *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return false;
        }
        return (loc->sb_class[wc] & mask) != 0;
    }
    return _gl_im_iswctype(loc, wc, mask) != 0;
}

bool decode(gl_locale_obj *loc, const char *text, size_t bytes, std::vector<TextChar> &out, size_t maxChars)
{
    out.clear();
    size_t offset = 0;
    while (offset < bytes && text[offset] != '\0') {
        if (out.size() == maxChars)
            return false;
        TextChar c{static_cast<unsigned char>(text[offset]), offset, 1};
        if (loc && !loc->single_byte) {
            const size_t left = bytes - offset;
            const int limit = left < kMaxCharBytes ? static_cast<int>(left) : kMaxCharBytes;
            const int n = gl_full_mbtowc(loc, &c.wc, text + offset, limit);
            if (n <= 0)
                return false;
            c.length = static_cast<size_t>(n);
        }
        out.push_back(c);
        offset += c.length;
    }
    return true;
}

gl_wchar lowerOf(gl_locale_obj *loc, const char *text, const TextChar &c)
{
    if (!loc)
        return c.wc >= 'A' && c.wc <= 'Z' ? c.wc - 'A' + 'a' : c.wc;
    if (loc->sb_tolower && c.wc <= 255)
        return loc->sb_tolower[c.wc];
    // The multibyte lower-case form, read back as a wide character.
    char lowered[16] = {};
    const int r = _gl_im_tomlower(loc, lowered, text + c.offset);
    const int written = r & 0xFF;
    gl_wchar wc = c.wc;
    if (r <= 0 || written <= 0 || written > kMaxCharBytes || gl_full_mbtowc(loc, &wc, lowered, written) <= 0)
        return c.wc;
    return wc;
}

size_t withoutTrailingBlanks(std::string_view text)
{
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ')
        --n;
    return n;
}

bool opensCollectionLiteral(gl_locale_obj *loc, std::string_view text)
{
    static constexpr std::string_view kOpeners[] = {"set", "list", "multiset"};
    for (std::string_view opener : kOpeners) {
        if (text.size() < opener.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < opener.size() && same; ++i) {
            const char c = text[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == opener[i];
        }
        if (!same)
            continue;
        const size_t pos = skipWhite(loc, text, opener.size());
        return pos < text.size() && text[pos] == '{';
    }
    return false;
}

} // namespace tsn::sqltext
