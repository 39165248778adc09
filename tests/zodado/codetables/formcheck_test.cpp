// The check of a table image's binary forms: the processor's CRC32C instruction and the table give the same
// check for every length and alignment; a form shorter than a word checks to its plain CRC32C; any one bit
// changed anywhere in a form, or a byte cut from its end, changes the check.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zodado/codetables/formcheck.h"

namespace {

std::vector<unsigned char> randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

uint64_t checkOf(const std::string &text)
{
    return gl::multi::formCheck(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

TEST(FormCheck, AFormShorterThanAWordChecksToItsCrc32c)
{
    const struct {
        std::string text;
        uint64_t check;
    } cases[] = {
        {"", 0},
        {"1234567", 0x124297EA},
        {std::string(1, '\0'), 0x527D5351},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(checkOf(c.text), c.check);
        EXPECT_EQ(gl::multi::formCheckByTable(reinterpret_cast<const unsigned char *>(c.text.data()), c.text.size()), c.check);
    }
}

// Every length up to several stripes, and large forms, at each of the eight alignments of their start.
TEST(FormCheck, TheInstructionAndTheTableGiveTheSameCheck)
{
    const std::vector<unsigned char> bytes = randomBytes(70000, 7);
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back(size);
    sizes.insert(sizes.end(), {4095, 4096, 4097, 65536 + 5, 69990});
    for (size_t size : sizes) {
        for (size_t start = 0; start < 8; ++start) {
            SCOPED_TRACE(testing::Message() << size << " from " << start);
            ASSERT_EQ(gl::multi::formCheck(bytes.data() + start, size), gl::multi::formCheckByTable(bytes.data() + start, size));
        }
    }
}

TEST(FormCheck, EveryBitChangedAndEveryCutChangesTheCheck)
{
    for (size_t size : {1U, 13U, 32U, 77U, 300U}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> bytes = randomBytes(size, static_cast<unsigned>(size));
        const uint64_t whole = gl::multi::formCheck(bytes.data(), size);
        for (size_t at = 0; at < size; ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                bytes[at] ^= static_cast<unsigned char>(1U << bit);
                ASSERT_NE(gl::multi::formCheck(bytes.data(), size), whole) << at << " bit " << bit;
                bytes[at] ^= static_cast<unsigned char>(1U << bit);
            }
        }
        for (size_t cut = 1; cut <= size; ++cut)
            ASSERT_NE(gl::multi::formCheck(bytes.data(), size - cut), whole) << cut;
    }
}

} // namespace
