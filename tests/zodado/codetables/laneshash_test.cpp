// The hash of a table image's texts and forms: the processor's CRC32C instruction and the table give the
// same hash for every length and alignment, the one a reference computation of the lanes gives; any one
// bit changed anywhere, or any cut from the end, changes the hash.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zodado/codetables/laneshash.h"

namespace {

std::vector<unsigned char> randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

std::string bytesUpTo(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// Values from a reference computation written apart from the library: bitwise CRC32C lanes, their words
// dealt in turn, the lanes folded with the length.
TEST(LanesHash, HashesAreTheReferenceComputations)
{
    const struct {
        std::string bytes;
        uint64_t hash;
    } cases[] = {
        {"", 0x1FF5C2923A788D2CULL},
        {"1234567", 0xF59F42375729B656ULL},
        {std::string(1, '\0'), 0x504F08814238AC89ULL},
        {"123456789", 0x0EF25B76B605A3F8ULL},
        {bytesUpTo(100), 0x2402C9904A0797C0ULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
        EXPECT_EQ(gl::multi::lanesHash(bytes, c.bytes.size()), c.hash);
        EXPECT_EQ(gl::multi::lanesHashByTable(bytes, c.bytes.size()), c.hash);
    }
}

// Every length up to several stripes, and large forms, at each of the eight alignments of their start.
TEST(LanesHash, TheInstructionAndTheTableGiveTheSameHash)
{
    const std::vector<unsigned char> bytes = randomBytes(70000, 7);
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back(size);
    sizes.insert(sizes.end(), {4095, 4096, 4097, 65536 + 5, 69990});
    for (size_t size : sizes) {
        for (size_t start = 0; start < 8; ++start) {
            SCOPED_TRACE(testing::Message() << size << " from " << start);
            ASSERT_EQ(gl::multi::lanesHash(bytes.data() + start, size), gl::multi::lanesHashByTable(bytes.data() + start, size));
        }
    }
}

// Long inputs go four lanes at a time through carry-less products where the processor has them: every
// number of whole blocks with every tail after them, at every alignment, and random lengths of random
// bytes up to a large form's, give the table's hash.
TEST(LanesHash, FoldedLanesGiveTheTablesHash)
{
    const std::vector<unsigned char> bytes = randomBytes(300000, 11);
    for (size_t size = 500; size <= 1600; ++size) {
        for (size_t start = 0; start < 8; start += 3) {
            SCOPED_TRACE(testing::Message() << size << " from " << start);
            ASSERT_EQ(gl::multi::lanesHash(bytes.data() + start, size), gl::multi::lanesHashByTable(bytes.data() + start, size));
        }
    }
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        const size_t size = random() % 280000;
        const size_t start = random() % 64;
        SCOPED_TRACE(testing::Message() << size << " from " << start);
        ASSERT_EQ(gl::multi::lanesHash(bytes.data() + start, size), gl::multi::lanesHashByTable(bytes.data() + start, size));
    }
}

TEST(LanesHash, EveryBitChangedAndEveryCutChangesTheHash)
{
    for (size_t size : {1U, 13U, 32U, 77U, 300U, 1100U}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes = randomBytes(size, static_cast<unsigned>(size));
        const uint64_t whole = gl::multi::lanesHash(bytes.data(), size);
        for (size_t at = 0; at < size; ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                bytes[at] ^= static_cast<unsigned char>(1U << bit);
                ASSERT_NE(gl::multi::lanesHash(bytes.data(), size), whole) << at << " bit " << bit;
                bytes[at] ^= static_cast<unsigned char>(1U << bit);
            }
        }
        for (size_t cut = 1; cut <= size; ++cut)
            ASSERT_NE(gl::multi::lanesHash(bytes.data(), size - cut), whole) << cut;
    }
}

} // namespace
