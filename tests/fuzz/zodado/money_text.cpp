// Fuzz target of the locale's money reader and writer: the first byte picks a generated locale, the text up
// to the first newline is the format and the rest the input. The input is read under the format (and under
// fixed formats), and the format writes amounts taken from the input's bytes. Bad text must give errors and
// positions inside the input, never a crash or a write beyond the output. The writer's and the reader's
// answers (with their roads straight to and from bytes for a lone directive) must be the general ones: the
// same return, error word, bytes and amounts, and for the reader the same errno.

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/generated_locales.h"
#include "zodado/numbers/glnum.h"
#include "zodado/numbers/montext_internal.h"

namespace {

const char *const kFormats[] = {"%n", "%'i", "%-5n", "%'n %n", "[%n]%%", "%'n", "%i"};
constexpr int kAmounts = 8; // directives beyond this many would read arguments that are not there

void check(bool ok)
{
    if (!ok)
        std::abort();
}

const char *generalRead(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const char *end = gl::mon::readGeneral(loc, input, format, &args);
    va_end(args);
    return end;
}

void read(gl_locale_obj *loc, const std::string &input, const char *format)
{
    double a[kAmounts] = {};
    *_gl_ext_errno(loc) = 0;
    errno = EDOM;
    const char *end = gl_mbspmon(loc, input.c_str(), format, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7]);
    check(end == nullptr || (end >= input.c_str() && end <= input.c_str() + std::strlen(input.c_str())));
    const int error = *_gl_ext_errno(loc), errnoValue = errno;
    double b[kAmounts] = {};
    *_gl_ext_errno(loc) = 0;
    errno = EDOM;
    const char *generalEnd =
        generalRead(loc, input.c_str(), format, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    check(end == generalEnd && error == *_gl_ext_errno(loc) && errnoValue == errno && std::memcmp(a, b, sizeof a) == 0);
}

int generalWrite(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl::mon::formatGeneral(loc, out, size, format, &args);
    va_end(args);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<gl_locale_obj *> *const locales = &numberTextLocales();
    if (size < 1 || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t split = text.find('\n');
    const std::string format = split == std::string::npos ? std::string() : text.substr(0, split);
    const std::string input = split == std::string::npos ? text : text.substr(split + 1);

    for (const char *f : kFormats)
        read(loc, input, f);
    size_t directives = 0;
    for (char c : format)
        directives += c == '%';
    if (split == std::string::npos || directives > kAmounts)
        return 0;
    read(loc, input, format.c_str());

    double amounts[kAmounts] = {};
    std::memcpy(amounts, input.data(), std::min(input.size(), sizeof amounts));
    const int sizes[] = {1, 16, 200};
    for (int room : sizes) {
        std::vector<char> out(static_cast<size_t>(room) + 16, '\x5a');
        const int n = gl_mbsfmon(loc, out.data(), room, format.c_str(), amounts[0], amounts[1], amounts[2], amounts[3],
                                 amounts[4], amounts[5], amounts[6], amounts[7]);
        check(n < room);
        for (size_t i = static_cast<size_t>(room); i < out.size(); ++i)
            check(out[i] == '\x5a');
        if (n >= 0)
            check(std::strlen(out.data()) == static_cast<size_t>(n));
        const int error = *_gl_ext_errno(loc);
        std::vector<char> general(out.size(), '\x5a');
        const int m = generalWrite(loc, general.data(), room, format.c_str(), amounts[0], amounts[1], amounts[2],
                                   amounts[3], amounts[4], amounts[5], amounts[6], amounts[7]);
        check(m == n && *_gl_ext_errno(loc) == error && general == out);
    }
    return 0;
}
