// Fuzz target of the Unicode plug-in's text readers: the ICU plug-in is started through the bridge from
// the staged tree, and the input, as a NUL-terminated string and as bytes with a limit, goes through
// stepping, lengths, conversion to UCS-4 and back, widths, case, collation, sort keys and code-set
// conversion in each served code set. Any bytes must give characters or errors, never a crash or a read
// beyond them.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/glu/glubridge.h"

namespace {

constexpr const char *kSpecs[] = {"en_US.57372", "ja_JP.57351", "ja_JP.57350", "zh_CN.57357",
                                  "th_TH.57373", "de_DE.819"};
constexpr int kCodesets[] = {57372, 57351, 57350, 57357, 57373, 819};

std::vector<glu_handle> &opened()
{
    static std::vector<glu_handle> handles;
    return handles;
}

void closeAll()
{
    for (glu_handle h : opened())
        fn_glu_lc_close(h, nullptr);
    opened().clear();
    // The plug-in stays loaded: ICU, which goes with it, keeps caches that it frees only while loaded.
}

const std::vector<glu_handle> &locales()
{
    static const bool started = [] {
        gl_useglu(1);
        setenv("GL_USEGLU", "1", 1);
        gl_locale_obj *loc = nullptr;
        if (gl_create_null_locale_4(&loc) != 0 || gl_init_glu(loc) != 0)
            std::abort(); // the staged tree must hold the plug-in
        gl_lc_unload(loc);
        for (const char *spec : kSpecs) {
            int16_t status = 0;
            opened().push_back(fn_glu_lc_open(pMap, spec, &status));
            if (opened().back() == nullptr)
                std::abort();
        }
        std::atexit(closeAll);
        return true;
    }();
    (void)started;
    return opened();
}

void exercise(glu_handle h, const std::string &text, const uint8_t *data, size_t size)
{
    int16_t st = 0;
    const char *s = text.c_str();
    for (const char *p = s; p != nullptr && *p != '\0';) {
        st = 0;
        p = fn_glu_mbsnext(h, p, -1, &st);
    }
    st = 0;
    fn_glu_mblen(h, reinterpret_cast<const char *>(data), static_cast<int>(size), &st);
    st = 0;
    const int chars = fn_glu_mbslen(h, s, -1, &st);
    std::vector<glu_uc32> wide(text.size() + 1);
    st = 0;
    const int n = fn_glu_mbstoucs32(h, wide.data(), static_cast<int>(wide.size()), s, -1, &st);
    if (n >= 0) {
        std::vector<char> back(text.size() * 4 + 8);
        st = 0;
        fn_glu_ucs32tombs(h, back.data(), static_cast<int>(back.size()), wide.data(), n, &st);
        st = 0;
        fn_glu_ucs32width(wide.data(), n, &st);
    }
    st = 0;
    fn_glu_mbswidth(h, s, chars > 0 ? chars : 0, &st);
    st = 0;
    fn_glu_mbsntsbytes(h, s, -1, &st);
    st = 0;
    if (!text.empty())
        fn_glu_mbsprev(h, s, s + text.size(), &st);
    st = 0;
    const int room = fn_glu_case_conv_outbuflen(h, static_cast<int>(text.size()), &st);
    std::vector<char> upper(static_cast<size_t>(room > 0 ? room : 1));
    st = 0;
    fn_glu_mbstoupper(h, upper.data(), static_cast<int>(upper.size()), s, &st);
    st = 0;
    fn_glu_mbscoll(h, s, -1, "m", -1, &st);
    char key[64];
    st = 0;
    fn_glu_mbsxfrm(h, key, sizeof key, s, &st);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<glu_handle> &handles = locales();
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (glu_handle h : handles)
        exercise(h, text, data, size);
    // Conversion from the code set the first byte picks into UTF-8, in small output pieces.
    if (size > 0) {
        int16_t st = 0;
        glu_handle cv = fn_glu_cv_open(57372, kCodesets[data[0] % std::size(kCodesets)], &st);
        if (cv != nullptr) {
            const char *in = text.data() + 1;
            int inleft = static_cast<int>(size - 1);
            char buffer[7];
            while (inleft > 0) {
                char *out = buffer;
                int outleft = sizeof buffer;
                st = 0;
                int subst = data[0] & 1;
                if (fn_glu_cv_conv(cv, 1, &in, &inleft, &out, &outleft, &subst, &st) == 0 || st != 14)
                    break;
            }
            fn_glu_cv_close(cv, &st);
        }
    }
    return 0;
}
