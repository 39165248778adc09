// cnumtext.h: floating-point text in the C library's own form ('.' point, no grouping) whatever the program's
// LC_NUMERIC: the library writes and reads a locale's conventions itself and leaves the C library only the
// digits, which a program's setlocale() would otherwise change under it (a ',' point written where the
// library looks for '.', or a reader stopping at the '.' of a file's number).
#ifndef TSN_ZODADO_CNUMTEXT_H
#define TSN_ZODADO_CNUMTEXT_H

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace gl::cnum {

// vsnprintf-style formatting in the C locale: what snprintf returns.
int print(char *out, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// strtod in the C locale.
double read(const char *text, char **end);

// Whether std::from_chars's reading of a number is also the C library's, errno included. The C library
// reports ERANGE for any text whose exact value lies below the smallest normal double, even when it rounds up
// to it, where from_chars says nothing: from the smallest normal magnitude down, only the C library answers.
inline bool sameAsCLibrary(std::errc ec, double value)
{
    return ec == std::errc() && !(std::fabs(value) <= DBL_MIN && value != 0);
}

// The same for text of the C form that the library builds itself (a sign, digits, one point, an exponent;
// terminated after length bytes), without the C library where std::from_chars gives its answer: the value,
// and in *none whether the text held no number.
double readNumber(const char *text, std::size_t length, bool *none);

} // namespace gl::cnum

#endif
