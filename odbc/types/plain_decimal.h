/*
 * Numbers in plain text ("-12.5", "1.5e+30") as the values a parameter carries, read the same whatever
 * the client's numeric conventions say (the data-type library's text reader follows them: with
 * DBMONEY='DM,' it takes ',' for the decimal point). The driver writes numbers of the numeric C types in
 * this form, and ODBC gives character values for numeric SQL types in it (a numeric literal).
 */
#ifndef TSN_ODBC_PLAIN_DECIMAL_H
#define TSN_ODBC_PLAIN_DECIMAL_H

#include <string>
#include <string_view>

#include "decimal.h"

namespace odbc {

// An optional '-', digits with at most one '.', and an optional exponent ('e' or 'E', a sign, digits),
// nothing else. False for any other text and for a number beyond the decimal range.
bool decimalOfPlainText(std::string_view text, dec_t &out);

// A decimal as plain text in fixed notation, rounded half away from zero to scale places (scale < 0: the
// places the value holds, at least one), "-" for a value that does not show as zero; "0" for NULL. The
// text of a number that ODBC gives in a character buffer, read back by decimalOfPlainText.
std::string plainTextOfDecimal(const dec_t &value, int scale);

// A number as it travels: a DECIMAL, or a FLOAT when it lies beyond the decimal range but within a
// double's.
struct PlainNumber {
    enum class Form { None, Decimal, Float };
    Form form = Form::None;
    dec_t decimal{};
    double real = 0;
};

enum class PlainNumberRead { Number, NotANumber, OutOfRange };

// An SQL numeric literal: blanks around it, an optional sign, digits with at most one '.' (".5" and
// "5." too), an optional exponent. NotANumber for any other text, OutOfRange for a number no double
// holds.
PlainNumberRead numberOfLiteral(std::string_view text, PlainNumber &out);

}  // namespace odbc

#endif
