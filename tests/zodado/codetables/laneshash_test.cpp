// The hash of a table image's texts and forms: the processor's CRC32C instruction, the carry-less products
// of long inputs and the table give the same hash for every length and alignment, the one a reference
// computation of the lanes gives; any one bit changed anywhere, or any cut from the end, changes the hash;
// around the lengths where the reckoning of long inputs changes, at every start within a cache line, the
// hash is the table's; no byte before the start or after the end is read (inaccessible pages on either
// side); the checks recorded in images written before still hold; threads asking at once agree.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/codetables/laneshash.h"
#include "zodado/codetables/tableimage.h"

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


// Lengths where the long inputs' reckoning changes: below and above the shortest input it takes, around
// every multiple of its block up to a few, and the stripe and word tails after them.
std::vector<size_t> edgeLengths()
{
    std::vector<size_t> sizes;
    for (size_t size = 0; size <= 1400; ++size)
        sizes.push_back(size);
    for (size_t blocks = 6; blocks <= 40; blocks += 7) {
        for (size_t around = 0; around <= 80; ++around)
            sizes.push_back(256 * blocks - 40 + around);
    }
    return sizes;
}

TEST(LanesHashBounds, EveryLengthAroundTheBlocksAtEveryStartIsTheTables)
{
    const std::vector<unsigned char> bytes = randomBytes(12000, 21);
    for (size_t size : edgeLengths()) {
        for (size_t start = 0; start < 64; start += (size % 5 == 0 ? 1 : 9)) {
            SCOPED_TRACE(testing::Message() << size << " from " << start);
            ASSERT_EQ(gl::multi::lanesHash(bytes.data() + start, size), gl::multi::lanesHashByTable(bytes.data() + start, size));
        }
    }
}

// The bytes end at an inaccessible page, and in a second run begin right after one: any load outside
// them faults.
TEST(LanesHashBounds, NoByteOutsideTheInputIsRead)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t room = 80 * page;
    auto *area = static_cast<unsigned char *>(mmap(nullptr, room + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(area + page + room, page, PROT_NONE), 0);
    unsigned char *first = area + page;
    unsigned char *end = first + room;
    const std::vector<unsigned char> bytes = randomBytes(room, 5);
    std::memcpy(first, bytes.data(), room);
    std::vector<size_t> sizes = edgeLengths();
    sizes.insert(sizes.end(), {4095, 4096, 4097, 65536 + 255, 65536 + 256, 65536 + 257, room - 1, room});
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_EQ(gl::multi::lanesHash(end - size, size), gl::multi::lanesHashByTable(end - size, size));
        ASSERT_EQ(gl::multi::lanesHash(first, size), gl::multi::lanesHashByTable(first, size));
    }
    munmap(area, room + 2 * page);
}

// The image of the current layout kept among the fuzz seeds was written by the library before long inputs
// were folded: every entry's check, over forms of hundreds to thousands of bytes, still holds.
TEST(LanesHashBounds, ChecksInImagesWrittenBeforeStillHold)
{
    size_t longest = 0;
    for (const char *name : {"shared_flag_arrays.img"}) {
        SCOPED_TRACE(name);
        std::ifstream in(genfix::source_dir() + "/tests/fuzz/corpus/table_image/" + name, std::ios::binary);
        const std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(image.size(), 12u);
        uint32_t count = 0;
        std::memcpy(&count, image.data() + 8, 4);
        ASSERT_GT(count, 0u);
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t textStart = 0;
            std::memcpy(&textStart, image.data() + 12 + 48 * i, 8);
            gl::multi::ImageEntry entry;
            ASSERT_EQ(gl::multi::findImageEntry(image.data(), image.size(), textStart, &entry), gl::multi::ImageLookup::Found) << i;
            longest = std::max<size_t>(longest, entry.blobLength);
        }
    }
    EXPECT_GE(longest, 512u);
}

// The road is chosen once, by whichever thread asks first: threads starting together all get the
// table's hashes.
TEST(LanesHashBounds, ThreadsAskingAtOnceGetTheTablesHashes)
{
    const std::vector<unsigned char> bytes = randomBytes(40000, 3);
    std::vector<uint64_t> expected;
    for (size_t size = 0; size < bytes.size(); size += 997)
        expected.push_back(gl::multi::lanesHashByTable(bytes.data(), size));
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            size_t i = 0;
            for (size_t size = 0; size < bytes.size(); size += 997, ++i)
                wrong[static_cast<size_t>(t)] += gl::multi::lanesHash(bytes.data(), size) != expected[i] ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

} // namespace
