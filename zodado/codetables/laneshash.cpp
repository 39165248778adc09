// laneshash.cpp: the four-lane CRC32C hash of a table image's texts and forms (laneshash.h), by the
// processor's instruction where there is one (long inputs by carry-less products where it has those) and
// by a table elsewhere, all the same function.

#include "zodado/codetables/laneshash.h"

#include <array>

#include "zodado/codetables/littlebytes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gl::multi {
namespace {

constexpr int kLanes = 4;
constexpr size_t kWord = 8;
constexpr size_t kStripe = kLanes * kWord;

// CRC32C's polynomial (Castagnoli), bits reversed as the instruction takes it.
constexpr uint32_t kPolynomial = 0x82F63B78U;

constexpr std::array<uint32_t, 256> makeByteTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1U) != 0 ? kPolynomial : 0U);
        table[b] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kByteTable = makeByteTable();

uint32_t byteStep(uint32_t crc, unsigned char b) { return (crc >> 8) ^ kByteTable[(crc ^ b) & 0xFFU]; }

// The bytes of a word in the order the instruction takes them: lowest address first.
uint32_t wordStep(uint32_t crc, const unsigned char *word)
{
    for (size_t i = 0; i < kWord; ++i)
        crc = byteStep(crc, word[i]);
    return crc;
}

// The lanes' final values, two to a word, folded by a 128-bit product: every bit of either word reaches
// every bit of the hash. The length goes in too, so that bytes cut from the end or added count however
// the lanes end.
uint64_t combine(const uint32_t (&lanes)[kLanes], size_t length)
{
    constexpr uint64_t kKeys[2] = {0xA0761D6478BD642FULL, 0xE7037ED1A0B428DBULL};
    const uint64_t low = (~lanes[0] | static_cast<uint64_t>(~lanes[1]) << 32) ^ length;
    const uint64_t high = ~lanes[2] | static_cast<uint64_t>(~lanes[3]) << 32;
    const unsigned __int128 product = static_cast<unsigned __int128>(low ^ kKeys[0]) * (high ^ kKeys[1]);
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// What follows the last whole stripe: whole words to the lanes in turn, then the last bytes to the lane
// whose turn is next.
uint64_t finish(uint32_t (&lanes)[kLanes], const unsigned char *rest, size_t size, size_t length)
{
    int lane = 0;
    for (; size >= kWord; rest += kWord, size -= kWord, ++lane)
        lanes[lane] = wordStep(lanes[lane], rest);
    for (size_t i = 0; i < size; ++i)
        lanes[lane] = byteStep(lanes[lane], rest[i]);
    return combine(lanes, length);
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"), always_inline)) inline void stripeByInstruction(uint64_t (&lanes)[kLanes], const unsigned char *stripe)
{
    for (int i = 0; i < kLanes; ++i)
        lanes[i] = _mm_crc32_u64(lanes[i], readLittle<uint64_t>(stripe + kWord * static_cast<size_t>(i)));
}

// The CRC32C instruction takes a cycle for eight bytes whatever the lanes, so a locale's first load spends
// tens of microseconds in it. Carry-less products fold sixteen bytes of each lane at once instead: a
// lane's state is kept as a 128-bit remainder of its bytes so far, which moving on by n bits multiplies by
// x^n; modulo the polynomial that is two products of its halves by x^(n+64) and x^n, which a 512-bit
// register makes for the four lanes together. The remainder is turned back into the lane's CRC by the
// instruction itself, so the lanes come out as the instruction would leave them.

// x^n modulo CRC32C's polynomial, the coefficient of x^i in bit i.
constexpr uint32_t powerOfX(unsigned n)
{
    constexpr uint64_t kFullPolynomial = 0x11EDC6F41ULL;
    uint64_t power = 1;
    for (unsigned i = 0; i < n; ++i) {
        power <<= 1;
        if ((power & (uint64_t{1} << 32)) != 0)
            power ^= kFullPolynomial;
    }
    return static_cast<uint32_t>(power);
}

constexpr uint32_t reversedBits(uint32_t value)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit)
        reversed |= ((value >> bit) & 1U) << (31 - bit);
    return reversed;
}

// The factor that moves a half of a remainder on by n bits, in the bit order the instruction uses (the
// highest power in the lowest bit). A product of two such 64-bit halves comes out one bit short of 128,
// which is one power of x more: the factor is x^(n-1).
constexpr uint64_t foldFactor(unsigned n) { return static_cast<uint64_t>(reversedBits(powerOfX(n - 1))) << 32; }

// Four 128-bit remainders per register, one per lane; a block is four registers, two stripes each. A
// lane's own bytes move on by a quarter of those.
constexpr size_t kFoldRegister = 2 * kStripe;
constexpr size_t kFoldBlock = 4 * kFoldRegister;
constexpr unsigned kLaneBitsOfRegister = 8 * kFoldRegister / kLanes;
constexpr unsigned kLaneBitsOfBlock = 8 * kFoldBlock / kLanes;
// Below two blocks the setting up costs about what the products save.
constexpr size_t kFoldFrom = 2 * kFoldBlock;
constexpr size_t kCacheLine = 64;
constexpr size_t kPrefetchAhead = 4096;

// Each remainder moved on by n bits with the next sixteen bytes of its lane added: the half in its low 64
// bits holds the higher powers, so it is multiplied by x^(n+64), the other by x^n.
__attribute__((target("avx512f,vpclmulqdq"), always_inline)) inline __m512i foldOn(__m512i remainders, __m512i factors, __m512i next)
{
    constexpr int kXorOfThree = 0x96;
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(remainders, factors, 0x00),
                                     _mm512_clmulepi64_epi128(remainders, factors, 0x11), next, kXorOfThree);
}

// Two stripes as the four lanes' next sixteen bytes: lane i's word of the first stripe, then of the second.
__attribute__((target("avx512f"), always_inline)) inline __m512i lanesOfTwoStripes(const unsigned char *stripes)
{
    const __m512i byLane = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
    // The zero-masked form, every element kept: the plain one leaves GCC 12 warning of an undefined operand.
    constexpr __mmask8 kEvery = 0xFF;
    return _mm512_maskz_permutexvar_epi64(kEvery, byLane, _mm512_loadu_si512(stripes));
}

template <unsigned kBits> __attribute__((target("avx512f"), always_inline)) inline __m512i factorsFor()
{
    constexpr auto low = static_cast<long long>(foldFactor(kBits + 64));
    constexpr auto high = static_cast<long long>(foldFactor(kBits));
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// The lanes, from their start, over the whole blocks of the bytes (at least one): how many bytes that is.
// Four registers of remainders run side by side, each a block apart, and are folded into one at the end.
__attribute__((target("avx512f,vpclmulqdq,sse4.2"))) size_t foldBlocks(const unsigned char *bytes, size_t size, uint64_t (&lanes)[kLanes])
{
    const size_t blocks = size / kFoldBlock;
    // A lane's starting value is added to its first four bytes.
    const __m512i start = _mm512_set_epi64(0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF);
    __m512i first = _mm512_xor_si512(lanesOfTwoStripes(bytes), start);
    __m512i second = lanesOfTwoStripes(bytes + kFoldRegister);
    __m512i third = lanesOfTwoStripes(bytes + 2 * kFoldRegister);
    __m512i fourth = lanesOfTwoStripes(bytes + 3 * kFoldRegister);
    const __m512i byBlock = factorsFor<kLaneBitsOfBlock>();
    for (size_t b = 1; b < blocks; ++b) {
        const unsigned char *block = bytes + kFoldBlock * b;
        // A first load's bytes come from memory, and the processor's own prefetching stops at each page's
        // end: asking a page ahead keeps the loads ahead of the products (a tenth to a fifth less time on
        // hundreds of kilobytes). A prefetch past the end never faults; its address is reckoned as a
        // number, not as a pointer past the bytes.
        const uintptr_t ahead = reinterpret_cast<uintptr_t>(block) + kPrefetchAhead;
        for (size_t line = 0; line < kFoldBlock; line += kCacheLine)
            _mm_prefetch(reinterpret_cast<const char *>(ahead + line), _MM_HINT_T0);
        first = foldOn(first, byBlock, lanesOfTwoStripes(block));
        second = foldOn(second, byBlock, lanesOfTwoStripes(block + kFoldRegister));
        third = foldOn(third, byBlock, lanesOfTwoStripes(block + 2 * kFoldRegister));
        fourth = foldOn(fourth, byBlock, lanesOfTwoStripes(block + 3 * kFoldRegister));
    }
    const __m512i byRegister = factorsFor<kLaneBitsOfRegister>();
    fourth = foldOn(foldOn(foldOn(first, byRegister, second), byRegister, third), byRegister, fourth);
    alignas(64) uint64_t remainders[2 * kLanes];
    _mm512_store_si512(remainders, fourth);
    for (int i = 0; i < kLanes; ++i)
        lanes[i] = _mm_crc32_u64(_mm_crc32_u64(0, remainders[2 * i]), remainders[2 * i + 1]);
    return blocks * kFoldBlock;
}

bool hasFolding()
{
    static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("vpclmulqdq") != 0;
    return has;
}

__attribute__((target("sse4.2"))) uint64_t hashByInstruction(const unsigned char *bytes, size_t size)
{
    uint64_t lanes[kLanes] = {~0U, ~0U, ~0U, ~0U};
    size_t at = size >= kFoldFrom && hasFolding() ? foldBlocks(bytes, size, lanes) : 0;
    // Four stripes a turn of the loop: its counting costs a quarter of what it would a stripe at a time.
    for (; at + 4 * kStripe <= size; at += 4 * kStripe) {
        stripeByInstruction(lanes, bytes + at);
        stripeByInstruction(lanes, bytes + at + kStripe);
        stripeByInstruction(lanes, bytes + at + 2 * kStripe);
        stripeByInstruction(lanes, bytes + at + 3 * kStripe);
    }
    for (; at + kStripe <= size; at += kStripe)
        stripeByInstruction(lanes, bytes + at);
    uint32_t narrow[kLanes];
    for (int i = 0; i < kLanes; ++i)
        narrow[i] = static_cast<uint32_t>(lanes[i]);
    return finish(narrow, bytes + at, size - at, size);
}

bool hasInstruction()
{
    static const bool has = __builtin_cpu_supports("sse4.2") != 0;
    return has;
}
#endif

} // namespace

uint64_t lanesHashByTable(const unsigned char *bytes, size_t size)
{
    uint32_t lanes[kLanes] = {~0U, ~0U, ~0U, ~0U};
    size_t at = 0;
    for (; at + kStripe <= size; at += kStripe) {
        for (int i = 0; i < kLanes; ++i)
            lanes[i] = wordStep(lanes[i], bytes + at + kWord * static_cast<size_t>(i));
    }
    return finish(lanes, bytes + at, size - at, size);
}

uint64_t lanesHash(const unsigned char *bytes, size_t size)
{
#if defined(__x86_64__)
    if (hasInstruction())
        return hashByInstruction(bytes, size);
#endif
    return lanesHashByTable(bytes, size);
}

} // namespace gl::multi
