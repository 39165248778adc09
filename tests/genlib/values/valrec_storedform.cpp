// Value records and the stored (row-buffer) form of every SQL type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "genlib/control/gentcb.h"
#include "tests/genlib/values/value_records.h"
#include "value.h"

namespace {

using StoredBytes = std::vector<unsigned char>;

// Builds a numeric record by parsing text. In prec the high byte counts all digits and the low
// byte those after the point, so 0x0502 means five digits, two of them decimals. A parse error is
// reported as a test failure, but the record is still returned.
val_t checkedDecValue(int type, const char *text, int prec)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &v.v_dec), 0);
    return v;
}

// An indicator of -1 makes the record NULL. Everything else stays zero, including the data
// pointer, so code that stores it has to look at the indicator before the data.
val_t nullValue(int type)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_ind = -1;
    return v;
}

// Stores v and returns the first size bytes of the buffer. The 0xEE fill shows which bytes
// rvaldata left alone, so a refused store compares equal to a run of 0xEE. The record is passed by
// value, which keeps changes made by rvaldata away from the caller's copy.
StoredBytes storedBytes(val_t v, int coltype, int collen, size_t size, int expectRc = 0)
{
    StoredBytes buf(size + 8, 0xEE);
    EXPECT_EQ(rvaldata(&v, reinterpret_cast<char *>(buf.data()), coltype, collen), expectRc);
    buf.resize(size);
    return buf;
}

// The display text of a value: the common ground on which records of one type are compared.
std::string displayText(val_t v)
{
    char out[1024];
    EXPECT_EQ(rvalstr(&v, out, 0, 1), 0);
    return out;
}

// One value with the column it is stored in. The size is the length of the stored form and often
// differs from collen: a VARCHAR of 10 takes 11 bytes, and a 4-byte UDT takes 9 because a null
// byte and a four-byte length come first.
struct RoundTrip {
    const char *name;
    val_t value;
    int coltype, collen;
    size_t size;
    StoredBytes stored; // empty: not checked
};

std::vector<RoundTrip> roundTrips()
{
    val_t flt{};
    flt.v_type = SQLT_FLOAT;
    flt.v_double = 3.5;
    val_t smf{};
    smf.v_type = SQLT_SMALLFLOAT;
    smf.v_float = 1.25f;
    val_t i8{};
    i8.v_type = SQLT_INT8;
    // The length argument counts the sign: one minus and 13 digits make 14.
    EXPECT_EQ(tsn_int8cvasc("-1234567890123", 14, &i8.v_int8), 0);
    val_t s8 = i8;
    s8.v_type = SQLT_SERIAL8;
    val_t dt{};
    dt.v_type = SQLT_DATETIME;
    // The qualifier goes into the record as well as into the parser, since the decimal alone does
    // not say which fields its digits stand for.
    dt.v_prec = 0x0E0A;
    EXPECT_EQ(rstrdtime("2024-05-06 07:08:09", &dt.v_dec, 0x0E0A), 0);
    val_t in{};
    in.v_type = SQLT_INTERVAL;
    in.v_prec = 0x0546;
    EXPECT_EQ(rstrinv("-123 04", &in.v_dec, 0x0546), 0);
    // The record keeps a pointer to this byte and the rows are returned by value, so the byte must
    // be static to outlive the function. The same holds for udtBytes.
    static char boolTrue = 1;
    val_t b{};
    b.v_type = SQLT_BOOLEAN;
    b.v_data = &boolTrue;
    b.v_len = 1;
    static char udtBytes[] = {1, 0, 2, 0};
    val_t udt{};
    udt.v_type = SQLT_UDTFIXED;
    udt.v_data = udtBytes;
    udt.v_len = 4;
    val_t vudt = udt;
    vudt.v_type = SQLT_UDTVAR;
    val_t blob{};
    blob.v_type = SQLT_TEXT;
    // Distinct non-zero members make a lost or swapped one show up when the test compares the
    // whole descriptor.
    blob.v_blob.tb_start = 1;
    blob.v_blob.tb_end = 300;
    blob.v_blob.tb_int9 = 77;
    val_t byte = blob;
    byte.v_type = SQLT_BYTE;
    // Integers are stored high byte first: 45000 is 0xAFC8, giving 0, 0, AF, C8. Decimals follow a
    // lead byte with digit pairs: 12.5 becomes 12 and 50, or 0C and 32. For -12.5 the lead byte C1
    // is inverted to 3E and the pairs are complemented: 99 - 12 is 87 (0x57), and 100 - 50 is 50
    // (0x32).
    return {
        {"char", charValue(SQLT_CHAR, "abcde"), SQLT_CHAR, 5, 5, {'a', 'b', 'c', 'd', 'e'}},
        {"nchar", charValue(SQLT_NCHAR, "xyz"), SQLT_NCHAR, 3, 3, {}},
        {"varchar", charValue(SQLT_VARCHAR, "hello"), SQLT_VARCHAR, 10, 11,
         {5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0}},
        {"nvarchar", charValue(SQLT_NVARCHAR, "hi"), SQLT_NVARCHAR, 0x0308, 9, {}},
        {"lvarchar", charValue(SQLT_LVARCHAR, "abc"), SQLT_LVARCHAR, 0, 8, {0, 0, 0, 0, 3, 'a', 'b', 'c'}},
        {"smallint", intValue(SQLT_SMALLINT, 258), SQLT_SMALLINT, 2, 2, {0x01, 0x02}},
        {"integer", intValue(SQLT_INTEGER, -2), SQLT_INTEGER, 4, 4, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"serial", intValue(SQLT_SERIAL, 7), SQLT_SERIAL, 4, 4, {0, 0, 0, 7}},
        {"date", intValue(SQLT_DATE, 45000), SQLT_DATE, 4, 4, {0, 0, 0xAF, 0xC8}},
        {"float", flt, SQLT_FLOAT, 8, 8, {}},
        {"smallfloat", smf, SQLT_SMALLFLOAT, 4, 4, {}},
        {"decimal", checkedDecValue(SQLT_DECIMAL, "12.5", 0x0502), SQLT_DECIMAL, 0x0502, 4, {0xC1, 0x0C, 0x32, 0x00}},
        {"money", checkedDecValue(SQLT_MONEY, "-12.5", 0x0502), SQLT_MONEY, 0x0502, 4, {0x3E, 0x57, 0x32, 0x00}},
        {"int8", i8, SQLT_INT8, 10, 10, {}},
        {"serial8", s8, SQLT_SERIAL8, 10, 10, {}},
        {"datetime", dt, SQLT_DATETIME, 0x0E0A, 8, {0xC7, 20, 24, 5, 6, 7, 8, 9}},
        {"interval", in, SQLT_INTERVAL, 0x0546, 4, {}},
        {"boolean", b, SQLT_BOOLEAN, 1, 6, {0, 0, 0, 0, 1, 1}},
        {"fixed udt", udt, SQLT_UDTFIXED, 4, 9, {0, 0, 0, 0, 4, 1, 0, 2, 0}},
        {"variable udt", vudt, SQLT_UDTVAR, 4, 9, {}},
        {"text", blob, SQLT_TEXT, 56, 56, {}},
        {"byte", byte, SQLT_BYTE, 56, 56, {}},
    };
}

TEST(StoredForm, EveryTypeRoundTripsThroughItsStoredForm)
{
    // The whole set runs under both float settings, and the rows with listed bytes must give those
    // same bytes in each.
    for (int floatType : {0, 1}) {
        tsnGEN_setFloatType(floatType);
        for (const RoundTrip &c : roundTrips()) {
            SCOPED_TRACE(c.name);
            const StoredBytes stored = storedBytes(c.value, c.coltype, c.collen, c.size);
            if (!c.stored.empty()) {
                EXPECT_EQ(stored, c.stored);
            }
            // Reading takes a writable pointer, so it works on a copy, and stored stays unchanged
            // as the reference for the last comparison.
            StoredBytes buf = stored;
            val_t back{};
            ASSERT_EQ(rdataval(reinterpret_cast<char *>(buf.data()), c.coltype, c.collen, &back), 0);
            EXPECT_EQ(back.v_type, c.coltype);
            EXPECT_EQ(back.v_ind, 0);
            // Blob records are compared as raw descriptors. They skip the text comparison because
            // they have no display text, and they are not stored a second time.
            if (SQLT_ISBLOB(c.coltype)) {
                EXPECT_EQ(std::memcmp(&back.v_blob, &c.value.v_blob, sizeof(tblob)), 0);
                continue;
            }
            if (c.coltype == SQLT_UDTFIXED || c.coltype == SQLT_UDTVAR) {
                // UDT data may contain zero bytes, as udtBytes does, so the strings are built with
                // an explicit length instead of stopping at the first zero.
                EXPECT_EQ(std::string(back.v_data, back.v_len), std::string(c.value.v_data, c.value.v_len));
            } else {
                EXPECT_EQ(displayText(back), displayText(c.value));
            }
            // And the value read back stores the same bytes again.
            EXPECT_EQ(storedBytes(back, c.coltype, c.collen, c.size), stored);
        }
    }
    // The setting is not tied to this test's scope, so it is put back to 0 by hand.
    tsnGEN_setFloatType(0);
}

TEST(StoredForm, NullFormOfEachType)
{
    StoredBytes blobNull(56, 0);
    // Byte 39 is the one non-zero byte in the 56-byte NULL form of a blob.
    blobNull[39] = 1;
    // The first byte is the null mark and the next four are a length of zero. A value that is
    // present has 0 in the first byte.
    const StoredBytes udtNull = {1, 0, 0, 0, 0};
    struct Case {
        int coltype, collen;
        StoredBytes form;
    };
    // The NULL form depends on the family: a zero byte then blanks for CHAR, length 1 with a zero
    // byte for VARCHAR, 0x80 then zeros for integers and dates, all 0xFF for floats, and all zeros
    // for decimals, int8, datetime and interval. The length of each form also tells the test how
    // many bytes to expect; NVARCHAR 0x0102, for instance, has a maximum of 2 and takes 3 bytes.
    const std::vector<Case> cases = {
        {SQLT_CHAR, 3, {0, ' ', ' '}},
        {SQLT_NCHAR, 2, {0, ' '}},
        {SQLT_VARCHAR, 3, {1, 0, 0, 0}},
        {SQLT_NVARCHAR, 0x0102, {1, 0, 0}},
        {SQLT_SMALLINT, 2, {0x80, 0}},
        {SQLT_INTEGER, 4, {0x80, 0, 0, 0}},
        {SQLT_SERIAL, 4, {0x80, 0, 0, 0}},
        {SQLT_DATE, 4, {0x80, 0, 0, 0}},
        {SQLT_FLOAT, 8, StoredBytes(8, 0xFF)},
        {SQLT_SMALLFLOAT, 4, StoredBytes(4, 0xFF)},
        {SQLT_DECIMAL, 0x0502, StoredBytes(4, 0)},
        {SQLT_MONEY, 0x10FF, StoredBytes(10, 0)},
        {SQLT_DATETIME, 0x0E0A, StoredBytes(8, 0)},
        {SQLT_INTERVAL, 0x0546, StoredBytes(4, 0)},
        {SQLT_INT8, 10, StoredBytes(10, 0)},
        {SQLT_SERIAL8, 10, StoredBytes(10, 0)},
        {SQLT_LVARCHAR, 0, udtNull},
        {SQLT_BOOLEAN, 1, udtNull},
        {SQLT_UDTVAR, 4, udtNull},
        {SQLT_UDTFIXED, 4, udtNull},
        {SQLT_BYTE, 56, blobNull},
        {SQLT_TEXT, 56, blobNull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.coltype);
        StoredBytes form = storedBytes(nullValue(c.coltype), c.coltype, c.collen, c.form.size());
        EXPECT_EQ(form, c.form);
        val_t back{};
        back.v_type = static_cast<int16_t>(c.coltype); // ldudt dispatches on the record's own type
        ASSERT_EQ(rdataval(reinterpret_cast<char *>(form.data()), c.coltype, c.collen, &back), 0);
        EXPECT_EQ(back.v_ind, -1);
        // A NOT NULL column refuses it and leaves the buffer alone.
        StoredBytes untouched(c.form.size() + 8, 0xEE);
        val_t null = nullValue(c.coltype);
        EXPECT_EQ(rvaldata(&null, reinterpret_cast<char *>(untouched.data()), c.coltype | SQLT_NONULL, c.collen),
                  -1225);
        // Here the eight spare bytes are compared too, so a write just past the column would also
        // be noticed.
        EXPECT_EQ(untouched, StoredBytes(c.form.size() + 8, 0xEE));
        EXPECT_EQ(get_toerrno(), -1225);
    }
}

TEST(StoredForm, CharPaddingAndEmptyValues)
{
    // Short text is padded with blanks by default, and the record's own flag switches the padding
    // to zero bytes. NULL differs from both by having its zero in the first position.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "ab"), SQLT_CHAR, 5, 5), (StoredBytes{'a', 'b', ' ', ' ', ' '}));
    val_t nulPadded = charValue(SQLT_CHAR, "ab");
    nulPadded.v_flags = TSN_VAL_NULPAD;
    EXPECT_EQ(storedBytes(nulPadded, SQLT_CHAR, 5, 5), (StoredBytes{'a', 'b', 0, 0, 0}));
    EXPECT_EQ(storedBytes(nullValue(SQLT_CHAR), SQLT_CHAR, 5, 5), (StoredBytes{0, ' ', ' ', ' ', ' '}));
    // An empty value into a NOT NULL column: the padding is written, then refused.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, ""), SQLT_CHAR | SQLT_NONULL, 3, 3, -1225), (StoredBytes{' ', ' ', ' '}));
    // Outside ANSI mode the excess is dropped and the return code is still 0.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "abcdef"), SQLT_CHAR, 3, 3), (StoredBytes{'a', 'b', 'c'}));
}

TEST(StoredForm, LongCharacterValuesAreCutUnlessTheDatabaseIsAnsi)
{
    EXPECT_EQ(storedBytes(charValue(SQLT_VARCHAR, "abcdef"), SQLT_VARCHAR, 4, 5), (StoredBytes{4, 'a', 'b', 'c', 'd'}));
    // The cut depends on the type of the value, not just on the column: a CHAR source is limited
    // to collen 4, and the length field records the shortened 4.
    StoredBytes lv = storedBytes(charValue(SQLT_CHAR, "abcdef"), SQLT_LVARCHAR, 4, 9);
    EXPECT_EQ(lv, (StoredBytes{0, 0, 0, 0, 4, 'a', 'b', 'c', 'd'}));
    // An LVARCHAR value is never cut.
    EXPECT_EQ(storedBytes(charValue(SQLT_LVARCHAR, "abcdef"), SQLT_LVARCHAR, 4, 11),
              (StoredBytes{0, 0, 0, 0, 6, 'a', 'b', 'c', 'd', 'e', 'f'}));

    // The ANSI switch stays on until it is set back, so the last line of the test has to clear it.
    gen_setansidb(1);
    const StoredBytes untouched(5, 0xEE);
    // Six characters do not fit in four, and the store is refused before the buffer is touched.
    EXPECT_EQ(storedBytes(charValue(SQLT_VARCHAR, "abcdef"), SQLT_VARCHAR, 4, 5, -1279), untouched);
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "abcdef"), SQLT_CHAR, 4, 5, -1279), untouched);
    // Trailing blanks do not count against a CHAR column.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "abcd  "), SQLT_CHAR, 4, 4), (StoredBytes{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "abcdef"), SQLT_LVARCHAR, 4, 5, -1279), untouched);
    gen_setansidb(0);
}

TEST(StoredForm, NumbersIntoCharacterColumnsAreTheirText)
{
    // The length byte counts the five digits, but the rest of the field is filled with blanks. A
    // character value in a VARCHAR leaves zeros there.
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 12345), SQLT_VARCHAR, 10, 11),
              (StoredBytes{5, '1', '2', '3', '4', '5', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 42), SQLT_CHAR, 4, 4), (StoredBytes{'4', '2', ' ', ' '}));
    // A number is not cut like text, since "123" would be a different number. The field is filled
    // with stars, so this error does change the buffer.
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 12345), SQLT_CHAR, 3, 3, -1207), (StoredBytes{'*', '*', '*'}));
    // With collen 0 there is no limit on the text, and the form takes 5 + 2 bytes.
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, -7), SQLT_LVARCHAR, 0, 7), (StoredBytes{0, 0, 0, 0, 2, '-', '7'}));
}

TEST(StoredForm, DecimalPrecisionOfTheColumn)
{
    // Column 0x0502 leaves three digits before the point and 1234.5 needs four, so the store fails
    // and writes nothing.
    EXPECT_EQ(storedBytes(checkedDecValue(SQLT_DECIMAL, "1234.5", 0x0A02), SQLT_DECIMAL, 0x0502, 4, -1226), StoredBytes(4, 0xEE));
    EXPECT_EQ(get_toerrno(), -1226);
    // Surplus decimals are no error: 123.456 is rounded to 123.46.
    StoredBytes rounded = storedBytes(checkedDecValue(SQLT_DECIMAL, "123.456", 0x0A03), SQLT_DECIMAL, 0x0502, 4);
    val_t back{};
    ASSERT_EQ(rdataval(reinterpret_cast<char *>(rounded.data()), SQLT_DECIMAL, 0x0502, &back), 0);
    EXPECT_EQ(displayText(back), "123.46");
}

TEST(StoredForm, ConversionsBetweenTypes)
{
    // Blanks around the digits are ignored when text becomes a number.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, " 42 "), SQLT_SMALLINT, 2, 2), (StoredBytes{0, 42}));
    // A smallint ends at 32767, so 40000 is refused instead of being wrapped.
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 40000), SQLT_SMALLINT, 2, 2, -1214), StoredBytes(2, 0xEE));
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "t"), SQLT_BOOLEAN, 1, 6), (StoredBytes{0, 0, 0, 0, 1, 1}));
    // Text "t" converts to a boolean, but the integer 1 does not, and the same -1260 answers
    // character data sent to a fixed UDT.
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 1), SQLT_BOOLEAN, 1, 6, -1260), StoredBytes(6, 0xEE));
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "abc"), SQLT_UDTFIXED, 3, 8, -1260), StoredBytes(8, 0xEE));
    val_t blob{};
    blob.v_type = SQLT_BYTE;
    // Blobs convert to no character type and integers to no blob, and both directions report -608.
    EXPECT_EQ(storedBytes(blob, SQLT_CHAR, 4, 4, -608), StoredBytes(4, 0xEE));
    EXPECT_EQ(storedBytes(intValue(SQLT_INTEGER, 1), SQLT_TEXT, 56, 4, -608), StoredBytes(4, 0xEE));
    val_t huge{};
    huge.v_type = SQLT_FLOAT;
    // 1e39 is a valid double but lies beyond the largest float, about 3.4e38.
    huge.v_double = 1e39;
    EXPECT_EQ(storedBytes(huge, SQLT_SMALLFLOAT, 4, 4, -1222), StoredBytes(4, 0xEE));
    // An all-blank text is a NULL number.
    EXPECT_EQ(storedBytes(charValue(SQLT_CHAR, "   "), SQLT_FLOAT, 8, 8), StoredBytes(8, 0xFF));
}

TEST(StoredForm, TypesWithoutAnEntryAreRefused)
{
    val_t v = intValue(SQLT_INTEGER, 1);
    char buf[16];
    // Code 52 follows the last table row, and 30 lies in the nameless range between 23 and 40.
    // Both are refused when storing.
    EXPECT_EQ(rvaldata(&v, buf, 52, 4), -1285);
    EXPECT_EQ(rvaldata(&v, buf, 30, 4), -1285);
    // Reading refuses a collection although the type table gives it a name and a size.
    EXPECT_EQ(rdataval(buf, SQLT_COLLECTION, 4, &v), -1285);
    EXPECT_EQ(rdataval(buf, SQLT_NULL, 4, &v), -1285);
    EXPECT_EQ(rdataval(buf, 200, 4, &v), -1285);
}

TEST(StoredForm, VarcharLengthByteDecidesNull)
{
    // Length 1 followed by a zero byte is NULL, while length 0 is an empty value that is not NULL.
    char nullForm[] = {1, 0, 'x'};
    char empty[] = {0, 0, 0};
    val_t v{};
    ASSERT_EQ(rdataval(nullForm, SQLT_VARCHAR, 2, &v), 0);
    EXPECT_EQ(v.v_ind, -1);
    // The record still holds the -1 of the read before, so this also shows that reading resets the
    // indicator.
    ASSERT_EQ(rdataval(empty, SQLT_VARCHAR, 2, &v), 0);
    EXPECT_EQ(v.v_ind, 0);
    EXPECT_EQ(v.v_len, 0);
    // The length byte claims 9 but the column holds at most 2, so the length is limited to 2.
    char tooLong[] = {9, 'a', 'b'};
    ASSERT_EQ(rdataval(tooLong, SQLT_VARCHAR, 2, &v), 0);
    EXPECT_EQ(v.v_len, 2);
}

TEST(StoredForm, ExtendedTypeIdIsKeptOnlyForDistinctTypes)
{
    char data[] = {0, 0, 0, 5};
    val_t v{};
    // The id is set before the read. With the distinct flag rdataval leaves it at 99, and without
    // the flag it clears it to 0.
    v.v_xid = 99;
    ASSERT_EQ(rdataval(data, SQLT_INTEGER | SQLT_DISTINCT, 4, &v), 0);
    EXPECT_EQ(v.v_xid, 99);
    ASSERT_EQ(rdataval(data, SQLT_INTEGER, 4, &v), 0);
    EXPECT_EQ(v.v_xid, 0);
    EXPECT_EQ(v.v_int, 5);
}

TEST(StoredForm, VariableLengthFormOfUdtValues)
{
    char out[16];
    studt(out, "abc", 3, 0);
    EXPECT_EQ(StoredBytes(out, out + 8), (StoredBytes{0, 0, 0, 0, 3, 'a', 'b', 'c'}));
    // The last argument makes the value NULL, and the text and length passed with it are ignored:
    // the form is the null mark and a zero length.
    studt(out, "abc", 3, 1);
    EXPECT_EQ(StoredBytes(out, out + 5), (StoredBytes{1, 0, 0, 0, 0}));
}

TEST(StoredForm, NullRecordsOfBlobsAndCollections)
{
    val_t v;
    // Filling the record with 0x5A first ensures that the members checked below were really set
    // and were not zero by chance.
    std::memset(&v, 0x5A, sizeof v);
    // The NOT NULL flag is passed along with the type and must not end up in v_type.
    nullblobval(&v, SQLT_TEXT | SQLT_NONULL);
    EXPECT_EQ(v.v_type, SQLT_TEXT);
    EXPECT_EQ(v.v_ind, -1);
    EXPECT_EQ(v.v_blob.tb_flags, TBLOB_NULL);
    std::memset(&v, 0x5A, sizeof v);
    nullcollval(&v, SQLT_LIST);
    EXPECT_EQ(v.v_type, SQLT_LIST);
    EXPECT_EQ(v.v_coll.cl_flags, TSN_COLL_ISNULL);
    EXPECT_EQ(v.v_coll.cl_data, nullptr);
}

} // namespace
