// tokens.cpp: the token readers with which the readers of the library's text files (locale files,
// conversion files, code tables, the registry) pick numbers and words out of a stream. White space is the
// POSIX locale's; a byte of 0x80 or above never is.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "oslib/storedforms/hexdigit.h"
#include "zodado/numbers/cnumtext.h"
#include "zodado/services/extfunc.h"
#include "zodado/services/libsvc.h"

namespace {

constexpr int kIntChars = 40;
constexpr int kDblChars = 80;

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

} // namespace

extern "C" {

void _gl_skip_whitespace(FILE *f)
{
    int c;
    while ((c = _gl_ext_fgetc(f)) != EOF && isSpace(c)) {
    }
    if (c != EOF)
        _gl_ext_ungetc(c, f);
}

int _gl_get_int(FILE *f)
{
    _gl_skip_whitespace(f);
    char text[kIntChars + 1];
    int kept = 0;
    int c = _gl_ext_fgetc(f);
    if (c == EOF)
        return 0;
    text[kept++] = static_cast<char>(c);
    while ((c = _gl_ext_fgetc(f)) != EOF && isDigit(c)) {
        if (kept < kIntChars)
            text[kept++] = static_cast<char>(c);
    }
    if (c != EOF)
        _gl_ext_ungetc(c, f);
    text[kept] = '\0';
    // A value beyond the range of int is clamped rather than left to atoi's undefined overflow.
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double _gl_get_dbl(FILE *f)
{
    _gl_skip_whitespace(f);
    char text[kDblChars + 1];
    int kept = 0;
    int c = _gl_ext_fgetc(f);
    if (c == EOF)
        return 0.0;
    text[kept++] = static_cast<char>(c);
    while (kept < kDblChars) {
        c = _gl_ext_fgetc(f);
        if (c == EOF)
            break;
        if (!isDigit(c) && std::strchr("Ee.-+", c) == nullptr) {
            _gl_ext_ungetc(c, f);
            break;
        }
        text[kept++] = static_cast<char>(c);
    }
    text[kept] = '\0';
    return gl::cnum::read(text, nullptr);
}

unsigned long _gl_get_hex_checked(FILE *f, int n, int *valid)
{
    unsigned long value = 0;
    const int width = n > 8 ? 8 : n;
    for (int i = 0; i < width; ++i) {
        const int digit = tsn::oslib::hexDigitValue(_gl_ext_fgetc(f));
        if (digit < 0 && valid != nullptr)
            *valid = 0;
        value = (value << 4) | static_cast<unsigned long>(digit < 0 ? 0 : digit);
    }
    return value;
}

unsigned long _gl_get_hex(FILE *f, int n) { return _gl_get_hex_checked(f, n, nullptr); }

int _gl_get_hex_byte(FILE *f)
{
    const int high = tsn::oslib::hexDigitValue(_gl_ext_getc(f));
    const int low = tsn::oslib::hexDigitValue(_gl_ext_getc(f));
    return ((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low);
}

int _gl_get_str(char *buf, int size, FILE *f)
{
    if (size < 2) {
        if (size == 1)
            buf[0] = '\0';
        return 0;
    }
    int stored = 0;
    while (stored < size - 1) {
        const int c = _gl_ext_getc(f);
        if (c == EOF)
            break;
        if (isSpace(c)) {
            _gl_ext_ungetc(c, f);
            break;
        }
        buf[stored++] = static_cast<char>(c);
    }
    buf[stored] = '\0';
    return 0;
}

} // extern "C"
