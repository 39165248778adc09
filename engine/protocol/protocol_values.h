/*
 * Conversions between the client's stored forms of values (packed decimals, eight-byte integers,
 * DATETIME and INTERVAL as decimals of their fields) and the SQL core's values.
 */
#ifndef TSN_ENGINE_PROTOCOL_VALUES_H
#define TSN_ENGINE_PROTOCOL_VALUES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "decimal.h"
#include "int8.h"

namespace tsn::engine {

// The plain text of a decimal ("-12.5", "0.001"); never exponent form. d must not be NULL.
std::string decimalText(const dec_t &d);
// The decimal of a plain number text; false when it is not one or does not fit.
bool decimalOf(std::string_view text, dec_t &d);
// The packed form of a nonzero decimal's plain text ("-12.50", ".5", "300") in a field of size bytes
// holding all its digits, written at field as decstore writes the decimal deccvasc reads from the text
// with '.' for its point; false, field untouched, for any other text, which decimalOf and decstore then take.
bool packPlainDecimal(std::string_view text, char *field, int size);

int64_t int8Value(const tsn_int8_t &v);
tsn_int8_t int8Of(int64_t value);

// The standard text of a DATETIME (interval false) or INTERVAL value from its decimal; false when the
// decimal does not fit the qualifier.
bool timeTextOf(const dec_t &d, int32_t qualifier, bool interval, std::string &text);
// The decimal of a DATETIME or INTERVAL text; false when the text does not fit the qualifier.
bool timeDecimalOf(std::string_view text, int32_t qualifier, bool interval, dec_t &d);

} // namespace tsn::engine

#endif // TSN_ENGINE_PROTOCOL_VALUES_H
