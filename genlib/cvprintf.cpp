// cvprintf.cpp: printers that convert their text on the way out. The format is split into pieces, each
// running up to and including one conversion, and every piece is printed alone with its own argument, so
// that string arguments can be converted one by one. "%S" is a string to convert from the database code
// set; it prints as "%s".

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "genlib/cvwrap.h"
#include "genlib/rirenv.h"
#include "zodado/glmb.h"

namespace {

enum class Arg { None, Int, Long, Double, Pointer };

struct Piece {
    std::string text;
    Arg arg;
    char letter; // the conversion letter, 0 for none
};

Arg argOf(char letter, bool isLong)
{
    if (isLong)
        return Arg::Long;
    switch (letter) {
    case 'e': case 'E': case 'f': case 'g': case 'G':
        return Arg::Double;
    case 's': case 'S': case 'p':
        return Arg::Pointer;
    case 'c': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return Arg::Int;
    default:
        return Arg::None;
    }
}

// The pieces of a format; false for a conversion this printer cannot take its argument for (a '*' width,
// %n, a length other than the l forms), which would otherwise read arguments that are not there.
bool split(const char *format, std::vector<Piece> &pieces)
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
        while (*q != '\0' && !std::isalpha(static_cast<unsigned char>(*q)) && *q != '%') {
            if (*q == '*')
                return false;
            ++q;
        }
        if (*q == '\0' || *q == '%')
            return false;
        const bool isLong = q[0] == 'l' && q[1] != '\0' && std::strchr("diouxX", q[1]) != nullptr;
        const char letter = isLong ? q[1] : q[0];
        const Arg arg = argOf(letter, isLong);
        if (arg == Arg::None)
            return false;
        const char *end = q + (isLong ? 2 : 1);
        pieces.push_back({std::string(start, end), arg, letter});
        start = p = end;
    }
    if (p != start)
        pieces.push_back({std::string(start, p), Arg::None, 0});
    return true;
}

struct Rule {
    gl_cv_desc *cv;
    bool format;  // convert the format's own text
    bool lowerS;  // convert the arguments of %s
    bool upperS;  // convert the arguments of %S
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

// The text of a piece without a conversion: split() left only "%%" in it.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Prints the pieces with their arguments: the count written, or -1.
int printPieces(FILE *stream, const char *format, va_list args, const Rule &rule)
{
    std::vector<Piece> pieces;
    if (format == nullptr || stream == nullptr || !split(format, pieces))
        return -1;
    int total = 0;
    for (Piece &piece : pieces) {
        bool ok = true;
        if (rule.format)
            piece.text = converted(rule.cv, piece.text.c_str(), &ok);
        if (!ok)
            return -1;
        int n = 0;
        switch (piece.arg) {
        case Arg::None:
            n = std::fprintf(stream, "%s", unescaped(piece.text).c_str());
            break;
        case Arg::Int:
            n = std::fprintf(stream, piece.text.c_str(), va_arg(args, int));
            break;
        case Arg::Long:
            n = std::fprintf(stream, piece.text.c_str(), va_arg(args, long));
            break;
        case Arg::Double:
            n = std::fprintf(stream, piece.text.c_str(), va_arg(args, double));
            break;
        case Arg::Pointer: {
            void *value = va_arg(args, void *);
            const bool isString = piece.letter == 's' || piece.letter == 'S';
            if (piece.letter == 'S')
                piece.text.back() = 's';
            const bool convert = (piece.letter == 's' && rule.lowerS) || (piece.letter == 'S' && rule.upperS);
            if (isString && convert && value != nullptr) {
                const std::string text = converted(rule.cv, static_cast<const char *>(value), &ok);
                if (!ok)
                    return -1;
                n = std::fprintf(stream, piece.text.c_str(), text.c_str());
            } else {
                n = std::fprintf(stream, piece.text.c_str(), value);
            }
            break;
        }
        }
        if (n < 0)
            return -1;
        total += n;
    }
    return total;
}
#pragma GCC diagnostic pop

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
    const Rule rule{settingsCv(&RirEnvSettings::cv_db_to_client), false, all, true};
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
        result = printPieces(stream, format, args, Rule{cv, true, true, false});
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
