// Loads and stores of stored values: big-endian integers at odd addresses, the native and network float
// forms with their NULL pattern, and the CHAR and VARCHAR fields.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "oslib/storedforms/byteorder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A buffer whose data starts at an odd address.
struct OddBuffer {
    // The alignment makes storage start at a multiple of 8, so storage + 1 is sure to be odd. That
    // leaves 31 usable bytes.
    alignas(8) unsigned char storage[32] = {};
    unsigned char *at() { return storage + 1; }
    Bytes bytes(size_t n) { return Bytes(at(), at() + n); }
};

TEST(ByteOrder, IntegersLoadAndStoreBigEndianAtOddAddresses)
{
    // Each value fits in 32 bits, so one number serves both widths. The eight-byte form of a
    // negative one is its sign extension: INT32_MIN gets four FF bytes in front.
    struct Case {
        int64_t value;
        Bytes four;
        Bytes eight;
    };
    const Case cases[] = {
        {-2, {0xFF, 0xFF, 0xFF, 0xFE}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {1, {0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {0x12345678, {0x12, 0x34, 0x56, 0x78}, {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}},
        {INT32_MIN, {0x80, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        OddBuffer buf;
        // stlong also returns the value it stored.
        EXPECT_EQ(stlong(static_cast<int32_t>(c.value), buf.at()), static_cast<int32_t>(c.value));
        EXPECT_EQ(buf.bytes(4), c.four) << c.value;
        // The comparison is made in 64 bits, so a load that lost the sign would give 4294967294
        // for -2 and fail.
        EXPECT_EQ(ldlong(buf.at()), c.value);
        stptr(c.value, buf.at());
        EXPECT_EQ(buf.bytes(8), c.eight) << c.value;
        EXPECT_EQ(ldptr(buf.at()), c.value);
    }
    // A value beyond 32 bits, which shows that the upper four bytes count in the load.
    const unsigned char twoToThe32[] = {0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(ldptr(twoToThe32), int64_t{1} << 32);
}

TEST(ByteOrder, ShortsAreBigEndianButStshortIsHostOrder)
{
    OddBuffer buf;
    stint(-2, buf.at());
    EXPECT_EQ(buf.bytes(2), (Bytes{0xFF, 0xFE}));
    EXPECT_EQ(ldint(buf.at()), -2);
    stint(0x1234, buf.at());
    EXPECT_EQ(ldint(buf.at()), 0x1234);

    stshort(0x0102, buf.at());
    // Copied out with memcpy because the address is odd and must not be read through an int16_t
    // pointer. On a little-endian host the bytes are 02 01, which ldint would read as 0x0201.
    int16_t host;
    std::memcpy(&host, buf.at(), 2);
    EXPECT_EQ(host, 0x0102);
}

TEST(ByteOrder, NetworkFloatFormIsMostSignificantByteFirst)
{
    ASSERT_STREQ(tsn_host_float_format(), std::endian::native == std::endian::little ? "IEEEI" : "IEEEM");
    struct Case {
        int flag;
        Bytes dbl;   // 1.0
        Bytes flt;   // -2.5f
    };
    // 1.0 has the exponent field 0x3FF and no fraction bits. -2.5 is -1.25 times 2, which gives C0
    // 20 00 00.
    const Bytes networkDbl = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    const Bytes networkFlt = {0xC0, 0x20, 0, 0};
    // The host's bytes are taken from a real double instead of being written out, so the cases
    // also hold on a big-endian host, where both forms are the same.
    const Bytes hostDbl = [] {
        double d = 1.0;
        Bytes b(8);
        std::memcpy(b.data(), &d, 8);
        return b;
    }();
    const Bytes hostFlt = [] {
        float f = -2.5f;
        Bytes b(4);
        std::memcpy(b.data(), &f, 4);
        return b;
    }();
    // Flag 1 is the network form; any other word is the host's own image.
    const Case cases[] = {{1, networkDbl, networkFlt}, {0, hostDbl, hostFlt}, {2, hostDbl, hostFlt}};
    for (const Case &c : cases) {
        OddBuffer buf;
        network_stdbl(1.0, buf.at(), c.flag);
        EXPECT_EQ(buf.bytes(8), c.dbl) << "flag " << c.flag;
        EXPECT_EQ(network_lddbl(buf.at(), c.flag), 1.0);
        network_stfloat(-2.5, buf.at(), c.flag);
        EXPECT_EQ(buf.bytes(4), c.flt) << "flag " << c.flag;
        EXPECT_EQ(network_ldfloat(buf.at(), c.flag), -2.5);
    }
    // Pins the host image to the reversed bytes, so on such a host the two forms are known to
    // differ.
    if (std::endian::native == std::endian::little) {
        EXPECT_EQ(hostDbl, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    }
    // The plain forms are the host's image, the float narrowed from the double it is given.
    OddBuffer buf;
    stdbl(1.0, buf.at());
    EXPECT_EQ(buf.bytes(8), hostDbl);
    EXPECT_EQ(lddbl(buf.at()), 1.0);
    stfloat(-2.5, buf.at());
    EXPECT_EQ(buf.bytes(4), hostFlt);
    // 0.1 has no exact float, so the load gives the double nearest to nothing but 0.1f itself;
    // -2.5 above is exact and would not show the narrowing.
    stfloat(0.1, buf.at());
    EXPECT_EQ(ldfloat(buf.at()), static_cast<double>(0.1f));
}

TEST(ByteOrder, FloatNullPatternIsAllOnes)
{
    OddBuffer buf;
    // Starts at a value that is neither answer, so the first check proves that the load wrote it.
    int16_t isnull = -1;

    std::memset(buf.at(), 0xFF, 4);
    float f = ldfltnull(buf.at(), &isnull);
    EXPECT_EQ(isnull, 1);
    // The bits are compared because the all-ones pattern is a NaN, which never equals itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(f), 0xFFFFFFFFu);

    // One bit short of the pattern: still a NaN, but not NULL, so a test for NaN alone would be
    // wrong.
    const unsigned char almost[] = {0xFF, 0xFF, 0xFF, 0xFE};
    std::memcpy(buf.at(), almost, 4);
    f = network_ldfltnull(buf.at(), &isnull, 1);
    EXPECT_EQ(isnull, 0);
    EXPECT_NE(f, f); // loaded as the NaN it is

    // With the NULL argument set the value 3.5 is ignored and all eight bytes become FF.
    stdblnull(3.5, buf.at(), 1);
    EXPECT_EQ(buf.bytes(8), Bytes(8, 0xFF));
    double d = network_lddblnull(buf.at(), &isnull, 1);
    EXPECT_EQ(isnull, 1);
    EXPECT_EQ(std::bit_cast<uint64_t>(d), ~uint64_t{0});

    // The NULL argument comes before the network flag, so 1, 1 stores NULL and 0, 1 below stores
    // 3.5 in network form.
    network_stfltnull(3.5, buf.at(), 1, 1);
    EXPECT_EQ(buf.bytes(4), Bytes(4, 0xFF));
    network_stfltnull(3.5, buf.at(), 0, 1);
    EXPECT_EQ(buf.bytes(4), (Bytes{0x40, 0x60, 0, 0}));
    EXPECT_EQ(network_ldfltnull(buf.at(), &isnull, 1), 3.5f);
    EXPECT_EQ(isnull, 0);
    stfltnull(-1.0, buf.at(), 0);
    EXPECT_EQ(ldfloat(buf.at()), -1.0);
    stdblnull(-1.0, buf.at(), 0);
    EXPECT_EQ(lddblnull(buf.at(), &isnull), -1.0);
    EXPECT_EQ(isnull, 0);
}

TEST(StoredChar, CharFieldsArePaddedWithoutNulAndLoadedWithoutTrailingBlanks)
{
    // The sixth byte is a marker: it must still be '#' after each store into at most five bytes.
    char field[6];
    std::memset(field, '#', sizeof field);
    stchar("ab", field, 5);
    EXPECT_EQ(std::string(field, 6), "ab   #");
    // A null source fills the field with blanks. The width is 4 here, and the fifth blank is left
    // from the call before.
    stchar(nullptr, field, 4);
    EXPECT_EQ(std::string(field, 6), "     #");
    stchar("abcdefgh", field, 5);
    EXPECT_EQ(std::string(field, 6), "abcde#");

    char out[8];
    // Only blanks are dropped: the two after the tab go, while the tab stops the scan and keeps
    // the blank in front of it.
    ldchar("ab \t  ", 6, out);
    EXPECT_STREQ(out, "ab \t");
    char inPlace[] = "xy   ";
    // Source and destination may be the same buffer.
    ldchar(inPlace, 5, inPlace);
    EXPECT_STREQ(inPlace, "xy");
}

TEST(StoredChar, VarcharLengthByteNamesOnlyBytesInTheField)
{
    char out[8];
    // The length byte says 5 but the field holds 3, so the smaller number wins; in the next call
    // the length byte is the smaller.
    ldvarchar("\x05hello", 3, out);
    EXPECT_STREQ(out, "hel");
    ldvarchar("\x02hello", 5, out);
    EXPECT_STREQ(out, "he");

    struct Case {
        const char *src;
        int n;
        std::string expected;
    };
    // The width counts the text without its length byte, so "abc" in 5 takes six bytes. A null
    // source stores length 1 and a zero byte. Literals holding a zero byte need an explicit size,
    // and those with letters after the length are split so that the hex escape does not swallow
    // them.
    const Case cases[] = {
        {nullptr, 10, std::string("\x01\x00", 2)},
        {"abc", 5, std::string("\x03" "abc  ")},
        {"abcdef", 4, std::string("\x04" "abcd")}, // cut at the field
        {"", 2, std::string("\x00  ", 3)},
    };
    for (const Case &c : cases) {
        char field[16];
        std::memset(field, '#', sizeof field);
        stvarchar(c.src, field, c.n);
        EXPECT_EQ(std::string(field, c.expected.size()), c.expected);
        if (c.src) {
            EXPECT_EQ(field[c.expected.size()], '#') << "wrote past the field";
        }
    }
    // A field longer than the one-byte length can say never wraps the length.
    std::string longText(300, 'x');
    // One length byte and 300 bytes of text.
    std::vector<char> field(301, '#');
    stvarchar(longText.c_str(), field.data(), 300);
    // The length stops at 255, where a plain cut to one byte would give 44. The text itself is
    // still written to the end of the field.
    EXPECT_EQ(static_cast<unsigned char>(field[0]), 255);
    EXPECT_EQ(field[300], 'x');
}

} // namespace
