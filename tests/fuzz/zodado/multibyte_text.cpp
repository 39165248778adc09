// Fuzz target of the multibyte readers: the first byte picks one of the generated code sets, the rest is
// text in it. The text is walked forwards and backwards, measured, counted, converted to wide characters
// and back, and its display width taken, both as counted bytes (in a buffer of exactly that size, so
// that a read past the end is caught) and as a terminated string. Bad bytes must give errors, never a
// crash or a read beyond the input.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/generated_locales.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"
#include "zodado/services/libsvc.h"

namespace {

void walkCounted(gl_locale_obj *loc, const char *text, int n)
{
    for (const char *p = text; p < text + n;) {
        const char *next = _tsn_gl_full_mbsnext(loc, p, static_cast<int>(text + n - p));
        if (next == nullptr)
            break;
        p = next;
    }
    if (n > 0) {
        const char *pos = gl_full_mbsprev(loc, text, text + n);
        (void)pos;
    }
    _tsn_gl_im_mbfslen(loc, text, n);
    _tsn_gl_mbsntslen(loc, text, n);
    _tsn_gl_mbsntsbytes(loc, text, n);
    std::vector<gl_wchar> wide(static_cast<size_t>(n) + 1);
    const int count = _tsn_gl_im_mbfstowcfs(loc, wide.data(), text, n, n + 1);
    if (count > 0) {
        std::vector<char> back(static_cast<size_t>(count) * 4 + 4);
        _tsn_gl_full_wcstombs(loc, back.data(), wide.data(), count, static_cast<int>(back.size()));
        gl_wcswidth(loc, wide.data(), count);
        _tsn_gl_wcsntslen(loc, wide.data(), count);
    }
    // The counted string functions, with the text's halves as string and set or substring.
    const int half = n / 2;
    _tsn_gl_mbschr(loc, text, n, text + half, n - half);
    _tsn_gl_mbsrchr(loc, text, n, text + half, n - half);
    _tsn_gl_mbsspn(loc, text, half, text + half, n - half);
    _tsn_gl_mbscspn(loc, text, half, text + half, n - half);
    _tsn_gl_mbspbrk(loc, text, half, text + half, n - half);
    _tsn_gl_mbsmbs(loc, text, n, text + half, n - half);
    std::vector<char> copy(static_cast<size_t>(n) * 2 + 1);
    _tsn_gl_mbsncpy(loc, copy.data(), text, n, half);
    _tsn_gl_mbscpy(loc, copy.data(), text, n);
    _tsn_gl_mbscat(loc, copy.data(), n, text, n);
    for (int at = 0; at < n; ++at) {
        gl_wchar wc = 0;
        _tsn_gl_full_mblen(loc, text + at, n - at);
        gl_full_mbtowc(loc, &wc, text + at, n - at);
    }
}

void walkTerminated(gl_locale_obj *loc, const char *text)
{
    gl_mbsbytes(loc, text);
    _gl_im_mbslen(loc, text);
    gl_mbswidth(loc, text, 1 << 20);
    gl_mbspwidth(loc, text, text + std::strlen(text));
    gl_mbsntslen(loc, text);
    gl_mbsntsbytes(loc, text);
    gl_mbwidth(loc, text);
    // The character that holds a position is read whole, so this form wants a terminated string.
    const size_t length = std::strlen(text);
    int charLength = 0;
    if (length > 0)
        gl_full_charoffset(loc, text, text + length - 1, &charLength);
    // The terminated string functions, with the text's tail as set, character and substring.
    const char *tail = text + length / 2;
    gl_full_mbschr(loc, text, tail);
    gl_full_mbsrchr(loc, text, tail);
    gl_full_mbsspn(loc, text, tail);
    gl_full_mbscspn(loc, text, tail);
    gl_full_mbspbrk(loc, text, tail);
    gl_full_mbsmbs(loc, text, tail);
    gl_full_getmbsi(loc, text, static_cast<int>(length / 3));
    std::vector<char> copy(length * 3 + 16);
    gl_full_mbscpy(loc, copy.data(), text);
    gl_mbsncat(loc, copy.data(), text, 3);
    gl_full_putmbsi(loc, copy.data(), 1, tail);
    gl_mbsntstrunc(loc, copy.data());
    for (const char *p = text; !gl_ismbsterm(loc, p);) {
        const char *next = gl_full_mbsnext(loc, p);
        if (next == nullptr)
            break;
        p = next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loaded once and kept for the life of the process.
    static const std::vector<gl_locale_obj *> *const locales =
        new std::vector<gl_locale_obj *>(loadGeneratedLocales({"ja_jp/e007.lco", "ja_jp/e006.lco", "zh_cn/e00d.lco",
                                                              "ja_jp/e01c.lco", "th_th/e01d.lco", "en_us/e01c.lco"}));
    if (size == 0 || locales->empty())
        return 0;
    gl_locale_obj *loc = (*locales)[data[0] % locales->size()];
    const int n = static_cast<int>(size - 1);
    std::vector<char> exact(data + 1, data + size);
    walkCounted(loc, exact.data(), n);
    std::vector<char> terminated(data + 1, data + size);
    terminated.insert(terminated.end(), 4, '\0');
    walkTerminated(loc, terminated.data());
    return 0;
}
