// Fuzz target of the locale's number readers: the first byte picks a generated locale, the base and
// whether grouping applies; the rest is the text. It is read as integers, as a numeric and a monetary real
// number, and as a directive of the formatters' scanner. Bad text must give errors and ends inside the
// text, never a crash or a read beyond it.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/numbers/glnum.h"
#include "zodado/services/libsvc.h"

namespace {

const char *const kFiles[] = {"en_us/e01c.lco", "de_de/0333.lco", "fr_fr/e01c.lco", "ja_jp/e007.lco"};

std::vector<gl_locale_obj *> loadAll()
{
    std::vector<gl_locale_obj *> out;
    for (const char *file : kFiles) {
        gl_locale_obj *loc = nullptr;
        if (gl_create_null_locale_4(&loc) != 0)
            continue;
        gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, file));
        if (loc->ctype_multi != nullptr && loc->mbstowcs_fp != nullptr && loc->decimal_point != nullptr)
            out.push_back(loc);
        else
            gl_lc_unload(loc);
    }
    return out;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept for the whole run (never destroyed, so the loaded objects stay reachable at exit).
    static const std::vector<gl_locale_obj *> *const locales = new std::vector<gl_locale_obj *>(loadAll());
    if (size < 1 || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    const int grouping = (data[0] >> 3) & 1;
    const int base = (data[0] >> 4) % 3 == 0 ? 10 : (data[0] >> 4) % 3 == 1 ? 16 : 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const char *s = text.c_str();
    const char *limit = s + text.size();

    char *end = nullptr;
    gl_mbstol(loc, s, &end, base, grouping);
    check(end == nullptr || (end >= s && end <= limit));
    end = nullptr;
    gl_mbstoul(loc, s, &end, base, grouping);
    check(end == nullptr || (end >= s && end <= limit));
    end = nullptr;
    gl_mbstod(loc, s, &end, grouping);
    check(end == nullptr || (end >= s && end <= limit));

    std::vector<gl_wchar> wide(text.size() + 1, 0);
    if (loc->mbstowcs_fp(loc, wide.data(), s, static_cast<int>(wide.size())) >= 0) {
        gl_wchar *wend = nullptr;
        const size_t length = std::char_traits<char>::length(s);
        gl_wcstod_num_mon(loc, wide.data(), &wend, grouping, 1);
        check(wend == nullptr || (wend >= wide.data() && wend <= wide.data() + length));
        const gl_wchar *p = wide.data();
        int justify = 1, width = 0, precision = -1, flags = 0, position = 0;
        gl_wchar pad = ' ';
        _gl_scan_format_modifiers(loc, &p, &justify, &pad, &width, &precision, &flags, &position, nullptr);
        check(p >= wide.data() && p <= wide.data() + wide.size());
    }
    return 0;
}
