// utf8blocks.cpp: the block check of utf8blocks.h. Each block of 32 bytes is sorted into classes by
// a few comparisons, one bit a byte: the continuation bytes the first bytes call for must then be exactly
// the continuation bytes there are. A character whose quarter of second bytes under its first byte holds
// only characters needs nothing more (most scripts' letters; a quarter, not the whole first byte, because
// most first bytes have a few unassigned sequences); any other costs one look-up in the rows.

#include "zodado/multibyte/utf8blocks.h"

#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TSN_UTF8_BLOCKS 1
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TSN_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define TSN_UNDER_VALGRIND() false
#endif

namespace gl::mb {

namespace {

// Whether the character of two or three bytes whose first byte b is followed by c and d is held by the
// rows. c and d must be readable; they are trusted only where the shape has been checked.
inline uint64_t heldBit(const Utf8Rows &rows, unsigned b, unsigned c, unsigned d)
{
    const bool isThree = b >= 0xE0;
    const uint64_t row = rows.rows[isThree ? Utf8Rows::kTwoRows + (b & 15) * 64 + (c & 63) : (b - 0xC2) & 31];
    return row >> ((isThree ? d : c) & 63);
}

} // namespace

#if defined(TSN_UTF8_BLOCKS)

namespace {

constexpr int kBlock = 32;
constexpr uintptr_t kPage = 4096;

__attribute__((target("avx2"))) inline uint32_t lanes(__m256i m)
{
    return static_cast<uint32_t>(_mm256_movemask_epi8(m));
}

// A vector's bytes, read from memory rather than built at each call.
struct alignas(32) Bytes32 {
    signed char b[32];
};

constexpr Bytes32 splat(int x)
{
    Bytes32 out{};
    for (signed char &c : out.b)
        c = static_cast<signed char>(x);
    return out;
}

// The same sixteen bytes in both halves, as the byte shuffles read a table in each.
constexpr Bytes32 twice(std::initializer_list<int> sixteen)
{
    Bytes32 out{};
    int i = 0;
    for (const int x : sixteen) {
        out.b[i] = static_cast<signed char>(x);
        out.b[i + 16] = static_cast<signed char>(x);
        ++i;
    }
    return out;
}

constexpr Bytes32 kLowHalf = splat(0x0F);
constexpr Bytes32 kQuarterBits = splat(3);
constexpr Bytes32 kAfterContinuation = splat(-64); // 0xC0, the byte after the last continuation byte
constexpr Bytes32 kHighOfThree = splat(0x0E);
// First bytes of two (high half C or D; C0 and C1, never characters, have empty rows) by the high half.
constexpr Bytes32 kTwoByHigh = twice({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -128, -128, 0, 0});
// The bit of a quarter in the tables of whole quarters, by the high half: 4 more under D_.
constexpr Bytes32 kQuarterShift = twice({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0});
constexpr Bytes32 kBitOf = twice({1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0});

__attribute__((target("avx2"))) inline __m256i vec(const Bytes32 &bytes)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(bytes.b));
}

__attribute__((target("avx2"))) inline __m256i bothHalves(const unsigned char *table)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table)));
}

bool nearPageEnd(const unsigned char *q)
{
    return (reinterpret_cast<uintptr_t>(q) & (kPage - 1)) > kPage - kBlock - 1;
}

// The bytes of a block of 32 from q sorted into classes, one bit a byte.
struct Classes {
    uint32_t nul;
    uint32_t high;         // 80..FF
    uint32_t continuation; // 80..BF
    uint32_t two;          // first bytes of two
    uint32_t three;        // first bytes of three
    uint32_t partial;      // bytes whose quarter of second bytes under them is not whole (read as first bytes)
};

// The classes of the block from q, read whole with the byte after it: the bytes past the NUL lie in the
// same page; the address sanitizer would still call them out of bounds.
__attribute__((no_sanitize("address"), target("avx2"), always_inline)) inline Classes
classesAt(__m256i wholeTwo, __m256i wholeThree, const unsigned char *q)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
    const __m256i lowHalf = _mm256_and_si256(v, vec(kLowHalf));
    const __m256i highHalf = _mm256_and_si256(_mm256_srli_epi16(v, 4), vec(kLowHalf));
    const __m256i underE = _mm256_cmpeq_epi8(highHalf, vec(kHighOfThree));
    // Each first byte's quarter of second bytes, looked up in the tables of its half.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 1));
    const __m256i quarter = _mm256_and_si256(_mm256_srli_epi16(next, 4), vec(kQuarterBits));
    const __m256i quarters = _mm256_or_si256(_mm256_and_si256(underE, _mm256_shuffle_epi8(wholeThree, lowHalf)),
                                             _mm256_andnot_si256(underE, _mm256_shuffle_epi8(wholeTwo, lowHalf)));
    const __m256i bit =
        _mm256_shuffle_epi8(vec(kBitOf), _mm256_add_epi8(_mm256_shuffle_epi8(vec(kQuarterShift), highHalf), quarter));
    return {lanes(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())),
            lanes(v),
            lanes(_mm256_cmpgt_epi8(vec(kAfterContinuation), v)),
            lanes(_mm256_shuffle_epi8(vec(kTwoByHigh), highHalf)),
            lanes(underE),
            lanes(_mm256_cmpeq_epi8(_mm256_and_si256(quarters, bit), _mm256_setzero_si256()))};
}

// Whether the first bytes of two and three call for exactly the continuation bytes there are up to the
// NUL (reach, where a call means a character cut off), none beyond the bytes kept, and every other byte
// 80..FF of those kept is a first byte. The masks are of the string's own bytes.
inline bool shapeHolds(uint64_t high, uint64_t continuation, uint64_t two, uint64_t three, uint64_t reach,
                       uint64_t kept)
{
    const uint64_t calledFor = two << 1 | three << 1 | three << 2;
    return (((calledFor ^ continuation) & reach) | (calledFor & ~kept) | (high & kept & ~(continuation | two | three))) ==
           0;
}

// Whether the rows hold each character whose first byte is a bit of firsts, at(bit) giving its bytes.
template <typename At> inline bool allHeld(const Utf8Rows &rows, uint64_t firsts, At at)
{
    uint64_t held = 1;
    for (; firsts != 0; firsts &= firsts - 1) {
        const unsigned char *c = at(__builtin_ctzll(firsts));
        held &= heldBit(rows, c[0], c[1], c[2]);
    }
    return (held & 1) != 0;
}

// The string from p, a block at a time. A block that would reach into the next page is left to the steps
// through the tree. A character that does not fit in a block starts the next one, so that no look-up reads
// past the block. Most strings end in their first block, so that the loop is left where it is entered.
// Inlined in both calls, which share the tables' vectors.
__attribute__((no_sanitize("address"), target("avx2"), always_inline)) inline bool
stringAt(const Utf8Rows &rows, __m256i wholeTwo, __m256i wholeThree, const unsigned char *p)
{
    for (const unsigned char *q = p;;) {
        if (nearPageEnd(q))
            return false;
        const Classes c = classesAt(wholeTwo, wholeThree, q);
        const uint64_t nul = c.nul;
        const uint64_t nulBit = nul & (0u - nul);
        const uint64_t all = 0xFFFFFFFFu;
        const uint64_t inside = (nulBit - 1) & all; // the string's bytes (all without a NUL)
        uint64_t two = c.two & inside;
        uint64_t three = c.three & inside;
        // A character that runs past the block where no NUL ends it is read from the next block.
        const uint64_t cut = ((two | three) >> (kBlock - 1) << (kBlock - 1) | (three >> (kBlock - 2) & 1) << (kBlock - 2)) &
                             (0u - static_cast<uint64_t>(nul == 0));
        const uint64_t kept = ((cut & (0u - cut)) - 1) & all;
        two &= kept;
        three &= kept;
        // A call that reaches the character left to the next block is one cut off too.
        const uint64_t reach = ((nulBit << 1) - 1) & kept;
        if (!shapeHolds(c.high & inside, c.continuation & inside, two, three, reach, kept | ~all))
            return false;
        if (!allHeld(rows, (two | three) & c.partial, [q](int i) { return q + i; }))
            return false;
        if (nul != 0)
            return true;
        q += __builtin_ctzll(cut | (uint64_t{1} << kBlock));
    }
}

// Both strings, one after the other, where either goes on past the block at its start: out of line, so
// that the usual call, whose strings both end there, keeps no registers for the loop.
__attribute__((no_sanitize("address"), target("avx2"), noinline)) bool eachString(const Utf8Rows &rows,
                                                                                const unsigned char *p1,
                                                                                const unsigned char *p2)
{
    const __m256i wholeTwo = bothHalves(rows.wholeTwo);
    const __m256i wholeThree = bothHalves(rows.wholeThree);
    return stringAt(rows, wholeTwo, wholeThree, p1) && stringAt(rows, wholeTwo, wholeThree, p2);
}

} // namespace

bool blockCheckRuns()
{
    __builtin_cpu_init(); // a lead table may be made before the constructor that reads the processor runs
    // A block reads past the string's NUL (within its page): a memory checker such as valgrind calls those
    // bytes uninitialised or outside the string's heap block, so under one the strings are stepped through
    // character by character, reading their own bytes alone. The answer is asked once per lead table.
    return __builtin_cpu_supports("avx2") && !TSN_UNDER_VALGRIND();
}

__attribute__((no_sanitize("address"), target("avx2"))) bool surelyValid(const Utf8Rows &rows,
                                                                         const unsigned char *p)
{
    return rows.usable && stringAt(rows, bothHalves(rows.wholeTwo), bothHalves(rows.wholeThree), p);
}

// Most strings a comparison checks end in the block at their start: then both are checked at once, the
// classes of the first in the low half of each word and the second's in the high half, so that the work
// on the masks is done once for the two. A call that crosses from the first string's half into the
// second's comes from a character the first string's NUL cuts off, which the first half already counts.
__attribute__((no_sanitize("address"), target("avx2"))) bool surelyValidPair(const Utf8Rows &rows,
                                                                             const unsigned char *p1,
                                                                             const unsigned char *p2)
{
    if (!rows.usable)
        return false;
    const __m256i wholeTwo = bothHalves(rows.wholeTwo);
    const __m256i wholeThree = bothHalves(rows.wholeThree);
    if (!nearPageEnd(p1) && !nearPageEnd(p2)) {
        const Classes a = classesAt(wholeTwo, wholeThree, p1);
        const Classes b = classesAt(wholeTwo, wholeThree, p2);
        if (a.nul != 0 && b.nul != 0) {
            const auto both = [](uint32_t first, uint32_t second) { return first | uint64_t{second} << 32; };
            const uint64_t nul = both(a.nul, b.nul);
            // Each half's bytes up to its first NUL: one subtraction for both halves, neither of which
            // borrows from the other.
            const uint64_t reach = nul ^ (nul - both(1, 1));
            const uint64_t inside = reach & ~nul;
            const uint64_t two = both(a.two, b.two) & inside;
            const uint64_t three = both(a.three, b.three) & inside;
            if (!shapeHolds(both(a.high, b.high) & inside, both(a.continuation, b.continuation) & inside, two, three,
                            reach, ~uint64_t{0}))
                return false;
            return allHeld(rows, (two | three) & both(a.partial, b.partial),
                           [p1, p2](int i) { return i < kBlock ? p1 + i : p2 + (i - kBlock); });
        }
    }
    return eachString(rows, p1, p2);
}

#else

bool blockCheckRuns() { return true; }

// As the block check, it answers only where the four bytes at the string's start lie in its page, which a
// caller then reads at once (headOf).
bool surelyValid(const Utf8Rows &rows, const unsigned char *p)
{
    if (!rows.usable || !headReadable(p))
        return false;
    for (;;) {
        const unsigned b = *p;
        if (b == 0)
            return true;
        if (b < 0x80) {
            ++p;
            continue;
        }
        const int n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : 0;
        if (n == 0 || (p[1] & 0xC0) != 0x80 || (n == 3 && (p[2] & 0xC0) != 0x80) ||
            (heldBit(rows, b, p[1], n == 3 ? p[2] : 0) & 1) == 0)
            return false;
        p += n;
    }
}

bool surelyValidPair(const Utf8Rows &rows, const unsigned char *p1, const unsigned char *p2)
{
    return surelyValid(rows, p1) && surelyValid(rows, p2);
}

#endif

} // namespace gl::mb
