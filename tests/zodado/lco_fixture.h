// lco_fixture.h: small locale object files built in memory, section by section, with the library's own
// code-table writer; tests change one section to show one fault.
#ifndef TSN_TESTS_ZODADO_LCO_FIXTURE_H
#define TSN_TESTS_ZODADO_LCO_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stream_fixture.h"
#include "zodado/codetables/codetable.h"

namespace lcofix {

// Writes the text of a locale object file piece by piece: the section functions return a heading
// and its fields as a string, and wholeFile() joins them in file order. Nothing is kept between
// calls, so a test can change one argument or swap one section and leave the rest as it was. A
// string goes out as its byte count, then a space and two hex digits a byte: "EUR " becomes 4
// 45555220, and an empty string is just 0.
inline std::string str(const std::string &bytes)
{
    std::string out = std::to_string(bytes.size());
    if (!bytes.empty()) {
        out += ' ';
        char hex[3];
        for (unsigned char c : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            out += hex;
        }
    }
    return out + "\n";
}

inline std::string list(const std::vector<std::string> &items)
{
    std::string out = std::to_string(items.size()) + "\n";
    for (const auto &i : items)
        out += str(i);
    return out;
}

inline std::string wchar(uint32_t wc)
{
    // Room for the space, eight digits and the closing NUL. The leading space lets calls follow a
    // count or each other directly: 'A' adds 00000041 after it.
    char hex[10];
    std::snprintf(hex, sizeof hex, " %08x", wc);
    return hex;
}

// A single-byte table: value(b) for every byte b; 0 leaves the default.
template <typename Fn> std::string singleByteTable(Fn value)
{
    const uint16_t zero = 0;
    gl_multi_table *t = _gl_create_multi(2, 0, &zero);
    for (int b = 0; b < 256; ++b) {
        const gl_multi_key k{1, {static_cast<unsigned char>(b)}};
        const uint16_t v = value(b);
        _gl_insert_desc_multi(&k, v != 0 ? &v : nullptr, t);
    }
    std::string text = captured([&](FILE *f) { _gl_fprintf_multi(f, t, gl_multi_put_u16); });
    _gl_free_multi(t);
    return text;
}

inline std::string header(const std::string &codeset = "8859-1", int lines = 3,
                          const std::string &version = "COMPILER_VERSION=11")
{
    std::string h = "FILE_TYPE=locale_object\n" + version + "\nHEADER_LINES=" + std::to_string(lines) + "\n";
    // The count covers the three lines above, so 5 adds "comment 3" and "comment 4". The code
    // set's line comes after them and is not counted.
    for (int i = 3; i < lines; ++i)
        h += "comment " + std::to_string(i) + "\n";
    return h + codeset + "\n";
}

inline std::string ctype(const std::string &factorLine = "\n")
{
    std::string s = "### LC_CTYPE\n";
    s += singleByteTable([](int b) -> uint16_t {
        if (b >= 'a' && b <= 'z')
            return 0x2 | 0x4;
        if (b >= 'A' && b <= 'Z')
            return 0x1 | 0x4;
        return b >= '0' && b <= '9' ? 0x8 : 0x0;
    });
    s += "1 2048 full_width\n";
    // These values number the pairs written below, from 1: 'b' gives 2. Other bytes give 0, the
    // capitals too.
    s += singleByteTable([](int b) -> uint16_t { return b >= 'a' && b <= 'c' ? static_cast<uint16_t>(b - 'a' + 1) : 0; });
    s += "3";
    for (char c = 'a'; c <= 'c'; ++c)
        s += wchar(static_cast<uint32_t>(c - 'a' + 'A')) + wchar(static_cast<uint32_t>(c));
    // factorLine follows the last pair directly, so a value passed in has to bring its own
    // separator and line end.
    return s + factorLine;
}

// One pass; each byte its own row, except that 'b' weighs like 'a' and '-' is ignored.
inline std::string collate(int codepointOrder = 0)
{
    std::string s = "### LC_COLLATE\nas_specified\n";
    s += singleByteTable([](int b) -> uint16_t { return static_cast<uint16_t>(b); });
    s += std::to_string(codepointOrder) + " 255 1 1 1 300\n0001";
    s += " 2" + std::string("0063") + wchar('c') + wchar('h') + "\n"; // element "ch" on the row of 'c'
    s += " 2" + wchar('a') + wchar('e') + "\n";                      // expansion 0: "ae"
    for (int r = 0; r <= 255; ++r) {
        // The offset of 10 keeps ordinary rows clear of 1, the weight that '-' gets. Row 'a'
        // (0x61) is written as 006b, and 'b' takes the same word instead of 006c.
        int w = r + 10;
        if (r == 'b')
            w = 'a' + 10;
        if (r == '-')
            w = 1;
        char hex[8];
        std::snprintf(hex, sizeof hex, " %04x", w);
        s += hex;
    }
    return s + "\n";
}

inline std::string numeric(const std::string &group = "3 3 2 1\n")
{
    return "### LC_NUMERIC\n" + str(",") + str(".") + group + str("+") + str("-");
}

inline std::string monetary()
{
    return "### LC_MONETARY\n" + str("EUR ") + str("E") + str(",") + str(".") + "2 3 3\n" + str("") + str("-") +
           "2 2 0 1 0 1 1 1\n";
}

inline std::string time(const std::vector<std::string> &eras = {}, const std::string &calendar = "gregorian\n")
{
    std::string s = "### LC_TIME\n" + calendar;
    // Unlike the month names, the day names go out with no count before them, so both loops must
    // give exactly seven.
    for (const char *d : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"})
        s += str(d);
    for (const char *d : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        s += str(d);
    s += list({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
    s += list({"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
               "November", "December"});
    s += str("%a %d %b %Y") + str("%d.%m.%iY") + str("%H:%M:%S") + str("AM") + str("PM") + str("%I:%M:%S %p");
    s += list(eras);
    s += str("%EY") + str("%H") + str("%EY %H");
    s += list({"zero", "one"});
    return s;
}

inline std::string messages() { return "### LC_MESSAGES\n" + str("^[yY]") + str("^[nN]") + str("yes") + str("no"); }

inline std::string wholeFile()
{
    // One era is passed here, because time() by default writes an empty era list.
    return header() + ctype() + collate() + numeric() + monetary() +
           time({"+:0:1989/01/08:+*:Heisei:H:%EC%Ey"}) + messages();
}

} // namespace lcofix

#endif // TSN_TESTS_ZODADO_LCO_FIXTURE_H
