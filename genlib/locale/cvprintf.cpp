// cvprintf.cpp: printers that convert their text on the way out. The format is split into pieces, each
// running up to and including one conversion, and every piece is formatted alone with its own arguments,
// so that string arguments can be converted one by one; the whole text is written once it is complete.
// For the database-to-client printers "%S" is a string to convert from the database code set, printed as
// "%s"; for the converting fprintf it is C's wide string, as without a conversion.

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "errnums.h"
#include "genlib/locale/cvwrap.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glmb.h"

namespace {

// The converting fprintf takes at most this many arguments, '*' widths included.
constexpr int kMaxConvertedArguments = 15;

// The argument a conversion takes, by the C type it is read as.
enum class Arg { None, Int, Long, LongLong, IntMax, Size, PtrDiff, Double, LongDouble, WideChar, Pointer, String,
                 WideString };

struct Piece {
    std::string text; // literal text, then at most one conversion at its end
    int stars;        // '*' widths and precisions, each an int argument read before the value
    Arg arg;
    char letter;      // the conversion letter, 0 for none
};

enum class Length { None, Char, Short, Long, LongLong, Double, IntMax, Size, PtrDiff };

// The length modifier at q, which it steps past.
Length lengthOf(const char *&q)
{
    switch (*q) {
    case 'h':
        ++q;
        return *q == 'h' ? (++q, Length::Char) : Length::Short;
    case 'l':
        ++q;
        return *q == 'l' ? (++q, Length::LongLong) : Length::Long;
    case 'q': ++q; return Length::LongLong;
    case 'L': ++q; return Length::Double;
    case 'j': ++q; return Length::IntMax;
    case 'z': case 'Z': ++q; return Length::Size;
    case 't': ++q; return Length::PtrDiff;
    default: return Length::None;
    }
}

Arg integerArg(Length length)
{
    switch (length) {
    case Length::Long: return Arg::Long;
    case Length::LongLong: case Length::Double: return Arg::LongLong;
    case Length::IntMax: return Arg::IntMax;
    case Length::Size: return Arg::Size;
    case Length::PtrDiff: return Arg::PtrDiff;
    default: return Arg::Int;
    }
}

// The argument of a conversion letter; None for one this printer refuses: %n, which would write through
// an argument, and letters C does not define.
Arg argOf(char letter, Length length, bool upperSConverts)
{
    switch (letter) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return integerArg(length);
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return length == Length::Double ? Arg::LongDouble : Arg::Double;
    case 'c':
        return length == Length::Long ? Arg::WideChar : Arg::Int;
    case 'C':
        return Arg::WideChar;
    case 's':
        return length == Length::Long ? Arg::WideString : Arg::String;
    case 'S':
        return upperSConverts ? Arg::String : Arg::WideString;
    case 'p':
        return Arg::Pointer;
    default:
        return Arg::None;
    }
}

void skipDigits(const char *&q)
{
    while (*q >= '0' && *q <= '9')
        ++q;
}

// The pieces of a format, each running up to and including one conversion (flags, width, precision and
// length modifier of C's printf); false for a conversion this printer refuses (%n, numbered arguments,
// unknown letters) or a format that ends inside one. upperSConverts: %S is a string to convert, not
// a wide string.
bool split(const char *format, bool upperSConverts, std::vector<Piece> &pieces)
{
    const char *start = format;
    const char *p = format;
    while (*p != '\0') {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const char *q = p + 1;
        while (*q != '\0' && std::strchr("-+ #0'I", *q) != nullptr)
            ++q;
        int stars = 0;
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (*q != '.')
                    break;
                ++q;
            }
            if (*q == '*') {
                ++stars;
                ++q;
            }
            skipDigits(q);
            if (*q == '$')
                return false;
        }
        const Length length = lengthOf(q);
        const char letter = *q;
        const Arg arg = letter != '\0' ? argOf(letter, length, upperSConverts) : Arg::None;
        if (arg == Arg::None)
            return false;
        const char *end = q + 1;
        pieces.push_back({std::string(start, end), stars, arg, letter});
        start = p = end;
    }
    if (p != start)
        pieces.push_back({std::string(start, p), 0, Arg::None, 0});
    return true;
}

int argumentCount(const std::vector<Piece> &pieces)
{
    int n = 0;
    for (const Piece &piece : pieces)
        n += piece.stars + (piece.arg != Arg::None ? 1 : 0);
    return n;
}

struct Rule {
    gl_cv_desc *cv;
    bool format;         // convert the format's own text
    bool lowerS;         // convert the arguments of %s
    bool upperS;         // %S is a string to convert (printed as %s); else C's wide string
    int maxArguments;    // 0: no limit
};

std::string converted(gl_cv_desc *cv, const char *text, bool *ok)
{
    char *copy = nullptr;
    if (cv == nullptr || gcv_malloc(cv, text, nullptr, &copy) < 0) {
        *ok = cv == nullptr;
        return text;
    }
    std::string out(copy);
    std::free(copy);
    return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// Appends the text of one piece formatted with its arguments; false when the C library refuses it.
template <typename... Values> bool appendFormatted(std::string &out, const std::string &format, Values... values)
{
    const int n = std::snprintf(nullptr, 0, format.c_str(), values...);
    if (n < 0)
        return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, format.c_str(), values...);
    out.resize(at + static_cast<size_t>(n));
    return true;
}
#pragma GCC diagnostic pop

template <typename T> bool appendValue(std::string &out, const Piece &piece, const int *star, T value)
{
    switch (piece.stars) {
    case 0: return appendFormatted(out, piece.text, value);
    case 1: return appendFormatted(out, piece.text, star[0], value);
    default: return appendFormatted(out, piece.text, star[0], star[1], value);
    }
}

// Appends one piece, reading its arguments from args; false on a failed conversion or format.
bool appendPiece(std::string &out, Piece &piece, va_list &args, const Rule &rule)
{
    if (piece.arg == Arg::None)
        return appendFormatted(out, piece.text);
    int star[2] = {0, 0};
    for (int i = 0; i < piece.stars; ++i)
        star[i] = va_arg(args, int);
    switch (piece.arg) {
    case Arg::Int: return appendValue(out, piece, star, va_arg(args, int));
    case Arg::Long: return appendValue(out, piece, star, va_arg(args, long));
    case Arg::LongLong: return appendValue(out, piece, star, va_arg(args, long long));
    case Arg::IntMax: return appendValue(out, piece, star, va_arg(args, intmax_t));
    case Arg::Size: return appendValue(out, piece, star, va_arg(args, size_t));
    case Arg::PtrDiff: return appendValue(out, piece, star, va_arg(args, ptrdiff_t));
    case Arg::Double: return appendValue(out, piece, star, va_arg(args, double));
    case Arg::LongDouble: return appendValue(out, piece, star, va_arg(args, long double));
    case Arg::WideChar: return appendValue(out, piece, star, va_arg(args, wint_t));
    case Arg::Pointer: return appendValue(out, piece, star, va_arg(args, void *));
    case Arg::WideString: return appendValue(out, piece, star, va_arg(args, const wchar_t *));
    case Arg::String: {
        const char *value = va_arg(args, const char *);
        const bool upper = piece.letter == 'S';
        if (upper)
            piece.text.back() = 's';
        if (value == nullptr || !(upper ? rule.upperS : rule.lowerS))
            return appendValue(out, piece, star, value);
        bool ok = true;
        const std::string text = converted(rule.cv, value, &ok);
        return ok && appendValue(out, piece, star, text.c_str());
    }
    case Arg::None:
        break;
    }
    return false;
}

// Formats the whole text before anything is written, so that a failure prints nothing: the count
// written, or -1.
int printPieces(FILE *stream, const char *format, va_list args, const Rule &rule)
{
    std::vector<Piece> pieces;
    if (format == nullptr || stream == nullptr || !split(format, rule.upperS, pieces))
        return -1;
    if (rule.maxArguments > 0 && argumentCount(pieces) > rule.maxArguments)
        return -1;
    std::string out;
    va_list own;
    va_copy(own, args);
    bool ok = true;
    for (Piece &piece : pieces) {
        if (rule.format)
            piece.text = converted(rule.cv, piece.text.c_str(), &ok);
        if (!ok || !appendPiece(out, piece, own, rule)) {
            ok = false;
            break;
        }
    }
    va_end(own);
    if (!ok)
        return -1;
    if (std::fwrite(out.data(), 1, out.size(), stream) != out.size())
        return -1;
    return out.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(out.size());
}

gl_cv_desc *settingsCv(gl_cv_desc *RirEnvSettings::*which)
{
    const RirEnvSettings *settings = CheckRirEnv()->settings;
    return settings != nullptr ? settings->*which : nullptr;
}

// The database-to-client printers: 0, or -1 for a format that is no valid text of the client locale.
int printFromDatabase(FILE *stream, const char *format, va_list args, bool all)
{
    if (format == nullptr || chkglsinit() != 0 || gl_mbsbytes(CheckRirEnv()->locale, format) < 0)
        return -1;
    const Rule rule{settingsCv(&RirEnvSettings::cv_db_to_client), false, all, true, 0};
    return printPieces(stream, format, args, rule) < 0 ? -1 : 0;
}

} // namespace

extern "C" {

int gcvfprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    gl_cv_desc *cv = settingsCv(&RirEnvSettings::cv_client_to_fs);
    int result;
    if (cv == nullptr) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        result = format != nullptr && stream != nullptr ? std::vfprintf(stream, format, args) : -1;
#pragma GCC diagnostic pop
    } else {
        result = printPieces(stream, format, args, Rule{cv, true, true, false, kMaxConvertedArguments});
    }
    va_end(args);
    return result;
}

int gcvargDB2CLfprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printFromDatabase(stream, format, args, false);
    va_end(args);
    return result;
}

int gcvargDB2CLprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printFromDatabase(stdout, format, args, false);
    va_end(args);
    return result;
}

int gcvallargDB2CLfprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printFromDatabase(stream, format, args, true);
    va_end(args);
    return result;
}

int gcvallargDB2CLprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = printFromDatabase(stdout, format, args, true);
    va_end(args);
    return result;
}

} // extern "C"
