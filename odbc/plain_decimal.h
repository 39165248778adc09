/*
 * Numbers in the plain text this driver writes ("-12.5", "1.5e+30") as decimals, read the same whatever
 * the client's numeric conventions say (the data-type library's text reader follows them: with
 * DBMONEY='DM,' it takes ',' for the decimal point).
 */
#ifndef TSN_ODBC_PLAIN_DECIMAL_H
#define TSN_ODBC_PLAIN_DECIMAL_H

#include <string_view>

#include "decimal.h"

namespace odbc {

// An optional '-', digits with at most one '.', and an optional exponent ('e' or 'E', a sign, digits),
// nothing else. False for any other text and for a number beyond the decimal range.
bool decimalOfPlainText(std::string_view text, dec_t &out);

}  // namespace odbc

#endif
