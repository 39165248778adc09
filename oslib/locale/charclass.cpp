// The OS layer's character-class table and case maps: their built-in contents, the reload from the
// system library's classification (used when DBNLS asks for the process locale), and the byte case
// conversions through them.

#include "oslib/locale/charclass.h"

#include <array>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstring>
#include <mutex>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "oslib/control/ostcb.h"

namespace {

struct ClassRange {
    int first;
    int last;
    unsigned char bits;
};

// Built-in classes by character; the high half is a fixed Latin-like split (lower-case, punctuation).
constexpr ClassRange kBuiltinClasses[] = {
    {0x00, 0x08, QZ_CNTRL},           {0x09, 0x0D, QZ_CNTRL | QZ_SPACE}, {0x0E, 0x1F, QZ_CNTRL},
    {0x20, 0x20, QZ_SPACE | QZ_PRINT}, {0x21, 0x2F, QZ_PUNCT},           {0x30, 0x39, QZ_DIGIT},
    {0x3A, 0x40, QZ_PUNCT},           {0x41, 0x46, QZ_UPPER | QZ_HEX},  {0x47, 0x5A, QZ_UPPER},
    {0x5B, 0x60, QZ_PUNCT},           {0x61, 0x66, QZ_LOWER | QZ_HEX},  {0x67, 0x7A, QZ_LOWER},
    {0x7B, 0x7E, QZ_PUNCT},           {0x7F, 0x7F, QZ_CNTRL},           {0x80, 0xAD, QZ_LOWER},
    {0xAE, 0xFF, QZ_PUNCT},
};

constexpr std::array<unsigned char, 258> builtinClassTable()
{
    std::array<unsigned char, 258> table{}; // EOF (index 0) and index 257 stay 0
    for (const ClassRange &r : kBuiltinClasses) {
        for (int c = r.first; c <= r.last; ++c)
            table[c + 1] = r.bits;
    }
    return table;
}

constexpr std::array<unsigned char, 257> builtinCaseMap(bool toLower)
{
    std::array<unsigned char, 257> map{};
    for (int c = 0; c < 256; ++c) {
        map[c] = static_cast<unsigned char>(c);
        if (toLower && c >= 'A' && c <= 'Z')
            map[c] = static_cast<unsigned char>(c - 'A' + 'a');
        if (!toLower && c >= 'a' && c <= 'z')
            map[c] = static_cast<unsigned char>(c - 'a' + 'A');
    }
    return map;
}

constexpr auto kBuiltinClassTable = builtinClassTable();
constexpr auto kBuiltinLowMap = builtinCaseMap(true);
constexpr auto kBuiltinUpMap = builtinCaseMap(false);
static_assert(kBuiltinClassTable[0xA0 + 1] == QZ_LOWER && kBuiltinClassTable[0xE9 + 1] == QZ_PUNCT);

// The class byte of c from the system library's classification in the current LC_CTYPE.
unsigned char systemClass(int c)
{
    unsigned char bits = 0;
    if (std::isupper(c))
        bits |= QZ_UPPER;
    if (std::islower(c))
        bits |= QZ_LOWER;
    if (std::isdigit(c))
        bits |= QZ_DIGIT;
    if (std::isspace(c))
        bits |= QZ_SPACE;
    if (std::ispunct(c))
        bits |= QZ_PUNCT;
    if (std::iscntrl(c))
        bits |= QZ_CNTRL;
    if (std::isxdigit(c))
        bits |= QZ_HEX;
    if (std::isupper(c) || std::islower(c) || std::isdigit(c) || std::ispunct(c) || c == ' ')
        bits |= QZ_PRINT;
    return bits;
}

// The load of the character classes that rldctype does once per process: threads that ask at the same
// time wait for the one that loads, so none reads the tables half written.
int loadCtype()
{
    if (DBNLSset() == 0) {
        rld8bitarr(0);
        return 0;
    }
    std::setlocale(LC_CTYPE, "");
    return ldctypearr();
}

} // namespace

// The tables are constant-initialised from the built-in contents, so they are right before any code runs.
#define TSN_ELEMS4(t, i) t[(i)], t[(i) + 1], t[(i) + 2], t[(i) + 3]
#define TSN_ELEMS16(t, i) TSN_ELEMS4(t, i), TSN_ELEMS4(t, (i) + 4), TSN_ELEMS4(t, (i) + 8), TSN_ELEMS4(t, (i) + 12)
#define TSN_ELEMS64(t, i) \
    TSN_ELEMS16(t, i), TSN_ELEMS16(t, (i) + 16), TSN_ELEMS16(t, (i) + 32), TSN_ELEMS16(t, (i) + 48)
#define TSN_ELEMS256(t) TSN_ELEMS64(t, 0), TSN_ELEMS64(t, 64), TSN_ELEMS64(t, 128), TSN_ELEMS64(t, 192)

extern "C" {

unsigned char _qzctype[258] = {TSN_ELEMS256(kBuiltinClassTable), kBuiltinClassTable[256], kBuiltinClassTable[257]};
unsigned char _qz2lowmap[257] = {TSN_ELEMS256(kBuiltinLowMap), 0};
unsigned char _qz2upmap[257] = {TSN_ELEMS256(kBuiltinUpMap), 0};

} // extern "C"

extern "C" {

int ldctypearr(void)
{
    if (!CheckOsInit())
        return -1;
    TSN_CHARCLASS_LOCK();
    std::memset(_qzctype, 0, sizeof _qzctype);
    for (int c = 0; c < 256; ++c) {
        _qzctype[c + 1] = systemClass(c);
        _qz2lowmap[c] = static_cast<unsigned char>(std::tolower(c));
        _qz2upmap[c] = static_cast<unsigned char>(std::toupper(c));
    }
    return 0;
}

void rld8bitarr(int)
{
    TSN_CHARCLASS_LOCK();
    for (int c = 0x80; c <= 0xFF; ++c)
        _qzctype[c + 1] = QZ_PUNCT;
    for (int c = 0x80; c <= 0xAD; ++c)
        _qzctype[c + 1] = QZ_LOWER;
}

TSN_ROUND_TRIP int rldctype(void)
{
    // Every statement asks: once the tables are loaded the answer is 0 without the once-call's machinery.
    TSN_ROUND_TRIP_DATA static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire))
        return 0;
    static std::once_flag loaded;
    int result = 0;
    std::call_once(loaded, [&result] { result = loadCtype(); });
    done.store(true, std::memory_order_release);
    return result;
}

int rldnlsctype(const char *locale_name)
{
    if (!std::setlocale(LC_CTYPE, locale_name))
        return errnum::kNoCtypeLocale;
    return ldctypearr() == 0 ? 0 : errnum::kNoMemory;
}

int gtolower(int c)
{
    if (c < -1 || c > 255)
        return c;
    return (_qzctype[c + 1] & QZ_UPPER) ? _qz2lowmap[c] : c;
}

int gtoupper(int c)
{
    if (c < -1 || c > 255)
        return c;
    return (_qzctype[c + 1] & QZ_LOWER) ? _qz2upmap[c] : c;
}

} // extern "C"
