// Fuzz target of the Unicode plug-in's text files: the input's first byte picks the reader, the rest is
// the file. Even: rir/etc/dllregistry, read as the bridge reads it; odd: the plug-in's locale map, whose
// rows are then looked up with locale specs built from the input's own first bytes. Any file must give
// names, rows or a refusal, never a crash or a read beyond it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glu_icu/locmap.h"
#include "zodado/glu/gluregistry.h"

namespace {

void readRegistry(std::string_view text)
{
    std::string copy(text);
    FILE *file = fmemopen(copy.data(), copy.size(), "r");
    if (file == nullptr)
        return;
    std::vector<std::string> names;
    if (gl::readDllRegistry(file, 4, names)) {
        for (const std::string &name : names) {
            if (name.empty() || name.find('/') != std::string::npos || name == "..")
                __builtin_trap();
        }
    }
    std::fclose(file);
}

void readMap(std::string_view text)
{
    glu::LocaleMap map;
    size_t badLine = 0;
    glu::parseLocaleMap(text, map, badLine);
    std::string_view langTerr;
    int number = 0;
    const std::string_view spec = text.substr(0, 16);
    if (glu::splitLocaleSpec(spec, langTerr, number)) {
        map.icuLocale(langTerr);
        map.converter(number);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        readRegistry(text);
    else
        readMap(text);
    return 0;
}
