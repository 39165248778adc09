/*
 * Fixed-width decimal digits without the formatter, for the date and time texts the driver writes for
 * every row.
 */
#ifndef TSN_ODBC_DIGITS_H
#define TSN_ODBC_DIGITS_H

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

}  // namespace odbc

#endif
