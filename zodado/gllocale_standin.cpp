// Single-byte stand-in for the locale library until the client loads its locales from their files: one
// locale with ASCII classes and case, every character one byte. Multibyte strings collate by the process's
// strcoll; the library's class, case and wide collation calls read the tables built here, which give the
// same ASCII classes and case and the byte order of the C locale. Character length and conversion are the
// library's own (mbchar.cpp).

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "zodado/codetable.h"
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

// A one-byte table holding value(b) for every byte b.
template <typename Value> gl_multi_table *byteTable(Value value)
{
    const uint16_t none = 0;
    gl_multi_table *table = _gl_create_multi(2, 0, &none);
    for (int b = 0; table != nullptr && b < 256; ++b) {
        const gl_multi_key key{1, {static_cast<unsigned char>(b)}};
        const uint16_t element = value(b);
        _gl_insert_desc_multi(&key, &element, table);
    }
    return table;
}

// Case pairs: pair b + 1 maps byte b to its ASCII upper and lower form (0 where it has none).
std::array<gl_case_pair, 257> casePairs = [] {
    std::array<gl_case_pair, 257> pairs{};
    for (int b = 0; b < 256; ++b) {
        const gl_wchar up = upperTable[b];
        const gl_wchar low = lowerTable[b];
        pairs[b + 1] = {up != static_cast<gl_wchar>(b) ? up : 0, low != static_cast<gl_wchar>(b) ? low : 0};
    }
    return pairs;
}();

// One pass in byte order: byte b has row b and weight b + 2 (0 and 1 are the engine's end and ignorable).
std::array<uint16_t, 256> byteWeights = [] {
    std::array<uint16_t, 256> w{};
    for (int b = 0; b < 256; ++b)
        w[b] = static_cast<uint16_t>(b + 2);
    return w;
}();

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
    loc.ctype_multi = byteTable([](int b) { return classTable[b]; });
    loc.case_multi = byteTable([](int b) { return static_cast<uint16_t>(b + 1); });
    loc.case_pairs = casePairs.data();
    loc.case_pair_count = 256;
    loc.coll_multi = byteTable([](int b) { return static_cast<uint16_t>(b); });
    loc.pass_count = 1;
    loc.max_row = 255;
    loc.max_weight = 257;
    loc.pass_flags[0] = 1;
    loc.weights[0] = byteWeights.data();
    loc.coll_type = 1;
    return loc;
}

} // namespace

extern "C" {

gl_locale_obj *gl_standin_locale(void)
{
    // Built on first use, once the library's allocation services are in place.
    static gl_locale_obj standinLocale = makeStandin();
    return &standinLocale;
}

} // extern "C"
