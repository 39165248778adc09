/*
 * Digits without the C library's formatter: fixed-width decimal digits for the date and time texts the
 * driver writes for every row, and floating-point text that keeps its '.' point whatever LC_NUMERIC the
 * application has set (the server and ODBC's own character forms of a number always take '.').
 */
#ifndef TSN_ODBC_DIGITS_H
#define TSN_ODBC_DIGITS_H

#include <charconv>
#include <string>

namespace odbc {

// Writes n in width digits with leading zeros, as %0*d does for 0 <= n < 10^width: the end of the digits.
inline char *putDigits(char *p, unsigned n, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return p + width;
}

// x as printf's "%.*g" writes it in the C locale.
inline std::string generalText(double x, int digits)
{
    char buffer[64];
    char *end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, digits).ptr;
    return std::string(buffer, end);
}

}  // namespace odbc

#endif
