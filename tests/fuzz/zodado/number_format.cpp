// Fuzz target of the number formatter's fixed-point directive: the first byte picks a generated locale, the
// next eight are the value, the rest is a format of one floating directive. The formatter, whose usual
// formats are written straight to bytes, must give the very return, error word and bytes that its general
// way through wide text gives, in areas of several sizes, and never write beyond the area.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/generated_locales.h"
#include "zodado/numbers/glnum.h"
#include "zodado/number_format_paths.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// One directive that takes a double and nothing else. Its conversion is the first conversion letter after
// the '%', so none may stand before the last byte: "%'de_de/f" is an integer directive followed by text. No
// size letter (a long or short argument), no '*' or position (which take integers), no second '%'.
bool oneFloatDirective(const std::string &format)
{
    constexpr const char *kConversions = "diuoxXbqeEfgGcs";
    constexpr const char *kTakesOther = "lLhH*$%";
    if (format.size() < 2 || format[0] != '%')
        return false;
    const std::string modifiers = format.substr(1, format.size() - 2);
    if (modifiers.find_first_of(kConversions) != std::string::npos
        || modifiers.find_first_of(kTakesOther) != std::string::npos)
        return false;
    const char last = format.back();
    return last == 'f' || last == 'e' || last == 'E' || last == 'g' || last == 'G';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<gl_locale_obj *> *const locales = &numberTextLocales();
    double value = 0;
    if (size < 1 + sizeof value || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    std::memcpy(&value, data + 1, sizeof value);
    const std::string format(reinterpret_cast<const char *>(data + 1 + sizeof value), size - 1 - sizeof value);
    if (std::strlen(format.c_str()) != format.size() || !oneFloatDirective(format))
        return 0;
    for (int room : {1, 8, 40, 600}) {
        std::vector<char> fast(static_cast<size_t>(room) + 16, '\x5a'), slow(fast);
        *_gl_ext_errno(loc) = 0;
        const int n = gl_mbsfnum(loc, fast.data(), room, format.c_str(), value);
        const int fastError = *_gl_ext_errno(loc);
        *_gl_ext_errno(loc) = 0;
        const int m = generalFormat(loc, slow.data(), room, format.c_str(), value);
        check(n == m && fastError == *_gl_ext_errno(loc) && fast == slow);
        check(n < room);
        for (size_t i = static_cast<size_t>(room); i < fast.size(); ++i)
            check(fast[i] == '\x5a');
    }
    return 0;
}
