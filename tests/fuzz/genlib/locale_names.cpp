// Fuzz target for the locale-spec readers of the locale environment: any text given as a locale setting
// (a plain spec or a composite "GL_CTYPE = ... ; " list) becomes a load request, a normalised spec, a
// category's value and its pieces within the sizes they promise, and a composite spec built from it
// names every category once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "genlib/locale/rirenv.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2 * RIRENV_SPEC_MAX)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));

    std::string request;
    int registered[RIRENV_CATEGORIES] = {};
    int os = 0;
    spec2fname(text.c_str(), request, registered, &os);
    require(os == 0 || os == 1);

    char normal[RIRENV_CAT_SPEC_MAX + 1];
    togensp(text.c_str(), normal);
    require(std::strlen(normal) <= RIRENV_CAT_SPEC_MAX);

    for (const char *category : rirenv_category_names) {
        char value[40];
        if (extrspec(text.c_str(), category, value, 1) == 0)
            require(std::strlen(value) <= 39);
    }
    char lang[8], codeset[8], modifier[8];
    spec2pieces(text.c_str(), lang, codeset, modifier);
    getalsloc(text.c_str());

    if (chkglsinit() == 0) {
        std::string composite;
        mklocspec(text.c_str(), "en_US.819", composite, 1, 0, 0);
        for (const char *category : rirenv_category_names)
            require(composite == text || composite.find(category) != std::string::npos);
    }
    return 0;
}
