// The single-byte stand-in locale object that the client's locale environment uses until it loads
// locales from their files: ASCII classes and case, collation by the process's strcoll, every character
// one byte. Character length and conversion are the library's own (mbchar.cpp).

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "zodado/gllocale.h"

namespace {

constexpr unsigned short asciiClass(int c)
{
    unsigned short m = 0;
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    bool space = c == ' ' || (c >= '\t' && c <= '\r');
    bool cntrl = c < 0x20 || c == 0x7F;
    bool graph = c > 0x20 && c < 0x7F;
    if (upper)
        m |= GL_CLASS_UPPER | GL_CLASS_ALPHA;
    if (lower)
        m |= GL_CLASS_LOWER | GL_CLASS_ALPHA;
    if (digit)
        m |= GL_CLASS_DIGIT;
    if (space)
        m |= GL_CLASS_SPACE;
    if (cntrl)
        m |= GL_CLASS_CNTRL;
    if (graph && !upper && !lower && !digit)
        m |= GL_CLASS_PUNCT;
    if (graph)
        m |= GL_CLASS_GRAPH;
    if (graph || c == ' ')
        m |= GL_CLASS_PRINT;
    if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
        m |= GL_CLASS_XDIGIT;
    if (c == ' ' || c == '\t')
        m |= GL_CLASS_BLANK;
    return m;
}

constinit std::array<unsigned short, 256> classTable = [] {
    std::array<unsigned short, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = asciiClass(c);
    return t;
}();

constinit std::array<unsigned char, 256> upperTable = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return t;
}();

constinit std::array<unsigned char, 256> lowerTable = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}();

int collateBytes(gl_locale_obj *, const char *a, const char *b) { return std::strcoll(a, b); }

int collateCounted(gl_locale_obj *, const char *a, int alen, const char *b, int blen)
{
    std::string sa = alen < 0 ? std::string(a) : std::string(a, static_cast<size_t>(alen));
    std::string sb = blen < 0 ? std::string(b) : std::string(b, static_cast<size_t>(blen));
    return std::strcoll(sa.c_str(), sb.c_str());
}

gl_locale_obj makeStandin()
{
    gl_locale_obj loc{};
    loc.mbscoll_fp = collateBytes;
    loc.mbfscoll_fp = collateCounted;
    loc.case_conv_factor = 1.0;
    loc.coll_char_ratio = 1.0;
    loc.sb_toupper = upperTable.data();
    loc.sb_tolower = lowerTable.data();
    loc.sb_class = classTable.data();
    loc.single_byte = 1;
    return loc;
}

gl_locale_obj standinLocale = makeStandin();

int &errorOf(const void *obj) { return *_gl_ext_errno(obj); }

const unsigned short *classesOf(const gl_locale_obj *loc)
{
    return loc && loc->sb_class ? loc->sb_class : classTable.data();
}

// A wide string as bytes; false (error 1) for a character the single-byte code set cannot hold.
bool narrow(gl_locale_obj *loc, const gl_wchar *w, std::string *out)
{
    for (; *w; ++w) {
        if (*w > 255) {
            errorOf(loc) = GL_ERR_INVALID_CHAR;
            return false;
        }
        out->push_back(static_cast<char>(*w));
    }
    return true;
}

} // namespace

extern "C" {

gl_locale_obj *gl_standin_locale(void) { return &standinLocale; }

int gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *a, const gl_wchar *b)
{
    std::string sa;
    std::string sb;
    if (!narrow(loc, a, &sa) || !narrow(loc, b, &sb))
        return gl_wcscmp(a, b);
    return std::strcoll(sa.c_str(), sb.c_str());
}

int gl_wcscmp(const gl_wchar *a, const gl_wchar *b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int _gl_im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask)
{
    if (wc > 255) {
        errorOf(loc) = GL_ERR_INVALID_CHAR;
        return 0;
    }
    return classesOf(loc)[wc] & mask;
}

int _gl_im_ismctype(gl_locale_obj *loc, const char *p, int mask)
{
    if (!p) {
        errorOf(loc) = GL_ERR_NULL_ARG;
        return 0;
    }
    return classesOf(loc)[static_cast<unsigned char>(*p)] & mask;
}

int _gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src)
{
    const unsigned char *table = loc && loc->sb_toupper ? loc->sb_toupper : upperTable.data();
    dst[0] = static_cast<char>(table[static_cast<unsigned char>(*src)]);
    return (1 << 8) | 1;
}

int _gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src)
{
    const unsigned char *table = loc && loc->sb_tolower ? loc->sb_tolower : lowerTable.data();
    dst[0] = static_cast<char>(table[static_cast<unsigned char>(*src)]);
    return (1 << 8) | 1;
}

int gl_case_conv_outbuflen(gl_locale_obj *loc, int n, int, int, int, int)
{
    double factor = loc ? loc->case_conv_factor : 1.0;
    return static_cast<int>(std::ceil(n * factor));
}

double gl_iconv_expansion(gl_cv_desc *) { return 1.0; }

} // extern "C"
