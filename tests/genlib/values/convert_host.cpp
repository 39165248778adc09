// Host variables to value records and back: rcvarval and rvalcvar.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genlib/control/gentcb.h"
#include "tests/genlib/values/value_records.h"
#include "value.h"

namespace {

// The runtime's variable-length value record (host codes 121 and 124).
struct VarBinary {
    int16_t flags;
    int32_t length;
    int32_t size;
    int32_t unused;
    char *data;
};

// A host variable goes into a value record and comes back out unchanged.
TEST(HostConversion, EveryHostTypeRoundTrips)
{
    int16_t s = -12;
    int32_t i = 123456;
    int64_t l = -7;
    float f = 2.5f;
    double d = -0.125;
    int32_t date = 45000;
    // Serves both the decimal and the money host below, and is the value that their results are
    // compared with.
    dec_t dec;
    deccvasc("-12.375", 7, &dec);
    dtime_t dt{};
    // The high byte of a qualifier is the number of digits, and the two low hex digits are the
    // first and last unit: 0x0E0A is 14 digits from year to second, as in the text that is parsed
    // next.
    dt.dt_qual = 0x0E0A;
    rstrdtime("2024-05-06 07:08:09", &dt.dt_dec, dt.dt_qual);
    intrvl_t in{};
    in.in_qual = 0x0446;
    rstrinv("-3 04", &in.in_dec, in.in_qual);
    tsn_int8_t i8{};
    tsn_int8cvasc("-9000000000", 11, &i8);
    char boolean = 1;
    char fixbin[4] = {1, 2, 3, 4};

    struct Host {
        const char *name;
        int ctype;
        void *data;
        int len;
        size_t size; // bytes compared; a dec_t is compared by value
    };
    // For datetime and interval hosts, len carries the qualifier instead of a byte count, and size
    // 2 compares just the leading qualifier; their digits are compared separately. A size of 0
    // makes memcmp pass for the two decimals, leaving the check to deccmp.
    const std::vector<Host> hosts = {
        {"short", CTYPE_SHORT, &s, 2, 2},          {"int", CTYPE_INT, &i, 4, 4},
        {"long", CTYPE_LONG, &l, 8, 8},            {"float", CTYPE_FLOAT, &f, 4, 4},
        {"double", CTYPE_DOUBLE, &d, 8, 8},        {"date", CTYPE_DATE, &date, 4, 4},
        {"decimal", CTYPE_DECIMAL, &dec, 22, 0},   {"money", CTYPE_MONEY, &dec, 22, 0},
        {"datetime", CTYPE_DTIME, &dt, 0x0E0A, 2}, {"interval", CTYPE_INTERVAL, &in, 0x0446, 2},
        {"int8", CTYPE_INT8, &i8, 12, 12},         {"boolean", CTYPE_BOOLEAN, &boolean, 1, 1},
        {"fixed binary", CTYPE_FIXBINARY, fixbin, 4, 4}, {"sql integer", SQLT_INTEGER, &i, 4, 4},
        {"sql smallint", SQLT_SMALLINT, &s, 2, 2},
    };
    for (const Host &h : hosts) {
        SCOPED_TRACE(h.name);
        val_t v;
        ASSERT_EQ(rcvarval(static_cast<char *>(h.data), h.ctype, &v, h.len, nullptr), 0);
        EXPECT_EQ(v.v_ind, 0);
        alignas(8) char back[32];
        // A known fill shows whether the conversion writes past the host: the byte at h.size must
        // still be 0x5A.
        std::memset(back, 0x5A, sizeof back);
        int16_t ind = 99;
        ASSERT_EQ(rvalcvar(&v, back, h.ctype, h.len, &ind), 0);
        EXPECT_EQ(ind, 0);
        EXPECT_EQ(std::memcmp(back, h.data, h.size), 0);
        if (h.ctype == CTYPE_DECIMAL || h.ctype == CTYPE_MONEY) {
            EXPECT_EQ(deccmp(reinterpret_cast<dec_t *>(back), &dec), 0);
        } else if (h.ctype == CTYPE_DTIME || h.ctype == CTYPE_INTERVAL) {
            // Intervals are read through dtime_t too, which relies on both types having the
            // qualifier first and the decimal at the same place.
            const auto *sent = static_cast<const dtime_t *>(h.data);
            EXPECT_EQ(deccmp(&reinterpret_cast<dtime_t *>(back)->dt_dec, &sent->dt_dec), 0);
        } else {
            EXPECT_EQ(back[h.size], 0x5A);
        }
    }
}

TEST(HostConversion, CharacterHostsFromText)
{
    struct Case {
        const char *name;
        int ctype;
        const char *text;
        int len;
        std::string host; // the bytes written, up to and including the terminator
        int ind;
    };
    // When text is cut, the indicator receives the full length of the value: "abcdef" in a host of
    // 4 leaves "abc", a terminator and the indicator 6. CHAR pads with blanks up to the
    // terminator, VARCHAR ends at the data, STRING drops trailing blanks, and FIXCHAR uses all
    // bytes without a terminator. For CHAR a length of 0 means no limit. The expected strings are
    // built with explicit lengths, since a zero byte would otherwise end them early.
    const std::vector<Case> cases = {
        {"char cut", CTYPE_CHAR, "abcdef", 4, std::string("abc\0", 4), 6},
        {"char padded", CTYPE_CHAR, "ab", 5, std::string("ab  \0", 5), 0},
        {"string trims", CTYPE_STRING, "abcdef    ", 12, std::string("abcdef\0", 7), 0},
        {"string of blanks", CTYPE_STRING, "   ", 10, std::string("\0", 1), 0},
        {"varchar ends at the data", CTYPE_VARCHAR, "ab", 6, std::string("ab\0", 3), 0},
        {"lvarchar cut", CTYPE_LVARCHAR, "abcdef", 3, std::string("ab\0", 3), 6},
        {"fixchar padded, no terminator", CTYPE_FIXCHAR, "ab", 4, std::string("ab  "), 0},
        {"unlimited char", CTYPE_CHAR, "abcdef", 0, std::string("abcdef\0", 7), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        val_t v = charValue(SQLT_CHAR, c.text);
        char host[32];
        // The fill is neither a blank nor a zero, so a pad or terminator that was not written
        // shows up in the comparison.
        std::memset(host, 'X', sizeof host);
        int16_t ind = 99;
        EXPECT_EQ(rvalcvar(&v, host, c.ctype, c.len, &ind), 0);
        EXPECT_EQ(std::string(host, c.host.size()), c.host);
        EXPECT_EQ(ind, c.ind);
    }
}

TEST(HostConversion, BlankStringsMayStayOneBlank)
{
    // With this variable set, an all-blank value gives one blank in a STRING host, where the table
    // above expects an empty string.
    setenv("BLANK_STRINGS_NOT_NULL", "1", 1);
    val_t v = charValue(SQLT_CHAR, "   ");
    char host[8];
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_STRING, 8, nullptr), 0);
    EXPECT_STREQ(host, " ");
    // The environment belongs to the whole process; leaving the variable set would change the
    // result of later tests with blank strings.
    unsetenv("BLANK_STRINGS_NOT_NULL");
}

TEST(HostConversion, NumbersAndDatesIntoCharacterHosts)
{
    char host[32];
    int16_t ind = 99;
    val_t date = intValue(SQLT_DATE, 45000);
    EXPECT_EQ(rvalcvar(&date, host, CTYPE_VARCHAR, 20, &ind), 0);
    EXPECT_STREQ(host, "03/16/2023");
    val_t number = intValue(SQLT_INTEGER, 42);
    EXPECT_EQ(rvalcvar(&number, host, CTYPE_VARCHAR, 20, &ind), 0);
    // Unlike the date, a number is padded in a VARCHAR host: two digits and 17 blanks fill the 19
    // characters before the terminator. The STRING host below gets the digits alone.
    EXPECT_EQ(std::string(host), "42" + std::string(17, ' '));
    EXPECT_EQ(rvalcvar(&number, host, CTYPE_STRING, 20, &ind), 0);
    EXPECT_STREQ(host, "42");
    val_t big = intValue(SQLT_INTEGER, 123456);
    // Six digits do not fit in three characters. A number is not cut like text, because "123"
    // would be a wrong value; the host is filled with asterisks and the call fails.
    EXPECT_EQ(rvalcvar(&big, host, CTYPE_CHAR, 4, &ind), -1207);
    EXPECT_EQ(std::string(host, 3), "***");
    EXPECT_EQ(ind, 1);
    EXPECT_EQ(get_toerrno(), -1207);
}

TEST(HostConversion, HostTooShortForText)
{
    val_t v = charValue(SQLT_CHAR, "abc");
    char host[4] = {'X', 'X', 'X', 'X'};
    int16_t ind = 0;
    // One byte holds the terminator and no data. That is an error and not a cut, yet the host is
    // still left as an empty string.
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_CHAR, 1, &ind), -1235);
    EXPECT_EQ(host[0], '\0');
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_CHAR, -1, &ind), -1235);
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_FIXCHAR, -2, &ind), -1235);
    // A FILE host does not cut either: three characters into two bytes fail, while four bytes are
    // filled with a blank as padding and no terminator.
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_FILE, 2, &ind), -1235);
    EXPECT_EQ(rvalcvar(&v, host, CTYPE_FILE, 4, &ind), 0);
    EXPECT_EQ(std::string(host, 4), "abc ");
    val_t number = intValue(SQLT_INTEGER, 1);
    EXPECT_EQ(rvalcvar(&number, host, CTYPE_FILE, 4, &ind), -1269);
}

TEST(HostConversion, FloatRangeIsChecked)
{
    val_t v{};
    v.v_type = SQLT_FLOAT;
    // Lies above the largest float, about 3.4e38. The check comes before the store, so the host
    // keeps its 7.0.
    v.v_double = 1e39;
    float f = 7.0f;
    int16_t ind = 0;
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&f), CTYPE_FLOAT, 4, &ind), -1222);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(ind, 1);
    // Lies below the smallest normal float, about 1.2e-38, and is refused instead of losing
    // precision. Zero is smaller still but has to pass, as the next case shows.
    v.v_double = 1e-39;
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&f), CTYPE_FLOAT, 4, &ind), -1222);
    v.v_double = 0.0;
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&f), CTYPE_FLOAT, 4, &ind), 0);
    EXPECT_EQ(f, 0.0f);
}

TEST(HostConversion, IntegerWidthsOfTheHost)
{
    val_t v = intValue(SQLT_INTEGER, -5);
    // Every byte starts out non-zero, so -5 comes out right only if all eight bytes are written
    // with the sign extended.
    int64_t wide = 0x1111111111111111;
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&wide), CTYPE_LONG, 8, nullptr), 0);
    EXPECT_EQ(wide, -5);
    int32_t narrow[2] = {0x11111111, 0x11111111};
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(narrow), CTYPE_INT, 4, nullptr), 0);
    EXPECT_EQ(narrow[0], -5);
    // The second element guards the four bytes behind the host.
    EXPECT_EQ(narrow[1], 0x11111111);
    int16_t s = 0;
    val_t big = intValue(SQLT_INTEGER, 40000);
    int16_t ind = 0;
    EXPECT_EQ(rvalcvar(&big, reinterpret_cast<char *>(&s), CTYPE_SHORT, 2, &ind), -1214);
    EXPECT_EQ(ind, 1);
}

TEST(HostConversion, DecimalHostPrecision)
{
    val_t v{};
    v.v_type = SQLT_DECIMAL;
    v.v_prec = 0x0A03;
    deccvasc("123.456", 7, &v.v_dec);
    dec_t host{};
    // Here the host length is a precision word: 0x0502 allows 5 digits, 2 of them after the point,
    // so 123.456 is rounded to 123.46. For 1234.5 only three integer digits are free, and the call
    // gives -1226.
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&host), CTYPE_DECIMAL, 0x0502, nullptr), 0);
    dec_t expected;
    deccvasc("123.46", 6, &expected);
    EXPECT_EQ(deccmp(&host, &expected), 0);
    val_t big{};
    big.v_type = SQLT_DECIMAL;
    big.v_prec = 0x0A03;
    deccvasc("1234.5", 6, &big.v_dec);
    EXPECT_EQ(rvalcvar(&big, reinterpret_cast<char *>(&host), CTYPE_DECIMAL, 0x0502, nullptr), -1226);
    // Another type into a decimal host converts.
    val_t i = intValue(SQLT_INTEGER, 9);
    EXPECT_EQ(rvalcvar(&i, reinterpret_cast<char *>(&host), CTYPE_MONEY, 22, nullptr), 0);
    deccvasc("9", 1, &expected);
    EXPECT_EQ(deccmp(&host, &expected), 0);
}

TEST(HostConversion, NullValuesSetTheHostPatternAndIndicator)
{
    // The value is an INTEGER in every round: the null pattern follows from the host type and not
    // from the type of the value.
    for (int ctype : {CTYPE_CHAR, CTYPE_SHORT, CTYPE_INT, CTYPE_LONG, CTYPE_FLOAT, CTYPE_DOUBLE, CTYPE_DECIMAL,
                      CTYPE_DATE, CTYPE_DTIME, CTYPE_INTERVAL, CTYPE_INT8, CTYPE_BOOLEAN, SQLT_INTEGER}) {
        SCOPED_TRACE(ctype);
        val_t v{};
        v.v_type = SQLT_INTEGER;
        v.v_ind = -1;
        alignas(8) char host[32];
        // 0x11 is a null pattern for none of these types, so risnull can succeed only if the
        // conversion wrote one.
        std::memset(host, 0x11, sizeof host);
        int16_t ind = 0;
        EXPECT_EQ(rvalcvar(&v, host, ctype, 8, &ind), 0);
        EXPECT_EQ(ind, -1);
        EXPECT_EQ(risnull(ctype, host), 1);
    }
}

TEST(HostConversion, NullIntoACollectionHostOfAnotherKind)
{
    val_t v{};
    v.v_type = SQLT_INTEGER;
    v.v_ind = -1;
    coll_t host{};
    int16_t ind = 0;
    // Success is reported although the kinds do not match, because a null needs no conversion. The
    // mismatch still leaves -9602 in toerrno, so the return value, not toerrno, tells whether the
    // call worked.
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&host), CTYPE_COLLECTION, 120, &ind), 0);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(host.cl_flags & TSN_COLL_ISNULL, TSN_COLL_ISNULL);
    EXPECT_EQ(get_toerrno(), -9602);
}

TEST(HostConversion, CollectionsCopyWithoutOwnership)
{
    val_t v{};
    v.v_type = SQLT_SET;
    v.v_coll.cl_cardinality = 3;
    // Both ownership bits are dropped in the copy and the remaining bit 0x40 is kept. The value
    // record stays the owner; with the bits copied, both sides would claim the same data.
    v.v_coll.cl_flags = TSN_COLL_OWNDATA | TSN_COLL_OWNTYPE | 0x40;
    coll_t host{};
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&host), CTYPE_COLLECTION, 120, nullptr), 0);
    EXPECT_EQ(host.cl_cardinality, 3);
    EXPECT_EQ(host.cl_flags, 0x40u);
    val_t number = intValue(SQLT_INTEGER, 1);
    EXPECT_EQ(rvalcvar(&number, reinterpret_cast<char *>(&host), CTYPE_ROW, 120, nullptr), -9602);
}

TEST(HostConversion, VarBinaryHostsGrowOnlyWhenTheyMay)
{
    val_t v = charValue(SQLT_LVARCHAR, "hello");
    // Starts without a buffer. The conversion allocates one of 6 bytes, five letters and the
    // terminator, and clears the bit 0x2 but keeps 0x1. The buffer then belongs to the caller,
    // which is why the test frees it.
    VarBinary owned{0x1 | 0x2, 0, 0, 0, nullptr};
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&owned), CTYPE_LVARCHARPTR, 0, nullptr), 0);
    ASSERT_NE(owned.data, nullptr);
    EXPECT_STREQ(owned.data, "hello");
    EXPECT_EQ(owned.length, 6);
    EXPECT_EQ(owned.size, 6);
    EXPECT_EQ(owned.flags, 0x1);
    std::free(owned.data);

    char small[3];
    // With no flag set the buffer may not be replaced: 6 bytes are needed, 3 are there, and the
    // call fails with -1821.
    VarBinary fixed{0, 0, 3, 0, small};
    EXPECT_EQ(rvalcvar(&v, reinterpret_cast<char *>(&fixed), CTYPE_LVARCHARPTR, 0, nullptr), -1821);
    val_t number = intValue(SQLT_INTEGER, 1);
    EXPECT_EQ(rvalcvar(&number, reinterpret_cast<char *>(&fixed), CTYPE_VARBINARY, 0, nullptr), -1260);
    char four[4] = {};
    val_t udt = charValue(SQLT_UDTFIXED, "abcdef");
    EXPECT_EQ(rvalcvar(&udt, four, CTYPE_FIXBINARY, 4, nullptr), -1821);
}

TEST(HostConversion, LocatorsTakeOnlyBlobValues)
{
    val_t v = intValue(SQLT_INTEGER, 1);
    char locator[112] = {};
    EXPECT_EQ(rvalcvar(&v, locator, CTYPE_LOCATOR, 112, nullptr), -1269);
    char source[112];
    // The fill differs from the zeroed locator, so the final comparison proves that all 112 bytes
    // made the trip through the blob value.
    std::memset(source, 7, sizeof source);
    val_t blob;
    ASSERT_EQ(rcvarval(source, CTYPE_LOCATOR, &blob, 112, nullptr), 0);
    EXPECT_EQ(blob.v_type, SQLT_BYTE);
    EXPECT_EQ(rvalcvar(&blob, locator, CTYPE_LOCATOR, 112, nullptr), 0);
    EXPECT_EQ(std::memcmp(locator, source, 112), 0);
}

TEST(HostConversion, NoHostVariable)
{
    val_t v = intValue(SQLT_INTEGER, 1);
    int16_t ind = 0;
    // A missing host is an error only when there is something to store. A null value needs just
    // the indicator and succeeds.
    EXPECT_EQ(rvalcvar(&v, nullptr, CTYPE_INT, 4, &ind), -1);
    v.v_ind = -1;
    EXPECT_EQ(rvalcvar(&v, nullptr, CTYPE_INT, 4, &ind), 0);
    EXPECT_EQ(ind, -1);
}

TEST(HostToValue, NullRulesAndRefusals)
{
    val_t v;
    int16_t ind = -1;
    // A negative indicator makes the value null before the host is needed, so a null pointer is
    // accepted. Collection hosts are excepted, and without an indicator a missing host fails.
    EXPECT_EQ(rcvarval(nullptr, CTYPE_CHAR, &v, 5, &ind), 0);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(rcvarval(nullptr, CTYPE_COLLECTION, &v, 120, &ind), -1);
    EXPECT_EQ(rcvarval(nullptr, CTYPE_CHAR, &v, 5, nullptr), -1);
    EXPECT_EQ(rcvarval(const_cast<char *>("x"), 250, &v, 5, nullptr), -1);

    // A CHAR host holding an empty string is read as null, but the record still gets its type.
    char empty[4] = "";
    ASSERT_EQ(rcvarval(empty, CTYPE_CHAR, &v, 4, nullptr), 0);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(v.v_type, SQLT_CHAR);

    dec_t bad{};
    // A dec_t has room for 16 digit pairs, so 17 is invalid. The record already has its type and a
    // zero indicator when the call fails; v_ind alone does not reveal the error.
    bad.ndigits = 17;
    EXPECT_EQ(rcvarval(reinterpret_cast<char *>(&bad), CTYPE_DECIMAL, &v, 22, nullptr), -1);
    EXPECT_EQ(v.v_type, SQLT_DECIMAL);
    EXPECT_EQ(v.v_ind, 0);

    char blobNull[112] = {};
    int32_t minusOne = -1;
    // The four bytes at offset 40 of the locator decide: -1 there makes the blob null, both in
    // v_ind and in the blob's own flags.
    std::memcpy(blobNull + 40, &minusOne, 4);
    ASSERT_EQ(rcvarval(blobNull, CTYPE_LOCATOR, &v, 112, nullptr), 0);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(v.v_blob.tb_flags & TBLOB_NULL, TBLOB_NULL);
}

TEST(HostToValue, TypesAndLengthsOfTextHosts)
{
    val_t v;
    // With its terminator the array is 8 bytes long. CHAR stops at the inner zero and gives 3, or
    // at the given length if that is shorter, while FIXCHAR takes all 8 bytes, zeros included.
    char text[] = "abc\0def";
    ASSERT_EQ(rcvarval(text, CTYPE_CHAR, &v, 8, nullptr), 0);
    EXPECT_EQ(v.v_len, 3);
    ASSERT_EQ(rcvarval(text, CTYPE_CHAR, &v, 2, nullptr), 0);
    EXPECT_EQ(v.v_len, 2);
    ASSERT_EQ(rcvarval(text, CTYPE_FIXCHAR, &v, 8, nullptr), 0);
    EXPECT_EQ(v.v_len, 8);
    ASSERT_EQ(rcvarval(text, CTYPE_FILE, &v, 8, nullptr), 0);
    EXPECT_EQ(v.v_type, CTYPE_FILE);
    ASSERT_EQ(rcvarval(text, CTYPE_INT, &v, 4, nullptr), 0);
    EXPECT_EQ(v.v_type, SQLT_INTEGER);
    VarBinary desc{0, 5, 8, 0, text};
    ASSERT_EQ(rcvarval(reinterpret_cast<char *>(&desc), SQLT_LVARCHAR, &v, 0, nullptr), 0);
    // The record points at the caller's buffer and holds no copy, so the buffer has to live as
    // long as the value is used. The length is the descriptor's 5, not its size of 8.
    EXPECT_EQ(v.v_data, text);
    EXPECT_EQ(v.v_len, 5);
}

} // namespace
