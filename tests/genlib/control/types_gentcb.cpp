// The library control block's error words, the string hash table, the six-bit text and the blank test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genlib/control/gentcb.h"

namespace {

// Values are written through the setters and read back through the getters. These words outlive a
// test, so zero is put back before the next one reads them. Both set_toerrno and set_glserror are
// given negative codes, which must come back with their sign.
TEST(ControlBlock, ErrorWordsKeepWhatIsStored)
{
    set_toerrno(-1215);
    EXPECT_EQ(get_toerrno(), -1215);
    set_toerrno(0);
    EXPECT_EQ(set_glserror(-23101), -23101);
    EXPECT_EQ(get_glserror(), -23101);
    set_glserror(0);
    EXPECT_EQ(getgenerr(), 0);
    ASSERT_NE(CheckGenInit(), nullptr);
    EXPECT_EQ(CheckGenInit()->msg_fd, -1);
}

TEST(ControlBlock, ConnectionFactsAreKept)
{
    EXPECT_EQ(gen_setansidb(1), 1);
    EXPECT_EQ(ansidb, 1);
    gen_setansidb(0);
    EXPECT_EQ(tsnGEN_setFloatType(2), 2);
    EXPECT_EQ(tsnGEN_getFloatType(), 2);
    tsnGEN_setFloatType(0);
    // The setter answers with the number it was given, while the getter is compared with
    // GEN_NEW_DBVER and not with that 7.
    EXPECT_EQ(gset_dbver(7), 7);
    EXPECT_EQ(gget_dbver(), GEN_NEW_DBVER);
}

// ghashins gets only an entry's address, so the table has to find the key inside the entry. The
// lookups are checked by address, and payload merely tells the entries apart for a reader.
struct Entry {
    const char *key;
    int payload;
};

// Shifting by 4 and adding each character takes "abc" through 0x61 and 0x672 to 0x6783. Folding
// the top digit 6 back in as 0x60 and then clearing it leaves 0x7E3. That is below 0x10000
// buckets, so the remainder changes nothing; with 13 buckets, 2019 % 13 gives 4.
TEST(HashTable, PjwHashOfAbcIsTheWorkedValue)
{
    EXPECT_EQ(hashpjw("abc", 0x10000), 0x7E3);
    EXPECT_EQ(hashpjw("abc", 13), 0x7E3 % 13);
}

TEST(HashTable, RefusesNonPositiveBucketCounts)
{
    EXPECT_EQ(ghashcreat(0), nullptr);
    EXPECT_EQ(ghashcreat(-5), nullptr);
}

TEST(HashTable, NewestEntryOfAKeyIsFoundFirstAndDeleteUncoversTheOlder)
{
    ghash_table *table = ghashcreat(13);
    ASSERT_NE(table, nullptr);
    Entry older{"cursor1", 1}, newer{"cursor1", 2}, other{"desc", 3};
    ASSERT_EQ(ghashins(table, &older), 1);
    ASSERT_EQ(ghashins(table, &other), 1);
    ASSERT_EQ(ghashins(table, &newer), 1);
    EXPECT_EQ(ghashlook(table, "cursor1"), &newer);
    EXPECT_EQ(ghashlook(table, "desc"), &other);
    // A prefix of a stored key is not a match.
    EXPECT_EQ(ghashlook(table, "cursor"), nullptr);
    EXPECT_EQ(ghashdel(table, "cursor1"), &newer);
    EXPECT_EQ(ghashlook(table, "cursor1"), &older);
    EXPECT_EQ(ghashdel(table, "cursor1"), &older);
    EXPECT_EQ(ghashdel(table, "cursor1"), nullptr);
    // The entry for "desc" is still in the table here. The entries are local variables, so
    // removing the table must not free them.
    ghashremove(table);
}

TEST(HashTable, NullTableDoesNothing)
{
    Entry e{"x", 0};
    EXPECT_EQ(ghashins(nullptr, &e), 0);
    EXPECT_EQ(ghashlook(nullptr, "x"), nullptr);
    EXPECT_EQ(ghashdel(nullptr, "x"), nullptr);
    ghashremove(nullptr);
}

// Characters of the six-bit text of n bytes: 4 per group of 3, 2 or 3 for a final 1 or 2.
size_t textLength(size_t n)
{
    // For 4 bytes this is 4 + 2 = 6, the length of "YWJjZA".
    return n / 3 * 4 + (n % 3 == 0 ? 0 : n % 3 + 1);
}

std::string encode(const std::string &bytes)
{
    // The one extra '#' is a guard. It must survive, which also shows that the conversion adds no
    // terminating zero.
    std::string out(textLength(bytes.size()) + 1, '#');
    conbinto6(bytes.data(), out.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(out.back(), '#'); // nothing written past the text
    out.pop_back();
    return out;
}

std::string decode(const std::string &text)
{
    // The inverse of textLength: 6 characters give 3 + 1 = 4 bytes.
    const size_t n = text.size() / 4 * 3 + (text.size() % 4 == 0 ? 0 : text.size() % 4 - 1);
    std::string out(n + 1, '#');
    con6tobin(text.data(), out.data(), static_cast<int>(text.size()));
    EXPECT_EQ(out.back(), '#');
    out.pop_back();
    return out;
}

TEST(SixBitText, EncodesInBase64BitOrderWithoutPadding)
{
    struct Case {
        std::string bytes, text;
    };
    // The three-byte cases pin the alphabet: all ones is four times 63, written "_"; FB EF BE is
    // four times 62, written "."; 00 10 83 is 0, 1, 2, 3. Their explicit length keeps the leading
    // zero byte in the string.
    const std::vector<Case> cases = {
        {"", ""},
        {"a", "YQ"},
        {"ab", "YWI"},
        {"abc", "YWJj"},
        {"abcd", "YWJjZA"},
        {std::string("\xFF\xFF\xFF", 3), "____"},
        {std::string("\xFB\xEF\xBE", 3), "...."},
        {std::string("\x00\x10\x83", 3), "ABCD"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(decode(c.text), c.bytes) << c.text;
    }
}

TEST(SixBitText, EveryByteSurvivesTheRoundTrip)
{
    // 256 bytes are 85 groups of three and one byte over, so a short final group is covered too.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    EXPECT_EQ(decode(encode(bytes)), bytes);
}

TEST(SixBitText, ReturnsTheSourceAndWritesNothingForNoLength)
{
    char out[4] = {'#', '#', '#', '#'};
    const char *in = "abc";
    EXPECT_EQ(conbinto6(in, out, 0), in);
    EXPECT_EQ(con6tobin(in, out, -1), in);
    EXPECT_EQ(out[0], '#');
}

TEST(BlankString, EmptyAndWhiteSpaceAreBlank)
{
    EXPECT_EQ(strisblank(""), 1);
    EXPECT_EQ(strisblank(" \t "), 1);
    EXPECT_EQ(strisblank(" a"), 0);
}

} // namespace
