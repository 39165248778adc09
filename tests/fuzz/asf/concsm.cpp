// Fuzz target for the concsm.cfg reader: the input is written as the file, which is read, checked and
// looked up by name, then freed.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "css/css.h"

namespace {

std::string scratchPath()
{
    char pattern[] = "/tmp/tsn_fuzz_concsm_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return {};
    return std::string(pattern) + "/concsm.cfg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = scratchPath();
    if (path.empty())
        return 0;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    csslibctx *ctx = nullptr;
    css_status st{};
    if (css_init(&ctx, path.c_str(), &st) == 0) {
        for (int i = 0; i < css_descr_count(ctx); ++i) {
            css_descr_view view{};
            css_descr_at(ctx, i, &view);
            css_find_csm_descr(ctx, view.name);
        }
        css_terminate(&ctx, &st);
    }
    return 0;
}
