// Type codes: names, keywords, sizes, alignments, the two code mappings, widths and NULL patterns.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "value.h"

namespace {

// One expected row per SQL type code. The code doubles as an index into sqlctype, so a new row
// needs a code that lies inside that array.
struct SqlRow {
    int code;
    const char *name;
    int size;     // rtypmsize with len 10
    // Offset 13 is odd, so rounding shows: 14 means the next even offset, 16 the next multiple of
    // four. The result 16 does not tell an alignment of 4 from one of 8. The two UDT rows expect
    // 0.
    int align;    // rtypalign(13, code)
    // A value of -1 marks a code with no host type, while rows 49 to 51 expect 0.
    int hostType; // sqlctype
};

// Every row of the SQL type table that has a name, and samples of the nameless ranges.
const std::vector<SqlRow> kSqlRows = {
    {0, "char", 11, 13, 100},         {1, "smallint", 2, 14, 101},     {2, "integer", 4, 16, 102},
    {3, "float", 8, 16, 105},         {4, "smallfloat", 4, 16, 104},   {5, "decimal", 22, 14, 107},
    {6, "serial", 4, 16, 102},        {7, "date", 4, 16, 110},         {8, "money", 22, 14, 111},
    {9, "", 0, 13, -1},               {10, "datetime", 24, 14, 112},   {11, "byte", 112, 16, 113},
    {12, "text", 112, 16, 113},       {13, "varchar", 11, 13, 114},    {14, "interval", 24, 14, 115},
    {15, "nchar", 11, 13, 100},       {16, "nvarchar", 11, 13, 114},   {17, "int8", 12, 16, 117},
    {18, "serial8", 12, 16, 117},     {19, "set", 120, 16, 118},       {20, "multiset", 120, 16, 118},
    {21, "list", 120, 16, 118},       {22, "row", 120, 16, 123},       {23, "collection", 120, 16, 118},
    {24, "", 0, 13, -1},              {39, "", 0, 13, -1},             {40, "variable udt", 10, 0, 121},
    {41, "fixed udt", 10, 0, 120},    {42, "", 0, 13, 117},            {43, "lvarchar", 10, 13, 119},
    {44, "send/receive", 0, 13, 121}, {45, "boolean", 1, 13, 122},     {46, "import/export", 0, 13, -1},
    {47, "import/export binary", 0, 13, -1},                           {48, "", 0, 13, -1},
    {49, "dbsend/dbreceive", 0, 13, 0}, {50, "srvsend/srvreceive", 0, 13, 0}, {51, "", 0, 13, 0},
};

TEST(TypeCodes, SqlTypeTableRows)
{
    for (const SqlRow &r : kSqlRows) {
        SCOPED_TRACE(r.code);
        // A nameless code must give an empty string, not a null pointer, because EXPECT_STREQ
        // tells the two apart.
        EXPECT_STREQ(rtypname(r.code), r.name);
        EXPECT_EQ(rtypmsize(r.code, 10), r.size);
        EXPECT_EQ(rtypalign(13, r.code), r.align);
        EXPECT_EQ(sqlctype[r.code], r.hostType);
        // An SQL code passed to rtosqltype comes back unchanged, even for the nameless rows.
        EXPECT_EQ(rtosqltype(r.code), r.code);
    }
}

// Expected values for one host type code. A sqlType of -1 means that no SQL type corresponds, as
// for 106.
struct HostRow {
    int code;
    int sqlType;  // sqlstype
    int size;     // rtypmsize with len 10
    int align;    // rtypalign(13, code)
};

// The rows run from 100 to 124 without a gap. Several host codes share one SQL type, so mapping to
// SQL and back need not return the starting code.
const std::vector<HostRow> kHostRows = {
    {100, 0, 11, 13},  {101, 1, 2, 14},    {102, 1, 4, 16},   {103, 2, 8, 16},    {104, 4, 4, 16},
    {105, 3, 8, 16},   {106, -1, 0, 13},   {107, 5, 22, 14},  {108, 0, 10, 13},   {109, 0, 11, 13},
    {110, 7, 4, 16},   {111, 8, 22, 14},   {112, 10, 24, 14}, {113, 11, 112, 16}, {114, 13, 11, 13},
    {115, 14, 24, 14}, {116, 11, 11, 16},  {117, 17, 12, 16}, {118, 23, 0, 13},   {119, 43, 10, 13},
    {120, 41, 10, 0},  {121, 40, 10, 0},   {122, 45, 1, 13},  {123, 22, 0, 13},   {124, 43, 10, 13},
};

TEST(TypeCodes, HostTypeTableRows)
{
    for (const HostRow &r : kHostRows) {
        SCOPED_TRACE(r.code);
        // Host codes start at 100 while the array starts at 0, so code 105 reads element 5.
        EXPECT_EQ(sqlstype[r.code - 100], r.sqlType);
        EXPECT_EQ(rtypmsize(r.code, 10), r.size);
        EXPECT_EQ(rtypalign(13, r.code), r.align);
        // Code 102 is the exception: the table holds 1 (smallint) for it, but the function answers
        // 2 (integer).
        EXPECT_EQ(rtosqltype(r.code), r.code == 102 ? 2 : r.sqlType);
        // The same code is widened here from 102 to 103, and the other host codes map to
        // themselves.
        EXPECT_EQ(rtoctype(r.code), r.code == 102 ? 103 : r.code);
    }
}

TEST(TypeCodes, FlagsMakeACodeUnknownExceptToNameAndWidth)
{
    // 0x102 is 256 + 2. The name lookup uses the low byte and finds code 2, whereas rtypmsize
    // takes the whole number and returns 0.
    EXPECT_STREQ(rtypname(0x102), "integer");
    EXPECT_STREQ(tsn_typename(0x102, 99), "integer");
    EXPECT_EQ(rtypmsize(0x102, 0), 0);
    // The low byte 0x34 is 52, one past the last row of the SQL table, so the name is empty.
    EXPECT_STREQ(rtypname(0x134), "");
    EXPECT_EQ(rtosqltype(300), -1);
    EXPECT_EQ(rtosqltype(200), -1);
    // Code 49 gives the 0 of its table row, while a negative code is handed back as it came.
    EXPECT_EQ(rtoctype(49), 0);
    EXPECT_EQ(rtoctype(-3), -3);
    // The low byte 0x0F is 15, plus one byte for the length makes 16. The high byte 0x0A adds
    // nothing.
    EXPECT_EQ(rtypmsize(13, 0x0A0F), 16); // only the maximum of a VARCHAR length word counts
    // An unknown type leaves the offset where it was.
    EXPECT_EQ(rtypalign(13, 300), 13);
}

TEST(TypeCodes, KeywordLookupUpperCasesTheCallersText)
{
    struct Case {
        const char *word;
        int code;
    };
    for (const Case &c : std::vector<Case>{{"int", 2}, {"character", 0}, {"null", 9}, {"serial8", 18},
                                           {"Lvarchar", 43}, {"boolean", 45}, {"nosuch", -1}, {"", -1}}) {
        // The lookup writes to its argument, so each word is copied out of its literal first. The
        // longest word here has nine letters, well within 32 bytes.
        char text[32];
        std::strcpy(text, c.word);
        EXPECT_EQ(rstr2type(text), c.code) << c.word;
    }
    char text[] = "int";
    rstr2type(text);
    EXPECT_STREQ(text, "INT");
    EXPECT_EQ(rstr2type(nullptr), -1);
}

TEST(TypeCodes, DisplayWidths)
{
    struct Case {
        int type, len, width;
    };
    // Datetime 0x0E0A is 19 wide, the length of "2024-05-06 07:08:09", and an interval with the
    // same qualifier takes one more. A VARCHAR length of 300 is capped at 255 rather than reduced
    // to its low byte, 44. The flagged code 0x101 is as wide as a smallint.
    for (const Case &c : std::vector<Case>{{1, 0, 6},          {2, 0, 11},        {6, 0, 11},
                                           {3, 0, 14},         {4, 0, 14},        {17, 0, 20},
                                           {45, 0, 1},         {10, 0x0E0A, 19},  {10, 0x110D, 23},
                                           {14, 0x0E0A, 20},   {10, 0x03CD, 4},   {13, 300, 255},
                                           {13, 20, 20},       {0, 30, 30},       {43, 2048, 2048},
                                           {9, 5, 0},          {44, 5, 0},        {0x101, 0, 6}}) {
        EXPECT_EQ(rtypwidth(c.type, c.len), c.width) << c.type << " " << c.len;
    }
}

TEST(NullPatterns, EachHostTypeWritesAndRecognisesItsPattern)
{
    for (int type = 100; type <= 124; ++type) {
        // These two codes have no pattern: rsetnull leaves the buffer as it was, so the last
        // expectation below would fail for them.
        if (type == 106 || type == 120)
            continue;
        SCOPED_TRACE(type);
        // The largest size in the host table is 112, so 128 bytes hold any of these types, and the
        // alignment allows 8-byte access.
        alignas(8) char buf[128] = {};
        // The fill must not look like NULL to any type in the loop, or the first expectation would
        // fail.
        std::memset(buf, 0x11, sizeof buf);
        EXPECT_EQ(risnull(type, buf), 0);
        EXPECT_EQ(rsetnull(type, buf), 0);
        EXPECT_EQ(risnull(type, buf), 1);
    }
}

TEST(NullPatterns, IntegerWidthsFollowTheType)
{
    alignas(8) char buf[8];
    std::memset(buf, 0x11, sizeof buf);
    rsetnull(103, buf);
    int64_t wide;
    std::memcpy(&wide, buf, 8);
    // The pattern of type 103 is the 32-bit minimum widened to 8 bytes, so the 64-bit minimum is
    // an ordinary value.
    EXPECT_EQ(wide, -2147483648LL);
    const int64_t longMin = INT64_MIN;
    std::memcpy(buf, &longMin, 8);
    EXPECT_EQ(risnull(103, buf), 0);

    std::memset(buf, 0x11, sizeof buf);
    rsetnull(2, buf);
    int32_t narrow;
    std::memcpy(&narrow, buf, 4);
    EXPECT_EQ(narrow, INT32_MIN);
    EXPECT_EQ(buf[4], 0x11); // 4 bytes only
    // Date and host type 102 recognise the same four bytes that integer wrote.
    EXPECT_EQ(risnull(7, buf), 1);
    EXPECT_EQ(risnull(102, buf), 1);
}

TEST(NullPatterns, SqlCodesMapToTheirHostPattern)
{
    dec_t d{};
    d.sign = 1;
    EXPECT_EQ(risnull(SQLT_DECIMAL, reinterpret_cast<char *>(&d)), 0);
    rsetnull(SQLT_MONEY, reinterpret_cast<char *>(&d));
    EXPECT_EQ(d.sign, -1);
    EXPECT_EQ(d.ndigits, 0);
    dtime_t dt{};
    // The qualifier is set beforehand because setting NULL must change the decimal part and leave
    // the qualifier alone.
    dt.dt_qual = 0x0E0A;
    rsetnull(SQLT_DATETIME, reinterpret_cast<char *>(&dt));
    EXPECT_EQ(dt.dt_qual, 0x0E0A);
    EXPECT_EQ(dt.dt_dec.sign, -1);
    tsn_int8_t i8{{5, 6}, 1};
    rsetnull(SQLT_INT8, reinterpret_cast<char *>(&i8));
    // For an int8, a sign of 0 is what marks NULL, with the words cleared as well.
    EXPECT_EQ(i8.sign, 0);
    EXPECT_EQ(i8.words[0], 0u);
    char unknown[4] = {1, 2, 3, 4};
    rsetnull(SQLT_NULL, unknown);
    rsetnull(106, unknown);
    rsetnull(120, unknown);
    EXPECT_EQ(unknown[0], 1);
    EXPECT_EQ(risnull(106, unknown), 0);
    EXPECT_EQ(risnull(250, unknown), 0);
}

} // namespace
