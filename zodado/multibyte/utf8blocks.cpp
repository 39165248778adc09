// utf8blocks.cpp: the block check of utf8blocks.h. Each block of sixteen bytes is sorted into classes by
// a few comparisons, one bit a byte: the continuation bytes the first bytes call for must then be exactly
// the continuation bytes there are. A character whose quarter of second bytes under its first byte holds
// only characters needs nothing more (most scripts' letters; a quarter, not the whole first byte, because
// most first bytes have a few unassigned sequences); any other costs one look-up in the rows.

#include "zodado/multibyte/utf8blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define TSN_UTF8_BLOCKS 1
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

inline uint32_t lanes(__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }

// The lanes whose signed byte lies in [low, high].
inline uint32_t within(__m128i v, int low, int high)
{
    return lanes(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                               _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1)))));
}

// Bytes as the signed comparisons see them.
constexpr int kContinuationLast = -65; // 0xBF
constexpr int kTwoFirst = -62;         // 0xC2
constexpr int kTwoLast = -33;          // 0xDF
constexpr int kThreeFirst = -32;       // 0xE0
constexpr int kThreeLast = -17;        // 0xEF

} // namespace

bool blockCheckRuns() { return __builtin_cpu_supports("ssse3"); }

// A block of sixteen bytes from q, read whole: the bytes past the NUL lie in the same page; the address
// sanitizer would still call them out of bounds. A block that would reach into the next page is left to
// the steps through the tree. A character that does not fit in a block starts the next one, so that no
// look-up reads past the block but for the one byte after a two-byte character that ends its
// fourteenth and fifteenth bytes, and that byte is the string's or its NUL.
__attribute__((no_sanitize("address"), target("ssse3"))) bool surelyValid(const Utf8Rows &rows,
                                                                          const unsigned char *p)
{
    if (!rows.usable)
        return false;
    constexpr uintptr_t kPage = 4096;
    constexpr uintptr_t kBlock = 16;
    const __m128i wholeTwo = _mm_load_si128(reinterpret_cast<const __m128i *>(rows.wholeTwo));
    const __m128i wholeThree = _mm_load_si128(reinterpret_cast<const __m128i *>(rows.wholeThree));
    const __m128i lowHalf = _mm_set1_epi8(0x0F);
    // The bit of a quarter in the tables: 4 more under D_.
    const __m128i quarterShift = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0);
    const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const unsigned char *q = p;;) {
        if ((reinterpret_cast<uintptr_t>(q) & (kPage - 1)) > kPage - kBlock)
            return false;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const uint32_t nul = lanes(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
        const uint32_t nulBit = nul & (0u - nul);
        const uint32_t inside = (nulBit - 1) & 0xFFFF; // the string's bytes (all without a NUL)
        const uint32_t high = lanes(v) & inside;
        const uint32_t continuation = lanes(_mm_cmplt_epi8(v, _mm_set1_epi8(kContinuationLast + 1))) & inside;
        uint32_t two = within(v, kTwoFirst, kTwoLast) & inside;
        uint32_t three = within(v, kThreeFirst, kThreeLast) & inside;
        // A character that runs past the block where no NUL ends it is read from the next block.
        const uint32_t cut = ((two & 0x8000) | (three & 0xC000)) & (0u - static_cast<uint32_t>(nul == 0));
        const uint32_t kept = ((cut & (0u - cut)) - 1) & 0xFFFF;
        two &= kept;
        three &= kept;
        // Where a continuation may be called for: the kept bytes up to the NUL, whose call means a
        // character cut off; a call that reaches the character left to the next block is one cut off too.
        const uint32_t reach = ((nulBit << 1) - 1) & kept;
        const uint32_t calledFor = two << 1 | three << 1 | three << 2;
        if ((((calledFor ^ continuation) & reach) | (calledFor & ~kept & 0xFFFF) |
             (high & kept & ~(continuation | two | three))) != 0)
            return false;
        // Each first byte's quarter of second bytes, looked up in the tables of its half.
        const __m128i low = _mm_and_si128(v, lowHalf);
        const __m128i highHalf = _mm_and_si128(_mm_srli_epi16(v, 4), lowHalf);
        const __m128i quarter = _mm_and_si128(_mm_srli_epi16(_mm_srli_si128(v, 1), 4), _mm_set1_epi8(3));
        const __m128i underE = _mm_cmpeq_epi8(highHalf, _mm_set1_epi8(0x0E));
        const __m128i quarters = _mm_or_si128(_mm_and_si128(underE, _mm_shuffle_epi8(wholeThree, low)),
                                              _mm_andnot_si128(underE, _mm_shuffle_epi8(wholeTwo, low)));
        const __m128i bit = _mm_shuffle_epi8(bitOf, _mm_add_epi8(_mm_shuffle_epi8(quarterShift, highHalf), quarter));
        const uint32_t partial = lanes(_mm_cmpeq_epi8(_mm_and_si128(quarters, bit), _mm_setzero_si128())); // and others
        uint64_t held = 1;
        for (uint32_t first = (two | three) & partial; first != 0; first &= first - 1) {
            const int i = __builtin_ctz(first);
            held &= heldBit(rows, q[i], q[i + 1], q[i + 2]);
        }
        if ((held & 1) == 0)
            return false;
        if (nul != 0)
            return true;
        q += __builtin_ctz(cut | 0x10000);
    }
}

#else

bool blockCheckRuns() { return true; }

bool surelyValid(const Utf8Rows &rows, const unsigned char *p)
{
    if (!rows.usable)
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

#endif

} // namespace gl::mb
