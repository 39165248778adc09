/*
 * The engine's text forms on their own: the statement tokenizer, exact decimal text, and DATETIME and
 * INTERVAL texts with their dec_t digit forms.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/values/decimaltext.h"
#include "engine/values/orderedtext.h"
#include "engine/sqlcore.h"
#include "engine/dialect/sqltokens.h"
#include "engine/values/timevalues.h"

namespace tsn::engine::testing {
namespace {

// Calls the parsing, formatting and comparing functions directly, with no session or database.
// Several tests walk a table of inputs and expected results and stream the input into the failure
// message, so that a failing row names itself. Where two routes lead to the same text they are
// held against each other: time text goes to digits and back, and padded decimal text is compared
// with the parsed, fitted and formatted one. Functions that can fail return a flag, an optional or
// an error code apart from their result, and the tests pin both the accepted and the refused
// inputs.
TEST(EngineTokenizer, SplitsWordsLiteralsMarkersAndDropsComments)
{
    std::vector<Token> tokens;
    // With false as the second argument a double-quoted text is a String like a single-quoted one,
    // and a doubled quote inside stands for one quote. Words are folded to lower case, a.B splits
    // into three tokens, and <= stays one symbol.
    ASSERT_TRUE(tokenize("SELECT a.B, 'it''s' {brace} \"dq\"\"x\" -- line\n /* c */ ? <= 1.5e3", false, tokens));
    std::vector<std::pair<TokenKind, std::string>> expected = {
        {TokenKind::Word, "select"}, {TokenKind::Word, "a"},      {TokenKind::Symbol, "."},
        {TokenKind::Word, "b"},      {TokenKind::Symbol, ","},    {TokenKind::String, "it's"},
        {TokenKind::String, "dq\"x"}, {TokenKind::Marker, "?"},   {TokenKind::Symbol, "<="},
        {TokenKind::Number, "1.5e3"}, {TokenKind::End, ""},
    };
    // The count includes the closing End token, and it is asserted first because the loop indexes
    // tokens by the expected size.
    ASSERT_EQ(tokens.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].first) << i;
        EXPECT_EQ(tokens[i].text, expected[i].second) << i;
    }
    // With true, double quotes make an identifier that keeps its case and its space. The vector is
    // reused from the call above, so finding the identifier at index 0 also shows that tokenize
    // replaces the old tokens and does not append to them.
    ASSERT_TRUE(tokenize("\"Mixed Case\"", true, tokens));
    EXPECT_EQ(tokens[0].kind, TokenKind::Ident);
    EXPECT_EQ(tokens[0].text, "Mixed Case");
    // A quote or comment that is still open at the end of the text fails the whole call.
    for (const char *bad : {"'open", "\"open", "{ open", "/* open"})
        EXPECT_FALSE(tokenize(bad, false, tokens)) << bad;
}

TEST(EngineTokenizer, WritesLiteralsAndIdentifiersQuotedForSqlite)
{
    // Each function doubles only the quote character that it wraps the text in.
    EXPECT_EQ(quoteLiteral("a'b"), "'a''b'");
    EXPECT_EQ(quoteIdent("x\"y"), "\"x\"\"y\"");
}

TEST(EngineDecimalText, ParsesRoundsComparesAndFormatsExactly)
{
    struct Case {
        const char *in;
        int scale;
        const char *out;
    };
    // Halves round away from zero, so -0.005 at scale 2 gives -0.01, and a carry may lengthen the
    // integer part, as 999.995 becomes 1000.00. Scale 255 writes just the fraction digits the
    // value needs: -000120.0100 gives -120.01.
    const Case cases[] = {
        {"12.5", 2, "12.50"},
        {"-0.005", 2, "-0.01"},
        {"0.004", 2, "0.00"},
        {"999.995", 2, "1000.00"},
        {"  +1e3 ", 0, "1000"},
        {".5", 255, "0.5"},
        {"-000120.0100", 255, "-120.01"},
        {"12345678901234567890.0123456789", 10, "12345678901234567890.0123456789"},
        {"1.5e-3", 255, "0.0015"},
        {"0", 3, "0.000"},
    };
    for (const Case &c : cases) {
        std::optional<DecimalNumber> n = parseDecimal(c.in);
        ASSERT_TRUE(n) << c.in;
        EXPECT_EQ(formatDecimal(*n, c.scale), c.out) << c.in;
    }
    // 1e999 is well formed but is refused as well, for the size of its exponent.
    for (const char *bad : {"", "-", "1.2.3", "1e", "abc", "1 2", "1e999"})
        EXPECT_FALSE(parseDecimal(bad)) << bad;

    // The results of parseDecimal are dereferenced unchecked, so only texts that parse may be
    // passed here.
    auto cmp = [](const char *a, const char *b) { return compareDecimal(*parseDecimal(a), *parseDecimal(b)); };
    EXPECT_EQ(cmp("9.5", "10.25"), -1);
    EXPECT_EQ(cmp("1.50", "1.5"), 0);
    EXPECT_EQ(cmp("-2", "-10"), 1);
    EXPECT_EQ(cmp("0", "-0.0"), 0);

    DecimalNumber n = *parseDecimal("123456.785");
    // Precision 8 with scale 2 leaves six integer digits. 123456.785 rounds to 123456.79 and still
    // has six, so it fits.
    EXPECT_TRUE(fitDecimal(n, 8, 2));
    EXPECT_EQ(formatDecimal(n, 2), "123456.79");
    n = *parseDecimal("999999.995");
    EXPECT_FALSE(fitDecimal(n, 8, 2)); // rounds up to 1000000.00: seven integer digits
    int64_t v = 0;
    // The fraction is cut off, not rounded: rounding -9223372036854775808.9 would leave the
    // int64_t range, while cutting it gives exactly INT64_MIN.
    EXPECT_TRUE(decimalToInt64(*parseDecimal("-9223372036854775808.9"), v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_FALSE(decimalToInt64(*parseDecimal("9223372036854775808"), v));
    // A double turns into the short decimal that denotes it, not into the long expansion of its
    // binary value.
    EXPECT_EQ(formatDecimal(*decimalFromDouble(0.1)), "0.1");
}

// A stored shortest text read at a column's scale by padding it gives what parsing, fitting and
// formatting it gives; what would need rounding, more integer digits or is no shortest text is left to
// that path.
TEST(EngineDecimalText, PadsAShortestTextToTheScaleAsFormattingDoes)
{
    struct Case {
        const char *shortest;
        int scale;
        int wholeDigits;
        const char *padded; // nullptr: refused
    };
    // The zero before the point does not count as an integer digit, which is why 0.05 passes with
    // wholeDigits 0. Spellings with a spare zero, a plus sign, an exponent or a missing digit
    // beside the point are refused even though their value would fit.
    const Case cases[] = {
        {"12.5", 2, 8, "12.50"},     {"-0.5", 2, 8, "-0.50"},   {"0", 2, 8, "0.00"},
        {"-3", 2, 8, "-3.00"},       {"0.05", 2, 0, "0.05"},    {"12", 0, 2, "12"},
        {"12345678", 2, 8, "12345678.00"},
        {"123456789", 2, 8, nullptr}, // one integer digit too many
        {"12.345", 2, 8, nullptr},    // needs rounding
        {"12.5", 0, 8, nullptr},      {"012", 2, 8, nullptr},   {"12.50", 2, 8, nullptr},
        {"-0", 2, 8, nullptr},        {"1.", 2, 8, nullptr},    {".5", 2, 8, nullptr},
        {"", 2, 8, nullptr},          {"-", 2, 8, nullptr},     {" 1", 2, 8, nullptr},
        {"1e3", 2, 8, nullptr},       {"+1", 2, 8, nullptr},    {"1", kFloatingScale, 8, nullptr},
        {"1", 2, -1, nullptr},
    };
    for (const Case &c : cases) {
        // The preset text shows that a refusal leaves the output untouched.
        std::string text = "kept";
        const bool padded = padShortestText(c.shortest, c.scale, c.wholeDigits, text);
        EXPECT_EQ(padded, c.padded != nullptr) << c.shortest;
        EXPECT_EQ(text, padded ? c.padded : "kept") << c.shortest;
        if (!padded)
            continue;
        // Precision counts the digits on both sides of the point, hence the sum: 8 whole digits at
        // scale 2 make a precision of 10.
        DecimalNumber n = *parseDecimal(c.shortest);
        ASSERT_TRUE(fitDecimal(n, c.wholeDigits + c.scale, c.scale)) << c.shortest;
        EXPECT_EQ(formatDecimal(n, c.scale), text) << c.shortest;
    }
}

TEST(EngineTimeText, ConvertsBetweenStandardTextAndDigits)
{
    struct Case {
        const char *text;
        int32_t qualifier;
        bool interval;
        const char *digits;
    };
    // The digits are laid out down to the second whatever the last field is, with zeros for the
    // fields below it and no leading zeros. So 07:08 becomes 070800 and then 70800, and -3 04 is 3
    // days, 04 hours, 00 minutes and 00 seconds: -3040000.
    const Case cases[] = {
        {"2024-05-06 07:08", 0x0C08, false, "20240506070800"},
        {"2024-05-06 07:08:09.123", 0x110D, false, "20240506070809.123"},
        {"07:08", 0x0468, false, "70800"},
        {"123", 0x0344, true, "123000000"},
        {"-3 04", 0x0746, true, "-3040000"},
        {"120-11", 0x0502, true, "1201100000000"},
        {"0:00:00.5", 0x0A6B, true, "0.5"},
    };
    for (const Case &c : cases) {
        std::string digits, text;
        ASSERT_TRUE(timeTextToDigits(c.text, c.qualifier, c.interval, digits)) << c.text;
        EXPECT_EQ(digits, c.digits) << c.text;
        ASSERT_TRUE(timeDigitsToText(c.digits, c.qualifier, c.interval, text)) << c.text;
        EXPECT_EQ(text, c.text) << c.text;
    }
    std::string out;
    // The last six digits are hours, minutes and seconds, which leaves 1234 for a day field of
    // three digits.
    EXPECT_FALSE(timeDigitsToText("1234000000", 0x0344, true, out)); // 1234 days in DAY(3)
    EXPECT_FALSE(timeDigitsToText("20241306070800", 0x0C08, false, out)); // month 13
    EXPECT_FALSE(timeTextToDigits("2024-05-06", 0x0C08, false, out));
    EXPECT_FALSE(timeTextToDigits("x", 0x7FFF, false, out)); // not a qualifier
}

TEST(EngineTimeText, ParsesWithTheClientsErrors)
{
    // The third argument is the digit count of the leading field, given as 5 for the interval, and
    // the fourth tells an INTERVAL from a DATETIME.
    Qualifier yearToSecond, day5ToDay;
    ASSERT_TRUE(makeQualifier(kUnitYear, kUnitSecond, 0, false, yearToSecond));
    ASSERT_TRUE(makeQualifier(kUnitDay, kUnitDay, 5, true, day5ToDay));
    TimeFields f;
    // Single-digit fields are accepted when read, and formatting writes them back with two digits.
    EXPECT_EQ(parseTimeText("2024-5-6 7:8:9", yearToSecond, false, f), 0);
    EXPECT_EQ(formatTimeText(f, yearToSecond, false), "2024-05-06 07:08:09");
    // Each failure has its own code: missing fields -1262, surplus fields -1264, a field out of
    // range -1263, and a leading field with too many digits -1261, here six where five are
    // allowed.
    EXPECT_EQ(parseTimeText("2024-05-06", yearToSecond, false, f), -1262);
    EXPECT_EQ(parseTimeText("2024-05-06 07:08:09.5", yearToSecond, false, f), -1264);
    EXPECT_EQ(parseTimeText("2024-02-30 00:00:00", yearToSecond, false, f), -1263);
    EXPECT_EQ(parseTimeText("123456", day5ToDay, true, f), -1261);
    Qualifier bad;
    EXPECT_FALSE(makeQualifier(kUnitYear, kUnitDay, 4, true, bad)); // an INTERVAL mixing classes
    EXPECT_FALSE(makeQualifier(kUnitMinute, kUnitHour, 0, false, bad));

    int32_t days = 0;
    // Day 0 is 12/31/1899, so earlier dates have negative day numbers.
    EXPECT_EQ(parseDate("12/31/1899", days), 0);
    EXPECT_EQ(days, 0);
    EXPECT_EQ(parseDate("2000-02-29", days), 0);
    EXPECT_EQ(formatDate(days), "02/29/2000");
    // 1900 is no leap year although 2000 is, so the day is wrong here (-1206), while 13 is a wrong
    // month (-1205).
    EXPECT_EQ(parseDate("1900-02-29", days), -1206);
    EXPECT_EQ(parseDate("13/01/2000", days), -1205);
    EXPECT_EQ(parseDate("1/2", days), -1218);
    // A bare signed number is taken as a day number, and this one is the first day of year 1.
    EXPECT_EQ(parseDate("-693594", days), 0);
    EXPECT_EQ(formatDate(days), "01/01/0001");
}

TEST(EngineOrderedText, StoredNumbersSortByValueAndReadBackAsTheirText)
{
    // In ascending order of value: signs, magnitudes across many exponents, longer and shorter digit runs.
    const char *ascending[] = {"-1e300", "-123456789012345678901234567890", "-1000", "-999.99", "-10.5",
                               "-10.25", "-10",   "-9.5",  "-1", "-0.001", "-0.0001", "0", "0.00000001",
                               "0.0009", "0.001", "0.5",   "1",  "1.05",   "1.5",     "9", "10", "10.25",
                               "10.5",   "99.99", "100",   "1e200"};
    std::vector<std::string> stored;
    for (const char *text : ascending) {
        std::optional<DecimalNumber> n = parseDecimal(text);
        ASSERT_TRUE(n.has_value()) << text;
        // The result is a key made of whitespace characters followed by the number's own text,
        // which therefore ends the string unchanged.
        stored.push_back(orderedText(*n, text));
        EXPECT_TRUE(hasOrderKey(stored.back())) << text;
        EXPECT_EQ(textAfterKey(stored.back()), text);
        // SQLite reads a number after the whitespace it skips.
        EXPECT_EQ(stored.back().find_first_not_of("\t\n\v\f\r "), stored.back().size() - std::string(text).size())
            << text;
    }
    // Plain string comparison has to give numeric order. Strictly ascending neighbours are enough,
    // since the order of all other pairs follows from them.
    for (size_t i = 0; i + 1 < stored.size(); ++i)
        EXPECT_LT(stored[i], stored[i + 1]) << ascending[i] << " < " << ascending[i + 1];
    // Texts without a whole key are given back as they are.
    for (const char *plain : {"12.5", "", " 12", "\t", "\f\t", "2024-05-06 07:08"})
        EXPECT_EQ(textAfterKey(plain), plain) << plain;
}

} // namespace
} // namespace tsn::engine::testing
