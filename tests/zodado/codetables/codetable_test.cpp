// Code tables: insertion, lookups, compression and the text form.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/zodado/stream_fixture.h"
#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_reader.h"

namespace {

struct TableFree {
    void operator()(gl_multi_table *t) const { _gl_free_multi(t); }
};
using Table = std::unique_ptr<gl_multi_table, TableFree>;

struct ErrorHolder {
    int error = 0;
};

Table newTable(uint16_t deflt = 0)
{
    return Table(_gl_create_multi(2, 0, &deflt));
}

gl_multi_key key(std::initializer_list<unsigned char> bytes)
{
    gl_multi_key k{static_cast<int>(bytes.size()), {}};
    std::copy(bytes.begin(), bytes.end(), k.bytes);
    return k;
}

int insert(gl_multi_table *t, std::initializer_list<unsigned char> bytes, uint16_t value)
{
    const gl_multi_key k = key(bytes);
    return _gl_insert_desc_multi(&k, &value, t);
}

uint16_t valueOf(const void *element)
{
    uint16_t v;
    std::memcpy(&v, element, sizeof v);
    return v;
}

std::string textOf(gl_multi_table *t)
{
    return captured([&](FILE *f) { _gl_fprintf_multi(f, t, gl_multi_put_u16); });
}

Table readBack(const std::string &text, int limit = 4)
{
    Table t = newTable();
    TextStream in(text);
    EXPECT_EQ(_gl_fscanf_multi(in.get(), t.get(), limit, gl_multi_get_u16), 0) << text;
    return t;
}

// A small EUC-like code set: ASCII, two-byte 0xA1..0xA3 x 0xA1..0xFE, three-byte 0x8F 0xA1 x.
Table sampleTable()
{
    Table t = newTable();
    for (int b = 0; b < 0x80; ++b)
        insert(t.get(), {static_cast<unsigned char>(b)}, static_cast<uint16_t>(b == 'A' ? 0x5 : 0x1));
    for (int lead = 0xA1; lead <= 0xA3; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            insert(t.get(), {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)},
                   static_cast<uint16_t>(lead == 0xA3 ? 0x4 : 0x80));
    for (int trail = 0xA1; trail <= 0xA4; ++trail)
        insert(t.get(), {0x8F, 0xA1, static_cast<unsigned char>(trail)}, static_cast<uint16_t>(trail));
    return t;
}

TEST(CodeTable, NewTableKnowsNoCharacter)
{
    Table t = newTable();
    ErrorHolder e;
    EXPECT_EQ(_gl_multi_max_length(t.get()), 0);
    EXPECT_EQ(_gl_multi_min_length(t.get()), 4);
    EXPECT_EQ(_gl_retrieve_text_multi_nl("A", t.get(), &e), nullptr);
    EXPECT_EQ(e.error, 1);
}

TEST(CodeTable, CollidingPrefixKeysFailInBothOrders)
{
    Table shortFirst = newTable();
    EXPECT_EQ(insert(shortFirst.get(), {0x41}, 1), 0);
    EXPECT_EQ(insert(shortFirst.get(), {0x41, 0x42}, 2), -1);
    Table longFirst = newTable();
    EXPECT_EQ(insert(longFirst.get(), {0x41, 0x42}, 2), 0);
    EXPECT_EQ(insert(longFirst.get(), {0x41}, 1), -1);
    // Reinserting a complete key replaces its element.
    EXPECT_EQ(insert(longFirst.get(), {0x41, 0x42}, 7), 0);
    const gl_multi_key k = key({0x41, 0x42});
    EXPECT_EQ(valueOf(_gl_retrieve_desc_multi(&k, longFirst.get())), 7);
}

TEST(CodeTable, LooksUpByTextWideCharacterAndLimit)
{
    Table t = sampleTable();
    ErrorHolder e;
    int length = 0;
    const unsigned char two[] = {0xA2, 0xB0, 0};
    EXPECT_EQ(valueOf(_gl_retrieve_text_multi(two, t.get(), &length, &e)), 0x80);
    EXPECT_EQ(length, 2);
    const unsigned char three[] = {0x8F, 0xA1, 0xA3};
    EXPECT_EQ(_gl_retrieve_text_multi_nv(three, t.get(), &e), 3);
    EXPECT_EQ(valueOf(_gl_retrieve_wchar_multi_nl(&e, 0x8FA1A3, t.get())), 0xA3);
    EXPECT_EQ(valueOf(_gl_retrieve_wchar_multi_nl(&e, 'A', t.get())), 5);

    EXPECT_EQ(_gl_retrieve_text_multi_limit(two, t.get(), 1, &length, &e), nullptr);
    EXPECT_EQ(e.error, 7);
    EXPECT_EQ(length, 1);
    e.error = 0;
    EXPECT_EQ(_gl_retrieve_text_multi_limit(two, t.get(), 0, &length, &e), nullptr);
    EXPECT_EQ(e.error, 7);
    EXPECT_EQ(length, 0);

    const unsigned char bad[] = {0xA4, 0xA1};
    EXPECT_EQ(_gl_retrieve_text_multi(bad, t.get(), &length, &e), nullptr);
    EXPECT_EQ(e.error, 1);
    EXPECT_EQ(length, 1);
    e.error = 0;
    EXPECT_EQ(_gl_retrieve_wchar_multi_nl(&e, 0xA4A1, t.get()), nullptr);
    EXPECT_EQ(e.error, 1);
}

TEST(CodeTable, WideLookupPadsToTheShortestKey)
{
    Table t = newTable();
    insert(t.get(), {0x00, 0x41}, 9);
    ErrorHolder e;
    EXPECT_EQ(valueOf(_gl_retrieve_wchar_multi_nl(&e, 0x41, t.get())), 9);
}

TEST(CodeTable, LittleEndianUnitsWalkFromTheHighByte)
{
    Table t = newTable();
    insert(t.get(), {0x30, 0x42}, 3);
    ErrorHolder e;
    const unsigned char unit[] = {0x42, 0x30};
    EXPECT_EQ(valueOf(_gl_retrieve_little_endian_unicode_limit(unit, t.get(), 2, 2, &e)), 3);
    EXPECT_EQ(_gl_retrieve_little_endian_unicode_limit(unit, t.get(), 1, 2, &e), nullptr);
    EXPECT_EQ(e.error, 7);
}

// A key shorter than the unit ends the walk at its byte, whose element is the one found.
TEST(CodeTable, LittleEndianUnitsEndAtAShorterKey)
{
    Table t = newTable();
    insert(t.get(), {0x30}, 5);
    insert(t.get(), {0x31, 0x42}, 6);
    ErrorHolder e;
    const unsigned char shortKey[] = {0x99, 0x30};
    const unsigned char longKey[] = {0x42, 0x31};
    EXPECT_EQ(valueOf(_gl_retrieve_little_endian_unicode_limit(shortKey, t.get(), 2, 2, &e)), 5);
    EXPECT_EQ(valueOf(_gl_retrieve_little_endian_unicode_limit(longKey, t.get(), 2, 2, &e)), 6);
}

TEST(CodeTable, WritesARepeatRunAsOneLine)
{
    Table t = newTable();
    for (unsigned char b = 0x20; b <= 0x24; ++b)
        insert(t.get(), {0x00, b}, 1);
    const std::string text = textOf(t.get());
    // Root: flag 1 at 0x00; the child: flags 4 at 0x20..0x24, data 1 there.
    EXPECT_NE(text.find("0000000\n"), std::string::npos);
    EXPECT_NE(text.find("2000100504\n0000000\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 11), "2 2 1 0000\n");
}

TEST(CodeTable, SingleByteTablesComeBackWithEveryByteValid)
{
    Table t = newTable();
    insert(t.get(), {'a'}, 2);
    Table back = readBack(textOf(t.get()));
    ErrorHolder e;
    const unsigned char high[] = {0xE9};
    EXPECT_NE(_gl_retrieve_text_multi_nl(high, back.get(), &e), nullptr);
    EXPECT_EQ(valueOf(_gl_retrieve_text_multi_nl("a", back.get(), &e)), 2);
}

// Every character keeps its element through the text form, compressed and not.
TEST(CodeTable, RoundTripsThroughTextCompressedAndNot)
{
    for (bool compress : {false, true}) {
        Table t = sampleTable();
        if (compress) {
            ASSERT_EQ(_gl_compress_multi(t.get()), 0);
            int data = 0, flags = 0, index = 0;
            _gl_multi_node_count(t.get(), &data, &flags, &index);
            EXPECT_LT(flags, 6); // the three two-byte leads share one flag array
        }
        const std::string text = textOf(t.get());
        Table back = readBack(text);
        EXPECT_EQ(textOf(back.get()), text);
        ErrorHolder e;
        for (int lead = 0xA1; lead <= 0xA3; ++lead) {
            for (int trail = 0x80; trail <= 0xFF; ++trail) {
                const unsigned char c[] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                const void *want = _gl_retrieve_text_multi_nl(c, t.get(), &e);
                const void *got = _gl_retrieve_text_multi_nl(c, back.get(), &e);
                ASSERT_EQ(want == nullptr, got == nullptr);
                if (want != nullptr) {
                    EXPECT_EQ(valueOf(want), valueOf(got));
                }
            }
        }
        EXPECT_EQ(_gl_multi_max_length(back.get()), 3);
        EXPECT_EQ(_gl_multi_min_length(back.get()), 1);
    }
}

TEST(CodeTable, RefusesMalformedText)
{
    struct Case {
        const char *text;
        int limit;
        int error;
    } cases[] = {
        {"5 1 1 0000\n1 0\n0000000\n", 4, 21},
        {"1 1 1 0000\n1 0\n00f0020010101\n0000000\n", 4, 11}, // run past entry 255
        {"1 1 1 0000\n1 0\n00", 4, 11},                       // cut inside a run
        {"1 1 1 zz00\n", 4, 11},                              // default element not hexadecimal
        {"1 1 1 0000\n1 0\n4100101\n0000000\n", 4, 11},       // a key longer than announced
        {"2 1 3 0000\n1 0\n0000000\n1 0 5 0\n", 4, 11},       // shared index beyond the arrays
        {"2 1 3 0000\n4097 0\n", 4, 11},                       // more shared arrays than a table holds
        {"2 1 3 0000\n0 4097\n", 4, 11},
        {"2 1 3 0000\n0 -1\n", 4, 11},
        {"", 4, 11},
    };
    for (const Case &c : cases) {
        Table t = newTable();
        TextStream in(c.text);
        EXPECT_EQ(_gl_fscanf_multi(in.get(), t.get(), c.limit, gl_multi_get_u16), -1) << c.text;
        EXPECT_EQ(_gl_multi_err(t.get()), c.error) << c.text;
    }
}

} // namespace

namespace {

// A table whose text read fails is left empty, so that a caller keeping it never walks a half-built tree.
TEST(CodeTable, FailedReadLeavesAnEmptyTable)
{
    for (const char *text : {"2 1 1 0000\n1 0\n4100101\n0000000\n1 0\n", "2 1 3 0000\n1 0\n4100101\n0000000\n"}) {
        Table t = newTable();
        TextStream in(text);
        ASSERT_EQ(_gl_fscanf_multi(in.get(), t.get(), 4, gl_multi_get_u16), -1) << text;
        EXPECT_EQ(_gl_multi_max_length(t.get()), 0);
        ErrorHolder e;
        EXPECT_EQ(_gl_retrieve_text_multi_nl("AB", t.get(), &e), nullptr);
        EXPECT_EQ(e.error, 1);
    }
}

} // namespace

namespace {

// A table read from text holds exactly the children it was read with, and one read in compressed form
// shares each child index among the nodes of a flag array: a key that needs a new child there is refused
// and the table stays as it was; a key that only completes a byte, or starts children where a node read
// as uncompressed had none, is taken.
TEST(CodeTable, InsertingIntoATableReadFromTextNeverOutgrowsItsNodes)
{
    struct Case {
        bool compressed;
        std::initializer_list<unsigned char> key;
        int result;
    } cases[] = {
        {false, {0xA4, 0xA1}, -1},       // a new child of the root, whose children are all read
        {false, {0x8F, 0xA2, 0xA1}, -1}, // a new child of a node with one child
        {false, {0xA1, 0x50, 0x41}, 0},  // the first child of a node read without any
        {false, {0x90}, 0},              // a byte completed at the root
        {true, {0xA4, 0xA1}, -1},
        {true, {0x8F, 0xA2, 0xA1}, -1},
        {true, {0xA1, 0x50, 0x41}, -1}, // its nodes share their flag arrays and child indexes
    };
    for (const Case &c : cases) {
        Table built = sampleTable();
        if (c.compressed) {
            ASSERT_EQ(_gl_compress_multi(built.get()), 0);
        }
        const std::string text = textOf(built.get());
        Table back = readBack(text);
        const gl_multi_key k = key(c.key);
        const uint16_t value = 0x77;
        EXPECT_EQ(_gl_insert_desc_multi(&k, &value, back.get()), c.result) << c.compressed << " " << int(*c.key.begin());
        ErrorHolder e;
        if (c.result == 0) {
            const void *found = _gl_retrieve_desc_multi(&k, back.get());
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(valueOf(found), value);
        } else {
            EXPECT_EQ(textOf(back.get()), text);
        }
        const unsigned char three[] = {0x8F, 0xA1, 0xA4};
        const void *kept = _gl_retrieve_text_multi_nl(three, back.get(), &e);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(valueOf(kept), 0xA4);
    }
}

// A flag array's shape from the bits its bytes have is the one from each byte, and its child index written
// as a running count is summarise's, whatever the array holds:
// random arrays of each mix of values, and the arrays at the edges (all of one value, one odd byte at
// either end).
TEST(CodeTable, AFlagArraysShapeAndChildIndexFromItsBitsAreTheOnesFromEachByte)
{
    std::vector<std::vector<unsigned char>> arrays;
    std::mt19937 random(54);
    const std::vector<std::vector<unsigned char>> mixes = {
        {0, 4}, {0, 1}, {0, 1, 4}, {1, 4}, {4}, {1}, {0}, {0, 2}, {0, 5}, {0, 4, 5}, {0, 1, 3}, {0, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const std::vector<unsigned char> &mix : mixes) {
        for (int n = 0; n < 50; ++n) {
            std::vector<unsigned char> flags(256);
            for (unsigned char &f : flags)
                f = mix[random() % mix.size()];
            arrays.push_back(flags);
        }
    }
    for (unsigned char odd : {1, 2, 4, 5, 0x80, 0xFF}) {
        for (int at : {0, 15, 16, 128, 255}) {
            std::vector<unsigned char> flags(256, 0);
            flags[at] = odd;
            arrays.push_back(flags);
            flags.assign(256, 4);
            flags[at] = odd;
            arrays.push_back(flags);
            flags.assign(256, 1);
            flags[at] = odd;
            arrays.push_back(flags);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::vector<unsigned char> flags(256);
        for (unsigned char &f : flags)
            f = static_cast<unsigned char>(random());
        arrays.push_back(flags);
    }
    for (const std::vector<unsigned char> &flags : arrays) {
        const gl::multi::reader::Shape fast = gl::multi::reader::shapeOf(flags.data());
        const gl::multi::reader::Shape each = gl::multi::reader::shapeByEachByte(flags.data());
        ASSERT_EQ(fast.more, each.more);
        ASSERT_EQ(fast.completes, each.completes);
        ASSERT_EQ(fast.indexSlot, each.indexSlot);
        // And the child index written sixteen bytes at a time is summarise's.
        unsigned char written[256];
        unsigned char summarised[256];
        std::memset(written, 0xA5, sizeof written);
        gl::multi::reader::writeChildIndex(flags.data(), written);
        gl::multi::reader::summarise(flags.data(), summarised);
        ASSERT_EQ(std::memcmp(written, summarised, sizeof written), 0);
    }
}

} // namespace
