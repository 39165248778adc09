// hexdigit.h - the value of one hexadecimal digit of either case, shared by the readers of hexadecimal
// text (large-object handles, raw data, locale source files).
#ifndef TSN_OSLIB_HEXDIGIT_H
#define TSN_OSLIB_HEXDIGIT_H

namespace tsn::oslib {

// 0 to 15, or -1 for anything else; an int so that a stream reader's EOF is simply not a digit.
constexpr int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace tsn::oslib

#endif
