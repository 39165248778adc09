// Fuzz target of the C++ interface's statement-text readers: the first byte picks one of the generated
// locales, the rest is text in it. The text is tokenised to its end, its ? placeholders counted, trimmed,
// unquoted and compared without case with itself, each on a heap copy of exactly its size, so that a
// read past the text is caught. Any bytes must end every walk, never crash or read beyond the input.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/generated_locales.h"
#include "genlib/locale/rirenv.h"
#include "it.h"
#include "oslib/locale/localeenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loaded once and kept for the life of the process; the environment is set up first, so that the
    // locale the input picks is the one the strings find in it.
    static const std::vector<gl_locale_obj *> *const locales = [] {
        chkglsinit();
        return new std::vector<gl_locale_obj *>(
            loadGeneratedLocales({"en_us/0333.lco", "en_us/e01c.lco", "ja_jp/e007.lco", "ja_jp/e01c.lco"}));
    }();
    if (size == 0 || locales->empty())
        return 0;
    tsn_get_glsenv_thread()->locale = (*locales)[data[0] % locales->size()];

    // The text stops at its first NUL, as a C string does.
    const size_t n = strnlen(reinterpret_cast<const char *>(data + 1), size - 1);
    std::unique_ptr<char[]> exact(new char[n + 1]);
    std::memcpy(exact.get(), data + 1, n);
    exact[n] = '\0';

    itCountQuestionMarks(exact.get());
    const ITString text(exact.get());
    int pos = 0;
    for (int guard = 0; text.GetToken(pos).Data() != nullptr; ++guard)
        if (guard > static_cast<int>(n))
            __builtin_trap(); // every token takes at least one byte
    ITString(text).TrimWhite();
    ITString(text).Unquote();
    if (text.EqualNoCase(exact.get()) != 1 || text.LessThanNoCase(exact.get()) != 0)
        __builtin_trap();
    text.Length();
    return 0;
}
