// Fuzz target of the code-set registry reader: the input is a registry file, cached and read directly,
// and names from a small set and from the input's own first words are looked up with it, alone and in
// locale specifications. Any file must give numbers or errors, never a crash or a read beyond it; and the
// reader's one walk over the text must find what its two walks over the whole text find.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/scratch_folder.h"
#include "fuzz/support/short_quarantine.h"
#include "zodado/gllocale.h"
#include "zodado/names/registry.h"
#include "zodado/names/registry_memo.h"

namespace {

struct ErrorWord {
    int error = 0;
};

const std::string &scratchFile()
{
    static const std::string path = scratchFolder() + "/registry";
    return path;
}

void lookUp(const std::string &registry, const std::string &name)
{
    ErrorWord w;
    auto *holder = reinterpret_cast<gl_locale_obj *>(&w);
    gl_cs_name2cs_num(holder, name.c_str(), registry.c_str());
    const std::string spec = "en_US." + name;
    gl_lc_spec2cs_num(holder, spec.c_str(), registry.c_str());
    char out[512];
    gl_lc_spec2lc_fname(holder, spec.c_str(), out, registry.c_str(), nullptr);
    gl_lc_spec2msg_dname(holder, ("GL_CTYPE = " + spec + " ; GL_MESSAGES = " + spec + " ; ").c_str(), out,
                         registry.c_str(), nullptr);
}

bool sameRows(const std::vector<gl::registry::Row> &a, const std::vector<gl::registry::Row> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::string(a[i].name) != b[i].name || a[i].number != b[i].number || a[i].malformed != b[i].malformed)
            return false;
    }
    return true;
}

void compareWalks(const std::string &text)
{
    gl::registry::FileReading one;
    gl::registry::FileReading each;
    gl::registry::readText(text, one);
    gl::registry::readTextWalkingEach(text, each);
    if (!sameRows(one.lookups, each.lookups) || one.lookupsEndMalformed != each.lookupsEndMalformed ||
        !sameRows(one.cached, each.cached) || one.cacheError != each.cacheError)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    compareWalks(std::string(reinterpret_cast<const char *>(data), size));
    const std::string &path = scratchFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The input's own first words, so that lookups also find names.
    std::string words(reinterpret_cast<const char *>(data), size < 64 ? size : 64);
    std::string first = words.substr(0, words.find_first_of(" \t\n"));
    for (const std::string &name : {std::string("utf8"), std::string("8859-1"), std::string("819"), first}) {
        gl_free_registry_cache();
        lookUp(path, name);
        ErrorWord w;
        gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&w), path.c_str());
        lookUp(path, name);
    }
    gl_free_registry_cache();
    return 0;
}
