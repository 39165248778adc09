// laneshash.cpp: the four-lane CRC32C hash of a table image's texts and forms (laneshash.h), by the
// processor's instruction where there is one and by a table elsewhere, both the same function.

#include "zodado/codetables/laneshash.h"

#include <array>

#include "zodado/codetables/littlebytes.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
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

__attribute__((target("sse4.2"))) uint64_t hashByInstruction(const unsigned char *bytes, size_t size)
{
    uint64_t lanes[kLanes] = {~0U, ~0U, ~0U, ~0U};
    // Four stripes a turn of the loop: its counting costs a quarter of what it would a stripe at a time.
    size_t at = 0;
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
