// Decimal arithmetic, comparison, rounding and text checked against a table computed at build time by
// Python's exact arithmetic with this library's rounding rules modelled (decimal_oracle.py).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decimal.h"

namespace {

// Replays a table of precomputed decimal cases against the library and compares results as text.
// loadCases picks the lines of one operation, parseValue turns a field such as "+:1:0150" into
// sign 1, exponent 1 and base-100 digits 1 and 50, and shownDecimal turns a result back into that
// form. The four arithmetic tests share checkBinary, while comparison, rounding and text
// conversion have their own loops because their fields are laid out differently. A test needs more
// than 100 cases per operation, so a missing table fails instead of passing with nothing checked.
dec_t parseValue(const std::string &text)
{
    dec_t d{};
    if (text == "N") {
        d.sign = -1;
        return d;
    }
    const size_t first = text.find(':');
    const size_t second = text.find(':', first + 1);
    d.sign = text[0] == '+' ? 1 : 0;
    d.exponent = static_cast<int16_t>(std::stoi(text.substr(first + 1, second - first - 1)));
    const std::string digits = text.substr(second + 1);
    d.ndigits = static_cast<int16_t>(digits.size() / 2);
    for (size_t i = 0; i < digits.size() / 2; ++i)
        d.digits[i] = static_cast<uint8_t>(std::stoi(digits.substr(2 * i, 2)));
    return d;
}

// Inverse of parseValue, so two decimals match when their null state, sign, exponent and used
// digits do; bytes past ndigits have no influence. The DECSIZE bound keeps the loop inside the
// array when a result holds a nonsense count.
std::string shownDecimal(const dec_t &d)
{
    if (d.sign == -1)
        return "N";
    std::ostringstream out;
    out << (d.sign ? '+' : '-') << ':' << d.exponent << ':';
    for (int i = 0; i < d.ndigits && i < DECSIZE; ++i)
        out << static_cast<char>('0' + d.digits[i] / 10) << static_cast<char>('0' + d.digits[i] % 10);
    return out.str();
}

// One table line: the first word is the operation, the rest are fields whose meaning depends on
// it. The whole line is kept for failure messages.
struct OracleCase {
    std::string op;
    std::vector<std::string> fields;
    std::string line;
};

std::vector<OracleCase> loadCases(const std::string &op)
{
    std::vector<OracleCase> cases;
    std::ifstream in(TSN_DECIMAL_CASES);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        OracleCase c;
        words >> c.op;
        // A blank line leaves c.op empty and is skipped here too.
        if (c.op != op)
            continue;
        for (std::string w; words >> w;)
            c.fields.push_back(w);
        c.line = line;
        cases.push_back(std::move(c));
    }
    return cases;
}

using Binary = int (*)(const dec_t *, const dec_t *, dec_t *);

// Fields are the two operands, the expected result and the expected return code.
void checkBinary(const std::string &op, Binary fn)
{
    const auto cases = loadCases(op);
    ASSERT_GT(cases.size(), 100u) << "table " << TSN_DECIMAL_CASES;
    int failures = 0;
    for (const OracleCase &c : cases) {
        const dec_t a = parseValue(c.fields[0]), b = parseValue(c.fields[1]);
        dec_t r;
        // A recognisable fill makes a member that fn leaves unwritten show up in the text; an
        // untouched exponent would read 0x5A5A, or 23130.
        std::memset(&r, 0x5A, sizeof r);
        const int rc = fn(&a, &b, &r);
        const std::string got = shownDecimal(r);
        // The counter moves only on a mismatch, and just the first ten are printed; later ones
        // still count towards the final check.
        if ((got != c.fields[2] || rc != std::stoi(c.fields[3])) && ++failures <= 10)
            ADD_FAILURE() << c.line << "\n  got " << got << " " << rc;
        // The result may be one of the operands.
        dec_t inPlace = a;
        // Only the first operand is aliased, and this second call is judged by its value alone.
        fn(&inPlace, &b, &inPlace);
        if (shownDecimal(inPlace) != c.fields[2] && ++failures <= 10)
            ADD_FAILURE() << c.line << "\n  in place got " << shownDecimal(inPlace);
    }
    EXPECT_EQ(failures, 0);
}

TEST(DecimalOracle, AdditionKeepsSeventeenDigitWindowAndRoundsOnSeventeenth)
{
    checkBinary("add", decadd);
}

TEST(DecimalOracle, SubtractionMatchesModel)
{
    checkBinary("sub", decsub);
}

TEST(DecimalOracle, ProductIsExactThenRoundedHalfUp)
{
    checkBinary("mul", decmul);
}

TEST(DecimalOracle, QuotientTruncatedToEighteenDigitsThenRounded)
{
    checkBinary("div", decdiv);
}

TEST(DecimalOracle, ComparisonMatchesExactValues)
{
    const auto cases = loadCases("cmp");
    ASSERT_GT(cases.size(), 100u);
    int failures = 0;
    for (const OracleCase &c : cases) {
        const dec_t a = parseValue(c.fields[0]), b = parseValue(c.fields[1]);
        if (deccmp(&a, &b) != std::stoi(c.fields[2]) && ++failures <= 10)
            ADD_FAILURE() << c.line << "\n  got " << deccmp(&a, &b);
    }
    EXPECT_EQ(failures, 0);
}

TEST(DecimalOracle, RoundingHalfAwayFromZeroAndTruncation)
{
    int failures = 0;
    for (const char *op : {"round", "trunc"}) {
        const auto cases = loadCases(op);
        ASSERT_GT(cases.size(), 100u);
        for (const OracleCase &c : cases) {
            // Both functions change their argument in place, so the value is parsed afresh for
            // each case.
            dec_t d = parseValue(c.fields[0]);
            if (c.op == "round")
                decround(&d, std::stoi(c.fields[1]));
            else
                dectrunc(&d, std::stoi(c.fields[1]));
            if (shownDecimal(d) != c.fields[2] && ++failures <= 10)
                ADD_FAILURE() << c.line << "\n  got " << shownDecimal(d);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(DecimalOracle, TextParsingKeepsThirtyTwoDigitsWithoutRounding)
{
    const auto cases = loadCases("cvasc");
    ASSERT_GT(cases.size(), 100u);
    int failures = 0;
    for (const OracleCase &c : cases) {
        std::string text = c.fields[0];
        // Fields are split at whitespace, so the table writes a blank as an underscore: "_1.5"
        // becomes " 1.5" here.
        for (char &ch : text)
            if (ch == '_')
                ch = ' ';
        dec_t d;
        const int rc = deccvasc(text.c_str(), static_cast<int>(text.size()), &d);
        if ((shownDecimal(d) != c.fields[1] || rc != std::stoi(c.fields[2])) && ++failures <= 10)
            ADD_FAILURE() << c.line << "\n  got " << shownDecimal(d) << " " << rc;
    }
    EXPECT_EQ(failures, 0);
}

TEST(DecimalOracle, TextRoundTripShowsEveryDigitAndReadsBack)
{
    const auto cases = loadCases("toasc");
    ASSERT_GT(cases.size(), 100u);
    int failures = 0;
    for (const OracleCase &c : cases) {
        const dec_t d = parseValue(c.fields[0]);
        const int len = std::stoi(c.fields[1]);
        // Filled with '?' so that positions dectoasc leaves unwritten differ from the expected
        // blanks.
        std::string field(static_cast<size_t>(len), '?');
        const int rc = dectoasc(&d, field.data(), len, std::stoi(c.fields[2]));
        std::string expected = c.fields[3];
        // The text must be padded to the full width: "1.5" with len 6 is expected as "1.5" and
        // three blanks, which deccvasc must then accept when reading back.
        expected.resize(static_cast<size_t>(len), ' ');
        dec_t back;
        const int backRc = deccvasc(field.data(), len, &back);
        if ((rc != 0 || field != expected || backRc != 0 || shownDecimal(back) != c.fields[0]) && ++failures <= 10)
            ADD_FAILURE() << c.line << "\n  got [" << field << "] " << rc << " back " << shownDecimal(back);
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
