// String and byte-range helpers: source-first copies, unsigned comparisons, blank-padded comparisons
// (a tab sorts before the blank), word comparison and trailing-blank lengths.

#include <gtest/gtest.h>

#include <string>

#include "oslib/storedforms/padstr.h"

namespace {

// The destination is the second argument, the reverse of strcpy and memcpy, and stcopy returns
// that destination. Swapped arguments still compile when both buffers are writable.
TEST(PadStr, CopiesTakeTheSourceFirst)
{
    char buf[16] = "zzzzzzzzzz";
    EXPECT_EQ(stcopy("abc", buf), buf);
    EXPECT_STREQ(buf, "abc");
    stcat("de", buf);
    EXPECT_STREQ(buf, "abcde");

    char bytes[] = "0123456789";
    // Five bytes move from offset 0 to offset 2, giving "0101234789". A plain forward byte loop
    // would reread bytes it had just written and give "0101010789".
    bycopy(bytes, bytes + 2, 5); // overlapping ranges
    EXPECT_STREQ(bytes, "0101234789");
    bylcopy("xy", bytes, 0);
    EXPECT_STREQ(bytes, "0101234789");
    byfill(bytes, 3, '-');
    EXPECT_STREQ(bytes, "---1234789");
    // A negative length counts as nothing to do; converted to an unsigned size it would become a
    // huge one.
    byfill(bytes, -1, '+');
    EXPECT_STREQ(bytes, "---1234789");
}

TEST(PadStr, LengthsAndSearch)
{
    EXPECT_EQ(stleng("hello"), 5);
    EXPECT_EQ(stnleng("hello", 3), 3);
    // The result is the smaller of the string length and the limit, and a zero or negative limit
    // gives 0.
    EXPECT_EQ(stnleng("hello", 9), 5);
    EXPECT_EQ(stnleng("hello", 0), 0);
    EXPECT_EQ(stnleng("hello", -4), 0);

    const char *s = "a\xE9z";
    EXPECT_EQ(stchr(s, 'z'), s + 2);
    // As a signed char 0xE9 is -23, so the search must reduce its argument to a byte before
    // comparing.
    EXPECT_EQ(stchr(s, static_cast<signed char>('\xE9')), s + 1);
    // Unlike strchr, a search for 0 does not find the terminator.
    EXPECT_EQ(stchr(s, 0), nullptr);
    EXPECT_EQ(stchr(s, 'q'), nullptr);
}

// Results are exactly -1, 0 or 1. "a" is 0x61 and sorts before 0xE9, which as a signed value would
// be negative and sort first. "Zeta" precedes "alpha" by byte value, but follows it once case is
// ignored.
TEST(PadStr, ComparisonsAreUnsigned)
{
    struct Case {
        const char *a;
        const char *b;
        int stcmpr;
        int stcmpri;
    };
    const Case cases[] = {
        {"a", "\xE9", -1, -1},
        {"ABC", "abc", -1, 0},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        {"Zeta", "alpha", -1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stcmpr(c.a, c.b), c.stcmpr) << c.a << " / " << c.b;
        EXPECT_EQ(stcmpri(c.a, c.b), c.stcmpri) << c.a << " / " << c.b;
    }
    EXPECT_EQ(bycmpr("ab", "ac", 0), 0);
    EXPECT_EQ(bycmpr("ab", "ac", -5), 0);
    EXPECT_EQ(bycmpr("ab", "ac", 2), -1);
    EXPECT_EQ(bycmpr("\x80", "\x7F", 1), 1);
}

// The shorter field is treated as if blanks followed it. "AB" against "ABC" compares a blank with
// 'C' and gives -1, while "AC" against "ABCD" is decided at the second byte, before any padding
// matters.
TEST(PadStr, CharFieldsCompareAsIfBlankPadded)
{
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {"AB", "AB  ", 0},
        {"AB", "AB\t", 1},       // a tab sorts before the blank: the shorter field is greater
        {"AB\t", "AB", -1},
        {"AB", "ABC", -1},
        {"AB", "AB \x80", -1},   // bytes above 0x7F sort after the blank
        {"AB", "AB", 0},
        {"AC", "ABCD", 1},
        {"", "   ", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(charcmp(c.a.data(), static_cast<int>(c.a.size()), c.b.data(), static_cast<int>(c.b.size())),
                  c.expected)
            << "'" << c.a << "' vs '" << c.b << "'";
    }
}

// The result only tells equal (0) from different (-1) and gives no order: "abd" against "abc" is
// -1 too. Two null pointers are equal, one alone is not, and a count of 0 compares nothing.
TEST(PadStr, WordComparisonStopsAtBlankOrEnd)
{
    struct Case {
        const char *a;
        const char *b;
        int n;
        int expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, 5, 0}, {"abc", nullptr, 5, -1},  {nullptr, "abc", 5, -1},
        {"ab", "abc", 2, 0},      {"ab", "abc", 3, -1},     {"abc", "abc def", 10, 0},
        {"abc ", "abc", 10, 0},   {"abd", "abc", 10, -1},   {"abc", "abd", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cmprstr(c.a, c.b, c.n), c.expected)
            << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL") << " n=" << c.n;
    }
}

TEST(PadStr, TrailingBlankLengthCountsOnlyTheBlank)
{
    EXPECT_EQ(tsn_byleng("   ", 3), 0);
    // The last blank is dropped, but the tab before it stays and counts, which leaves 2.
    EXPECT_EQ(tsn_byleng("a\t ", 3), 2);
    EXPECT_EQ(tsn_byleng("abc", 0), 0);
    EXPECT_EQ(byleng("ab  ", 4), 2);

    char s1[] = "ab  ";
    // A length of -1 makes the function use the string's own length.
    EXPECT_EQ(_sttrmrt(s1, -1), s1);
    EXPECT_STREQ(s1, "ab");
    char s2[] = "ab";
    _sttrmrt(s2, 2);
    EXPECT_STREQ(s2, "ab");
    char s3[] = "ab  cd";
    // Only the first four bytes, "ab  ", are looked at. The terminator goes in after "ab", so the
    // "cd" behind it is cut off as well.
    _sttrmrt(s3, 4);
    EXPECT_STREQ(s3, "ab");

    EXPECT_EQ(_gIsRangeFilled("\xFF\xFF", 2, -1), 1);
    EXPECT_EQ(_gIsRangeFilled("\xFF\xFF", 2, 0xFF), 0); // bytes compare as signed values
    EXPECT_EQ(_gIsRangeFilled("aab", 3, 'a'), 0);
    // An empty range counts as filled, whatever the value.
    EXPECT_EQ(_gIsRangeFilled("x", 0, 'a'), 1);
}

} // namespace
