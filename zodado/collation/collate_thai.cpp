// collate_thai.cpp: the fixed Thai rule over TIS-620 bytes. Base characters decide first, a leading vowel
// counting as if written after its consonant; tone marks and the other signs above the line only break
// ties; trailing spaces do not count.

#include <cstring>

#include "zodado/collation/collate_internal.h"

using namespace gl::coll;

namespace {

constexpr int kKeyMax = 256; // a key with its NUL; longer sources are cut to fit

bool isLeadingVowel(unsigned char b) { return b >= 0xE0 && b <= 0xE4; }
// The comparison's marks; the sort key's class 3 reaches further (0xE7 to 0xEE).
bool isCompareMark(unsigned char b) { return b >= 0xE7 && b <= 0xEC; }

// Class of a byte for the sort key: 2 leading vowel, 3 mark, 1 anything else.
int ChType(unsigned char b)
{
    if (isLeadingVowel(b))
        return 2;
    if (b >= 0xE7 && b <= 0xEE)
        return 3;
    return 1;
}
unsigned char Ch2Int(unsigned char mark) { return static_cast<unsigned char>(mark - 0x59); }

// A string of the rule: its bytes up to a NUL or its end.
struct ThaiText {
    const unsigned char *p;
    const unsigned char *end; // nullptr: ends at its NUL

    unsigned char at(size_t i) const { return end != nullptr && p + i >= end ? 0 : p[i]; }
};

bool notallblank(const ThaiText &s, size_t i)
{
    for (unsigned char b; (b = s.at(i)) != 0; ++i)
        if (b != ' ')
            return true;
    return false;
}

// The first byte after the run of leading vowels and marks that starts at i.
unsigned char skipRun(const ThaiText &s, size_t i)
{
    unsigned char b;
    while ((b = s.at(i)) != 0 && (isLeadingVowel(b) || isCompareMark(b)))
        ++i;
    return b;
}

int checkvowel(const ThaiText &s1, size_t i1, const ThaiText &s2, size_t i2)
{
    const unsigned char b1 = s1.at(i1);
    const unsigned char b2 = s2.at(i2);
    const bool v1 = isLeadingVowel(b1);
    const bool v2 = isLeadingVowel(b2);
    if (!v1 && !v2)
        return b1 - b2;
    if (v1 && v2) {
        const unsigned char c1 = skipRun(s1, i1);
        const unsigned char c2 = skipRun(s2, i2);
        return c1 == c2 ? b1 - b2 : c1 - c2;
    }
    if (v1) {
        const unsigned char c1 = skipRun(s1, i1);
        return c1 == b2 ? 1 : c1 - b2;
    }
    const unsigned char c2 = skipRun(s2, i2);
    return b1 == c2 ? -1 : b1 - c2;
}

int bythcmpr(const ThaiText &s1, const ThaiText &s2)
{
    int tone = 0;
    size_t i1 = 0;
    size_t i2 = 0;
    for (;;) {
        while (s1.at(i1) != 0 && s1.at(i1) == s2.at(i2)) {
            ++i1;
            ++i2;
        }
        const unsigned char b1 = s1.at(i1);
        const unsigned char b2 = s2.at(i2);
        const bool m1 = isCompareMark(b1);
        const bool m2 = isCompareMark(b2);
        if (m1 || m2) {
            if (tone == 0)
                tone = m1 && m2 ? b1 - b2 : (m1 ? 1 : -1);
            i1 += m1 ? 1 : 0;
            i2 += m2 ? 1 : 0;
            continue;
        }
        if (b1 == 0 && b2 == 0)
            return tone;
        if (b1 == 0)
            return notallblank(s2, i2) ? -1 : tone;
        if (b2 == 0)
            return notallblank(s1, i1) ? 1 : tone;
        return checkvowel(s1, i1, s2, i2);
    }
}

// The two parts of the sort key: base characters with each leading vowel moved after the character that
// follows it, and the marks as (position, value) pairs. Each part keeps at most kKeyMax - 1 bytes.
struct KeyParts {
    unsigned char primary[kKeyMax];
    unsigned char secondary[kKeyMax];
    int nprimary = 0;
    int nsecondary = 0;

    void put(unsigned char *part, int *n, unsigned char b)
    {
        if (*n < kKeyMax - 1)
            part[(*n)++] = b;
    }
};

void CchSortText(const unsigned char *src, KeyParts *k)
{
    unsigned position = 1;
    int held = -1;
    for (; *src != 0; ++src) {
        const unsigned char b = *src;
        switch (ChType(b)) {
        case 2:
            if (held < 0) {
                held = b;
                position += 1;
            } else {
                k->put(k->primary, &k->nprimary, b);
                k->put(k->primary, &k->nprimary, static_cast<unsigned char>(held));
                held = -1;
                position += 2;
            }
            break;
        case 3:
            k->put(k->secondary, &k->nsecondary, static_cast<unsigned char>(position));
            k->put(k->secondary, &k->nsecondary, Ch2Int(b));
            break;
        default:
            k->put(k->primary, &k->nprimary, b);
            if (held >= 0) {
                k->put(k->primary, &k->nprimary, static_cast<unsigned char>(held));
                held = -1;
            }
            position += 1;
            break;
        }
    }
    if (held >= 0)
        k->put(k->primary, &k->nprimary, static_cast<unsigned char>(held));
}

int thai_strxfrm(char *out, const char *src, int n)
{
    KeyParts parts;
    CchSortText(reinterpret_cast<const unsigned char *>(src), &parts);
    unsigned char key[kKeyMax];
    int length = 0;
    for (int i = 0; i < parts.nprimary && length < kKeyMax - 1; ++i)
        key[length++] = parts.primary[i];
    for (int i = 0; i < parts.nsecondary && length < kKeyMax - 1; ++i)
        key[length++] = parts.secondary[i];
    if (n > kKeyMax)
        n = kKeyMax;
    if (out != nullptr && n > 0) {
        const int copied = length < n ? length : n;
        std::memcpy(out, key, static_cast<size_t>(copied));
        if (copied < n)
            std::memset(out + copied, 0, static_cast<size_t>(n - copied));
    }
    return length;
}

} // namespace

extern "C" {

int _gl_thaismocoll(gl_locale_obj *loc, const char *s1, const char *s2)
{
    return _tsn_gl_thaismoncoll(loc, s1, -1, s2, -1);
}

int _tsn_gl_thaismoncoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    if (gl::coll::refusedPair(loc, s1, len1, s2, len2))
        return 0;
    const auto *p1 = reinterpret_cast<const unsigned char *>(s1);
    const auto *p2 = reinterpret_cast<const unsigned char *>(s2);
    const ThaiText t1{p1, len1 == -1 ? nullptr : p1 + (len1 > 0 ? len1 : 0)};
    const ThaiText t2{p2, len2 == -1 ? nullptr : p2 + (len2 > 0 ? len2 : 0)};
    return bythcmpr(t1, t2);
}

int _gl_thaismoxfrm(gl_locale_obj *loc, char *out, const char *src, int n)
{
    if (src == nullptr) {
        errorWord(loc) = GL_ERR_NULL_ARG;
        return -1;
    }
    return thai_strxfrm(out, src, n);
}

} // extern "C"
