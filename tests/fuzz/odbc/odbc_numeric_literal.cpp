// Fuzz target: ODBC's numeric literal, as the driver reads a character parameter given for a numeric SQL
// type. Any bytes are read or refused without reading past them; a literal read as a number is the number
// the C library reads from the same text: a DECIMAL within its rounding, a FLOAT exactly.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "odbc/types/plain_decimal.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact-size copy, so that any read past the length is caught by the sanitizer.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    odbc::PlainNumber number;
    const odbc::PlainNumberRead read = odbc::numberOfLiteral(text, number);
    if (read != odbc::PlainNumberRead::Number) {
        require(number.form == odbc::PlainNumber::Form::None);
        return 0;
    }
    // The literal without its blanks and its '+', as from_chars takes it.
    std::string_view literal = text.substr(text.find_first_not_of(" \t"));
    literal = literal.substr(0, literal.find_last_not_of(" \t") + 1);
    if (literal.front() == '+')
        literal.remove_prefix(1);
    double expected = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), expected);
    require(end == literal.data() + literal.size());
    if (number.form == odbc::PlainNumber::Form::Float) {
        require(error == std::errc() && number.real == expected);
        return 0;
    }
    require(number.form == odbc::PlainNumber::Form::Decimal);
    double got = 0;
    require(dectodbl(&number.decimal, &got) == 0);
    // A decimal keeps 32 digits; a number below a double's range reads as 0 there.
    if (error == std::errc())
        require(std::fabs(got - expected) <= std::fabs(expected) * 1e-14 + 1e-300);
    return 0;
}
