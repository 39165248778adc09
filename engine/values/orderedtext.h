/*
 * Stored texts of numbers that SQLite orders by value with its own BINARY collation.
 *
 * DECIMAL, MONEY, DATE and INTERVAL values are stored as text that starts with an order key written in
 * the six whitespace characters (tab, line feed, vertical tab, form feed, carriage return, blank),
 * followed by the value's ordinary text. Comparing two stored texts byte by byte compares their keys, so
 * indexes, comparisons, ORDER BY, MIN and MAX follow the values without a collation of the engine's; and
 * SQLite skips leading whitespace when it reads a text as a number, so arithmetic and SUM on a stored
 * DECIMAL, MONEY or DATE still see the number itself.
 *
 * Key: a class (negative, zero, positive); for non-zero values the decimal exponent in four base-6
 * places, then each significant digit in two places, then an end mark. Negative values complement the
 * exponent and the digits and end with a mark above every digit, so larger magnitudes sort first. No key
 * is the beginning of another, so the text after it never decides an order.
 */
#ifndef TSN_ENGINE_ORDEREDTEXT_H
#define TSN_ENGINE_ORDEREDTEXT_H

#include <string>
#include <string_view>

#include "engine/values/decimaltext.h"

namespace tsn::engine {

// The stored text of number, followed by text (the value's ordinary form).
std::string orderedText(const DecimalNumber &number, std::string_view text);

// The ordinary text of a stored text: what follows its key. A text without a whole key (a value SQLite
// computed, or text that merely starts with blanks) is given back whole, for the reader to judge.
std::string_view textAfterKey(std::string_view stored);

// Whether stored starts with an order key.
bool hasOrderKey(std::string_view stored);

} // namespace tsn::engine

#endif // TSN_ENGINE_ORDEREDTEXT_H
