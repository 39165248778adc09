// numfmt_scan.h: the one-conversion check that the number, double and money format entry points share.
#ifndef TSN_GENLIB_NUMFMT_SCAN_H
#define TSN_GENLIB_NUMFMT_SCAN_H

namespace tsn::numtext {

struct FormatScan {
    int conversions; // 0, 1, or 2 for two or more
    char letter;     // the first conversion's character, '\0' when none
};

// Walks format one character at a time in the current locale: "%%" is a literal; after the first
// other '%' come flags (' ', '#', '\'', '+', '-'), width digits, '.' and precision digits, any number
// of 'l' when longSize, and the conversion character.
FormatScan scanFormat(const char *format, bool longSize);

} // namespace tsn::numtext

#endif
