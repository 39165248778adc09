// Fuzz target of the locale object file reader: the input is read as a whole-locale file; into a second
// object category by category; and into a third as a locale is set, its collation tables on first use. A
// damaged file must give an error, never a crash, a leak or a read beyond its end; whatever was read must
// answer the locale items.

#include <cstdint>
#include <cstdio>

#include "fuzz/support/short_quarantine.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "zodado/names/registry.h"

namespace {

void queryItems(gl_locale_obj *loc)
{
    for (int item = 0; item <= 73; ++item) {
        gl_nl_langinfo(loc, item);
        gl_wc_nl_langinfo(loc, item);
    }
    gl_localeconv(loc);
}

// The input as a stream (an empty input reads as end of file at once).
FILE *streamOf(const uint8_t *data, size_t size)
{
    if (size == 0)
        return std::fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t *>(data), size, "r");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registryReady = [] {
        int status = 0;
        gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
        return true;
    }();
    (void)registryReady;

    gl_locale_obj *whole = nullptr;
    if (gl_create_null_locale_4(&whole) == 0) {
        if (FILE *in = streamOf(data, size)) {
            read_locale_file(in, whole);
            std::fclose(in);
        }
        queryItems(whole);
        gl_lc_unload(whole);
    }

    gl_locale_obj *parts = nullptr;
    if (gl_create_null_locale_4(&parts) == 0) {
        for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
            FILE *in = streamOf(data, size);
            if (in == nullptr)
                continue;
            gl_free_category(parts, category);
            gl_make_null_category(parts, category);
            read_one_category(parts, category, in);
            std::fclose(in);
        }
        queryItems(parts);
        gl_lc_unload(parts);
    }

    // As a locale is set: LC_COLLATE's tables are left to the first collation, which reads them from the
    // stream the object keeps.
    gl_locale_obj *later = nullptr;
    if (gl_create_null_locale_4(&later) == 0) {
        for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
            FILE *in = streamOf(data, size);
            if (in == nullptr)
                continue;
            gl_free_category(later, category);
            gl_make_null_category(later, category);
            int kept = 0;
            read_one_category_deferred(later, category, in, &kept);
            if (kept == 0)
                std::fclose(in);
        }
        set_flags(later);
        if (later->mbscoll_fp != nullptr)
            later->mbscoll_fp(later, "ab", "a");
        gl_collation_load(later);
        queryItems(later);
        gl_lc_unload(later);
    }
    return 0;
}
