// The shared text buffer: its count, its changes (made only on a buffer no other string holds) and its
// locale-aware comparisons and measures.
#include "objif/text/sstring.h"

#include <algorithm>
#include <cstring>

#include "objif/text/localeuse.h"

namespace {

// Characters are at most this many bytes long where a Part of the interface measures one.
constexpr int kCharLimit = 4;

char *copyOf(const char *s, int n)
{
    char *text = new char[static_cast<size_t>(n) + 1];
    std::memcpy(text, s, static_cast<size_t>(n));
    text[n] = '\0';
    return text;
}

int byteCount(const char *s)
{
    return static_cast<int>(std::strlen(s));
}

// The byte limit for the one character at c.
int charLimit(const char *c)
{
    return std::min(byteCount(c), kCharLimit);
}

// One character of a text lower-cased into a zeroed buffer; bytes that form no character the locale can
// map stay as they are.
struct LoweredChar {
    char bytes[2 * kCharLimit + 1] = {};
    int size;
    bool mapped;
    LoweredChar(const ITLocale &loc, const char *p, int n) : size(n)
    {
        unsigned short used = 0;
        mapped = loc.ToLower(bytes, p, used, n) != 0 && used == n;
        if (!mapped)
            std::memcpy(bytes, p, static_cast<size_t>(n));
    }
};

// The order of two lowered characters: by collation when both are characters, else by their bytes.
int orderOf(const ITLocale &loc, const LoweredChar &x, const LoweredChar &y)
{
    if (x.mapped && y.mapped)
        return loc.MCollate(x.bytes, y.bytes, -1, -1);
    if (const int order = std::memcmp(x.bytes, y.bytes, static_cast<size_t>(std::min(x.size, y.size))); order != 0)
        return order;
    return x.size - y.size;
}

// Compares the texts a and b character by character, each lower-cased; the first pair that differs
// decides (its collation order), else the one that ran out first sorts first. sameLengths demands
// characters of equal byte lengths, the rule of no-case equality.
int compareNoCase(const char *a, const char *b, bool sameLengths)
{
    LocaleUse loc;
    const int aBytes = byteCount(a), bBytes = byteCount(b);
    int i = 0, j = 0;
    while (i < aBytes && j < bBytes) {
        const int n = std::min(characterBytes(*loc, a + i, aBytes - i), kCharLimit);
        const int m = std::min(characterBytes(*loc, b + j, bBytes - j), kCharLimit);
        if (sameLengths && n != m)
            return n < m ? -1 : 1;
        const LoweredChar x(*loc, a + i, n), y(*loc, b + j, m);
        if (const int order = orderOf(*loc, x, y); order != 0)
            return order;
        i += n;
        j += m;
    }
    return (i < aBytes) - (j < bBytes);
}

} // namespace

ITSSString::ITSSString(const char *s) : ITSSString(s, byteCount(s)) {}

ITSSString::ITSSString(const char *s, int n) : text(local)
{
    if (n >= kLocal) {
        text = copyOf(s, n);
        return;
    }
    std::memcpy(local, s, static_cast<size_t>(n));
    local[n] = '\0';
}

ITSSString::~ITSSString()
{
    if (text != local)
        delete[] text;
}

ITString ITSSString::StringOf(const char *s, int n)
{
    ITString made;
    if (n >= 0 && (s != nullptr || n == 0))
        made.buffer = new ITSSString(s != nullptr ? s : "", n);
    return made;
}

void ITSSString::Assign(ITString &into, const char *s, int n)
{
    ITSSString *own = into.buffer;
    if (own == nullptr || own->refcount != 1 || own->text != own->local || s == nullptr || n < 0 || n >= kLocal) {
        into = StringOf(s, n);
        return;
    }
    std::memcpy(own->local, s, static_cast<size_t>(n));
    own->local[n] = '\0';
}

void ITSSString::adopt(char *made, int n)
{
    if (text != local)
        delete[] text;
    if (n >= kLocal) {
        text = made;
        return;
    }
    std::memcpy(local, made, static_cast<size_t>(n) + 1);
    delete[] made;
    text = local;
}

int ITSSString::Bytes() const
{
    return byteCount(text);
}

void ITSSString::append(const char *s)
{
    const int old = Bytes(), added = byteCount(s);
    char *joined = new char[static_cast<size_t>(old) + static_cast<size_t>(added) + 1];
    std::memcpy(joined, text, static_cast<size_t>(old));
    std::memcpy(joined + old, s, static_cast<size_t>(added) + 1);
    adopt(joined, old + added);
}

void ITSSString::trim(const char *c)
{
    if (charLimit(c) < 1)
        return;
    LocaleUse loc;
    if (char *last = loc->MRScan(text, c, -1, charLimit(c)); last != nullptr)
        *last = '\0';
}

void ITSSString::trimwhite()
{
    LocaleUse loc;
    const int bytes = Bytes();
    int runStart = -1;
    for (int pos = 0; pos < bytes;) {
        const int n = characterBytes(*loc, text + pos, bytes - pos);
        if (loc->IsSpace(text + pos, std::min(n, kCharLimit)) != 0) {
            if (runStart < 0)
                runStart = pos;
        } else {
            runStart = -1;
        }
        pos += n;
    }
    if (runStart >= 0)
        std::memset(text + runStart, 0, static_cast<size_t>(bytes - runStart));
}

int ITSSString::equal(const char *s) const
{
    LocaleUse loc;
    return loc->MCollate(text, s, -1, -1) == 0 ? 1 : 0;
}

int ITSSString::lessThan(const char *s) const
{
    LocaleUse loc;
    return loc->MCollate(text, s, -1, -1) < 0 ? 1 : 0;
}

int ITSSString::equalNoCase(const char *s) const
{
    if (Bytes() != byteCount(s))
        return 0;
    return compareNoCase(text, s, true) == 0 ? 1 : 0;
}

int ITSSString::lessThanNoCase(const char *s) const
{
    return compareNoCase(text, s, false) < 0 ? 1 : 0;
}

int ITSSString::length() const
{
    LocaleUse loc;
    return loc->MLength(text, -1);
}

const char *ITSSString::scan(const char *c) const
{
    if (charLimit(c) < 1)
        return nullptr;
    LocaleUse loc;
    return loc->MScan(text, c, -1, charLimit(c));
}

int ITSSString::isQuoted() const
{
    const int bytes = Bytes();
    if (bytes < 1 || (text[0] != '\'' && text[0] != '"'))
        return 0;
    LocaleUse loc;
    const char *last = loc->MRScan(text, text, -1, 1);
    return last == text + bytes - 1 ? 1 : 0;
}

int ITSSString::unquote()
{
    if (isQuoted() == 0)
        return 0;
    // A lone quote character is quoted too; it leaves the empty text.
    const int inner = std::max(Bytes() - 2, 0);
    adopt(copyOf(text + 1, inner), inner);
    return 1;
}
