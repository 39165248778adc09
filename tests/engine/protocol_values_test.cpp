// Tests of values through the engine's session: input values of each type as the client writes them go
// into a column, and come back in the rows in the column type's stored form.
#include <cstring>

#include "decimal.h"
#include "engine/protocol_fixture.h"
#include "genlib/numbers/decimal_internal.h"
#include "int8.h"

namespace tsn::engine::testing {
namespace {

// Sends values of each column type through a session as a client would bind them, reads them back
// and compares the stored bytes. decimalForm() and int8Form() build the wire bytes with the number
// library, and ValuesTest::roundTrip() carries one value into a column and out again. Further
// tests cover values that are refused, and BYTE and TEXT data, which travels in segments apart
// from the row and is fetched later by the descriptor in the row. The last test needs no session:
// it compares packPlainDecimal() with the library's own conversion and storing.
std::string decimalForm(const char *text)
{
    dec_t d{};
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), 0) << text;
    wire::Writer w;
    w.decimal(d);
    return w.take();
}

// Splits the number into a sign and two 32-bit words, low word first, and lets stint8() write the
// stored form. For -5000000000 the sign is -1, the magnitude 0x12A05F200, and the words are
// 0x2A05F200 and 1.
std::string int8Form(int64_t value)
{
    tsn_int8_t v{};
    v.sign = value < 0 ? -1 : 1;
    // The negation is done on unsigned values because the lowest int64_t has no positive
    // counterpart, and negating it as signed would overflow.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    v.words[0] = static_cast<uint32_t>(magnitude);
    v.words[1] = static_cast<uint32_t>(magnitude >> 32);
    unsigned char stored[INT8_STORED_SIZE];
    stint8(&v, stored);
    return std::string(reinterpret_cast<char *>(stored), sizeof stored);
}

// The table has one column for each type under test. None of them is NOT NULL, so roundTrip() can
// fill a single column and leave the others NULL.
class ValuesTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database vals");
        run("create table t (s smallint, i integer, b int8, f float, sf smallfloat, d decimal(8,3), "
            "m money(8,2), dt date, ts datetime year to second, iv interval day(3) to day, c char(5), "
            "v varchar(10))");
    }

    // Inserts the value (its wire bytes, from the type word on) into column and returns the column's
    // field of the row read back, as hex.
    std::string roundTrip(const std::string &column, const std::string &value)
    {
        // The table is emptied first because the select below uses the singleton fetch, which
        // refuses a second row.
        run("delete from t");
        const std::string insert = "insert into t (" + column + ") values (?)";
        Reply in(exchange(Request().command(insert, 1).i16(22).i16(5).i16(1).raw(value).i16(7).i16(11).eot()));
        // Failures come back as text and not through an assertion. The caller's comparison then
        // fails and prints the engine's error beside the column and value concerned.
        if (in.code() != 8)
            return "insert failed: " + errorOf(in.bytes());
        in.describe();
        if (in.code() != 15)
            return "insert failed: " + errorOf(in.bytes());
        Reply out(exchange(Request().command("select " + column + " from t").i16(22).i16(16).i16(11).eot()));
        if (out.code() != 8)
            return "select failed: " + errorOf(out.bytes());
        out.describe();
        if (out.code() != 14)
            return "select failed: " + errorOf(out.bytes());
        // The select names one column, so the whole tuple is that column's field.
        return hex(out.tuple());
    }
};

TEST_F(ValuesTest, EachInputTypeIsStoredAndReturnedInTheColumnsStoredForm)
{
    // Negative decimals are stored complemented. For -3.125 the base-100 digits are 03 12 50, the
    // last becomes 100 - 50 and the others 99 - 3 and 99 - 12, giving 50, 96 and 87, or 60 57 32
    // in hex. The head C1 turns into 3E, and zeros fill the 6 bytes. Positive values keep their
    // digits: 19.99 is C1 13 63.
    struct Case {
        const char *column;
        std::string value; // type word, indicator, precision word, data
        std::string field;
    } cases[] = {
        {"s", Request().i16(1).i16(0).i16(0x0500).i16(-12).bytes(), "FFF4"},
        {"i", Request().i16(2).i16(0).i16(0x0A00).i32(123456).bytes(), "0001E240"},
        {"b", Request().i16(17).i16(0).i16(0x1300).raw(int8Form(-5000000000)).bytes(), hex(int8Form(-5000000000))},
        {"f", Request().i16(3).i16(0).i16(0).raw(std::string("\x40\x04\0\0\0\0\0\0", 8)).bytes(), "4004000000000000"},
        {"sf", Request().i16(4).i16(0).i16(0).raw(std::string("\x3F\0\0\0", 4)).bytes(), "3F000000"},
        {"d", Request().i16(5).i16(0).i16(0x0803).raw(decimalForm("-3.125")).bytes(), "3E6057320000"},
        {"m", Request().i16(8).i16(0).i16(0x0802).raw(decimalForm("19.99")).bytes(), "C113630000"},
        {"dt", Request().i16(7).i16(0).i16(0x0A00).i32(45000).bytes(), "0000AFC8"},
        {"ts", Request().i16(10).i16(0).i16(0x0E0A).raw(decimalForm("20240506070809")).bytes(), "C714180506070809"},
        {"iv", Request().i16(14).i16(0).i16(0x0344).raw(decimalForm("123000000")).bytes(), "C50117"},
        {"c", Request().charValue("ab").bytes(), hex("ab   ")},
        {"v", Request().i16(13).i16(0).i16(0).str("xyz").bytes(), "0378797A00000000000000"},
        {"i", Request().i16(static_cast<int16_t>(0x8000)).i16(0).i16(0).str("42").bytes(), "0000002A"},
        {"i", Request().nullValue(2).bytes(), "80000000"},
        {"c", Request().nullValue(0).bytes(), "0020202020"},
    };
    // In the character cases CHAR(5) is padded with blanks, while VARCHAR(10) has a length byte,
    // 03, and zeros up to 11 bytes. NULL has its own pattern in each type: 80000000 for INTEGER,
    // and a zero byte followed by blanks for CHAR.
    for (const Case &c : cases)
        EXPECT_EQ(roundTrip(c.column, c.value), c.field) << c.column << " " << hex(c.value);
}

TEST_F(ValuesTest, ValueThatDoesNotFitItsColumnGivesTheConversionError)
{
    // The value is a valid INTEGER, but 70000 is above 32767, the most a SMALLINT holds. The
    // statement itself is sound, so it is described first and the error comes when it runs.
    Reply r(exchange(Request()
                         .command("insert into t (s) values (?)", 1)
                         .i16(22)
                         .i16(5)
                         .i16(1)
                         .i16(2)
                         .i16(0)
                         .i16(0x0A00)
                         .i32(70000)
                         .i16(7)
                         .i16(11)
                         .eot()));
    ASSERT_EQ(r.code(), 8);
    r.describe();
    ASSERT_EQ(r.code(), 13);
    EXPECT_EQ(r.err().code, -1214);
    EXPECT_EQ(r.code(), 12);
}

TEST_F(ValuesTest, WrongNumberOfValuesIsRefused)
{
    // The command text has two placeholders, but one value is announced and bound. The mismatch is
    // reported after the DESCRIBE, in place of a DONE.
    Reply r(exchange(Request()
                         .command("insert into t (s, i) values (?, ?)", 1)
                         .i16(22)
                         .i16(5)
                         .i16(1)
                         .charValue("1")
                         .i16(7)
                         .i16(11)
                         .eot()));
    ASSERT_EQ(r.code(), 8);
    r.describe();
    ASSERT_EQ(r.code(), 13);
    EXPECT_EQ(r.err().code, -254);
    EXPECT_EQ(r.code(), 12);
}

TEST_F(ValuesTest, ByteValueTakesItsDataFromTheBlobSegments)
{
    run("create table pics (p byte, note text)");
    // The bound value of a BYTE or TEXT is a 56-byte descriptor. It is zeroed here since the data
    // follows separately.
    const std::string descriptor(56, '\0');
    // Both descriptors come first, then 41 with the number of values, then their data in the same
    // order. Each 39 carries a length and that many bytes, padded to even, and a length of 0 ends
    // the value. The picture is sent as 3 bytes and 2 bytes, which the engine joins to 01 02 03 FF
    // FE.
    Reply r(exchange(Request()
                         .command("insert into pics values (?, ?)", 2)
                         .i16(22)
                         .i16(5)
                         .i16(2)
                         .i16(11)
                         .i16(0)
                         .i16(0)
                         .raw(descriptor)
                         .i16(12)
                         .i16(0)
                         .i16(0)
                         .raw(descriptor)
                         .i16(41)
                         .i16(2)
                         .i16(39)
                         .i16(3)
                         .raw(std::string("\x01\x02\x03\0", 4))
                         .i16(39)
                         .i16(2)
                         .raw("\xFF\xFE")
                         .i16(39)
                         .i16(0)
                         .i16(39)
                         .i16(5)
                         .raw(std::string("hello\0", 6))
                         .i16(39)
                         .i16(0)
                         .i16(7)
                         .i16(11)
                         .eot()));
    ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());
    r.describe();
    ASSERT_EQ(r.code(), 15) << errorOf(r.bytes());
    EXPECT_EQ(r.done().rows, 1);
    // This second row is for the NULL check at the end of the test.
    run("insert into pics values (null, null)");

    // Read back: the rows carry descriptors, and BLOBGET (after the statement's id, even once the
    // statement is released) gives each value in segments.
    Reply rows(exchange(Request().command("select p, note from pics order by rowid").i16(22).i16(49).eot()));
    ASSERT_EQ(rows.code(), 8);
    const DescribeItem d = rows.describe();
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].typeWord, 11);
    EXPECT_EQ(d.columns[1].typeWord, 12);
    // The row holds the two descriptors, 56 bytes each, and none of the data.
    EXPECT_EQ(d.rowSize, 112);
    exchange(Request().i16(4).i16(d.id).i16(6).eot());
    // A buffer of 112 bytes has room for one row, so this batch brings the row with values and not
    // the NULL one.
    Reply fetched(exchange(Request().i16(4).i16(d.id).i16(9).i32(112).i16(0).eot()));
    ASSERT_EQ(fetched.code(), 14) << errorOf(fetched.bytes());
    const std::string row = fetched.tuple();
    ASSERT_EQ(row.size(), 112u);
    const std::string picture = row.substr(0, 56);
    const std::string note = row.substr(56);
    // The twelve bytes are three 4-byte numbers: first position 0, last position 4 and place 0.
    // The last position is inclusive, so 0 to 4 means 5 bytes.
    EXPECT_EQ(hex(picture.substr(8, 12)), "000000000000000400000000") << "positions 0 to 4, place 0";
    EXPECT_EQ(hex(note.substr(8, 12)), "000000000000000400000001") << "positions 0 to 4, place 1";
    // The cursor is closed and the statement released before the values are asked for, so the
    // requests below depend on the engine keeping them past the release.
    exchange(Request().i16(4).i16(d.id).i16(10).i16(11).eot());

    Reply value(exchange(Request().i16(4).i16(d.id).i16(38).raw(picture).eot()));
    // The two segments of the insert come back as one of 5 bytes, so the division made by the
    // sender is not preserved. A zero pads the odd length before the empty segment.
    EXPECT_EQ(hex(value.bytes()), "00270005010203FFFE0000270000000C") << "one segment, the end, then 12";
    Reply text(exchange(Request().i16(4).i16(d.id).i16(38).raw(note).eot()));
    EXPECT_EQ(hex(text.bytes()), "00270005" + hex("hello") + "0000270000000C");

    Reply nulls(exchange(Request().command("select p from pics where p is null").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(nulls.code(), 8);
    nulls.describe();
    ASSERT_EQ(nulls.code(), 14);
    // Bytes 38 and 39 of the descriptor hold the flag, which is how a client tells NULL from an
    // empty value without asking for any data.
    EXPECT_EQ(hex(nulls.tuple().substr(38, 2)), "0001") << "the NULL flag";
}

TEST_F(ValuesTest, LongByteValueComesBackInSegmentsOf1024Bytes)
{
    run("create table pics (p byte)");
    std::string value(2500, '\0');
    // 31 and 256 share no factor, so any 256 successive bytes are all different and a lost or
    // repeated byte shows up in the comparison.
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>(i * 31);
    Request insert;
    insert.command("insert into pics values (?)", 1).i16(22).i16(5).i16(1).i16(11).i16(0).i16(0);
    insert.raw(std::string(56, '\0')).i16(41).i16(1);
    // The value goes in as pieces of 1000, 1000 and 500 bytes, sizes chosen unlike the 1024 of the
    // reply, so the two divisions cannot be confused.
    for (size_t at = 0; at < value.size(); at += 1000)
        insert.i16(39).str(value.substr(at, 1000));
    Reply r(exchange(insert.i16(39).i16(0).i16(7).i16(11).eot()));
    ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());

    Reply selected(exchange(Request().command("select p from pics").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(selected.code(), 8);
    const int id = selected.describe().id;
    ASSERT_EQ(selected.code(), 14);
    const std::string descriptor = selected.tuple();
    Reply segments(exchange(Request().i16(4).i16(id).i16(38).raw(descriptor).eot()));
    std::string received;
    std::vector<size_t> sizes;
    for (;;) {
        ASSERT_EQ(segments.code(), 39);
        // A length of 0 marks the end and has no data behind it, so the loop leaves before reading
        // any. Otherwise padded() takes the bytes together with the pad of an odd length.
        const unsigned n = segments.in().u16();
        if (n == 0)
            break;
        sizes.push_back(n);
        received += segments.in().padded(n);
    }
    EXPECT_EQ(segments.code(), 12);
    // 2500 is twice 1024 and 452 more.
    EXPECT_EQ(sizes, (std::vector<size_t>{1024, 1024, 452}));
    EXPECT_EQ(received, value);

    // This descriptor was not handed out by the engine. It gets an ordinary error with its 12,
    // after the value of the real one was served under the same id.
    Reply unknown(exchange(Request().i16(4).i16(id).i16(38).raw(std::string(56, '\x7F')).eot()));
    ASSERT_EQ(unknown.code(), 13);
    EXPECT_EQ(unknown.err().code, -408);
    EXPECT_EQ(unknown.code(), 12);
}

// A fetch array bounds a batch; ARRAYBLOBS asks for several values at once, and each comes in the order
// asked, its segments ended by an empty one, the reply's EOT after the last.
TEST_F(ValuesTest, FetchArrayBoundsTheBatchAndArrayBlobsAnswerInTheOrderAsked)
{
    run("create table notes (n text)");
    for (const char *text : {"one", "two", "three"}) {
        Reply r(exchange(Request()
                             .command("insert into notes values (?)", 1)
                             .i16(22)
                             .i16(5)
                             .i16(1)
                             .i16(12)
                             .i16(0)
                             .i16(0)
                             .raw(std::string(56, '\0'))
                             .i16(41)
                             .i16(1)
                             .i16(39)
                             .str(text)
                             .i16(39)
                             .i16(0)
                             .i16(7)
                             .i16(11)
                             .eot()));
        ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());
    }
    // Ordering by rowid fixes the sequence in which the texts come back, so descriptors[0] belongs
    // to "one" and descriptors[1] to "two".
    Reply declared(exchange(Request().command("select n from notes order by rowid").i16(22).i16(49).eot()));
    ASSERT_EQ(declared.code(), 8);
    const int id = declared.describe().id;
    exchange(Request().i16(4).i16(id).i16(6).eot());
    // The buffer could hold 585 rows of 56 bytes, so the fetch array of 2 is what stops this
    // batch.
    Reply two(exchange(Request().i16(4).i16(id).i16(9).i32(32767).i16(2).eot()));
    std::vector<std::string> descriptors;
    int code = 0;
    // The code that ends the loop has been consumed, so it is kept for the check below. It is 12
    // and not 15, because a row is still to come.
    while ((code = two.code()) == 14)
        descriptors.push_back(two.tuple());
    EXPECT_EQ(code, 12);
    ASSERT_EQ(descriptors.size(), 2u) << "no more rows than the fetch array";

    // After 92 and the number of values comes the statement's id, then a 38 with its descriptor
    // for each value. They are asked for in reverse of the row order, so the reply shows whose
    // order is followed.
    Reply values(exchange(Request()
                              .i16(92)
                              .i16(2)
                              .i16(4)
                              .i16(id)
                              .i16(38)
                              .raw(descriptors[1])
                              .i16(38)
                              .raw(descriptors[0])
                              .eot()));
    EXPECT_EQ(hex(values.bytes()),
              "00270003" + hex("two") + "00" + "00270000" + "00270003" + hex("one") + "00" + "00270000" + "000C");

    // A later batch leaves the values of the earlier ones to be had.
    Reply third(exchange(Request().i16(4).i16(id).i16(9).i32(32767).i16(2).eot()));
    ASSERT_EQ(third.code(), 14);
    const std::string last = third.tuple();
    // One descriptor is from the batch just fetched and the other from the first batch, in a
    // single request.
    Reply both(exchange(Request().i16(92).i16(2).i16(4).i16(id).i16(38).raw(last).i16(38).raw(descriptors[0]).eot()));
    EXPECT_EQ(hex(both.bytes()),
              "00270005" + hex("three") + "00" + "00270000" + "00270003" + hex("one") + "00" + "00270000" + "000C");
}

// A row's DECIMAL field is packed straight from the value's text: every text it takes must come out as
// the decimal deccvasc reads from it, stored by decstore, in a field of any size.
TEST(PackPlainDecimal, PacksAsTheDecimalReadFromTheTextIsStored)
{
    // The list mixes plain numbers with forms the packer may decline, such as an exponent, blanks
    // or two signs, and with values of 31 to 33 digits around the limit of a dec_t. A refusal is
    // accepted for any text; what is checked is that a field, once packed, is right.
    std::vector<std::string> texts = {"1", "-1", "12.5", "-12.5", "0.05", "-0.0005", ".5", "-.25", "12.", "300",
                                      "-1200", "0012.340", "99999999.99", "-99999999.99", "0.01", "-0.01",
                                      "1234567890123456789012345678901", "12345678901234567890123456789012",
                                      "1.2345678901234567890123456789012", "-9.9999999999999999999999999999999",
                                      "0", "-0", "0.000", "-0.00", "", "-", ".", "1e5", " 1", "1 ", "+1", "1.2.3",
                                      "--1", "1-", "99", "-99", "9900", "0.99", "-0.0099"};
    // A spread of DECIMAL(10,2)-like values of each length and sign.
    uint64_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The remainder is taken before the shift, giving a number below 10^10. Shifting it right
        // by 0 to 33 bits then spreads the values over the lengths, down to 0 or 1.
        const uint64_t magnitude = (seed >> 20) % 10000000000ULL >> ((seed >> 8) % 34);
        // The last two digits become the fraction and are written singly to keep a leading zero:
        // 1205 gives "12", "0" and "5", so 12.05.
        std::string text = std::to_string(magnitude / 100) + "." + std::to_string(magnitude % 100 / 10) +
                           std::to_string(magnitude % 10);
        texts.push_back(((seed & 1) != 0 ? "-" : "") + text);
    }
    int packed = 0;
    for (const std::string &text : texts) {
        for (int size : {1, 2, 3, 4, 6, 9, 17, 18}) {
            // The filler byte shows two things: a refusal must leave it untouched, and a packed
            // field must have overwritten it to the end to match the expected bytes.
            std::string field(static_cast<size_t>(size), '\x5A');
            if (!packPlainDecimal(text, field.data(), size)) {
                EXPECT_EQ(field, std::string(static_cast<size_t>(size), '\x5A')) << text << " in " << size;
                continue;
            }
            ++packed;
            dec_t d{};
            // Whatever the packer accepts, deccvasc() must accept too, so taking a text the
            // library rejects fails here.
            ASSERT_EQ(deccvasc(text.data(), static_cast<int>(text.size()), &d), 0) << text;
            std::string expected(static_cast<size_t>(size), '\0');
            ASSERT_EQ(decstore(&d, reinterpret_cast<unsigned char *>(expected.data()), size), 0) << text;
            EXPECT_EQ(hex(field), hex(expected)) << text << " in " << size;
        }
    }
    // Without this count a packer that declined everything would pass the loop above.
    EXPECT_GT(packed, 1000); // the forms a DECIMAL column's values take are packed here
}

} // namespace
} // namespace tsn::engine::testing
