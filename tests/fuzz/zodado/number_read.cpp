// Fuzz target of the number reader's lone floating directive: the first byte picks a generated locale and
// one of the formats; the rest is the text. The reader, whose usual format is read straight from bytes,
// must give the very return, error word, errno and value that its general way through wide text gives.

#include <cerrno>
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

const char *const kFormats[] = {"%f", "%lf", "%e", "%G", "%'f", "%5f"};

struct Outcome {
    int returned;
    int error;
    int errnoValue;
    uint64_t bits;
};

template <typename Read>
Outcome outcomeOf(gl_locale_obj *loc, Read read)
{
    double value = -777.25;
    *_gl_ext_errno(loc) = 0;
    errno = EDOM;
    const int n = read(&value);
    Outcome o{n, *_gl_ext_errno(loc), errno, 0};
    std::memcpy(&o.bits, &value, sizeof value);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<gl_locale_obj *> *const locales = &numberTextLocales();
    if (size < 1 || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    const char *format = kFormats[(data[0] >> 2) % (sizeof kFormats / sizeof kFormats[0])];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const Outcome fast = outcomeOf(loc, [&](double *v) { return gl_mbspnum(loc, text.c_str(), format, v); });
    const Outcome slow = outcomeOf(loc, [&](double *v) { return generalRead(loc, text.c_str(), format, v); });
    check(fast.returned == slow.returned && fast.error == slow.error && fast.errnoValue == slow.errnoValue &&
          fast.bits == slow.bits);
    return 0;
}
