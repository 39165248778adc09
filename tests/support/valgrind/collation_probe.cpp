// A small program of the locale library's users: it compares UTF-8 strings, each in a heap block of exactly its
// own bytes, under the en_US UTF-8 locale of the tree that RIRAVAROVIR names. Run under valgrind by the locale
// library's tests, it shows that a comparison reads no byte past a string's end. Exits 0 when every pair
// ordered as its reverse says, 2 when the locale does not load.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zodado/collation/glcollate.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"

namespace {

char *heapCopy(const std::string &text)
{
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

int main()
{
    gl_locale_obj *loc = nullptr;
    gl_create_null_locale_4(&loc);
    char *loaded = gl_setlocale_4(loc, GL_LC_ALL, "en_us/e01c.lco");
    if (loaded == nullptr)
        return 2;
    gl_destroystring(loaded);
    const std::vector<std::string> words = {"a", "b", "ab", "é", "éa", "zebra", "Ärger", "абв", "αβγ", "東京",
                                            "あい", "ñandú", "Zürich", "x", "", "12", "-'.", "résumé"};
    std::vector<char *> copies;
    for (const std::string &w : words)
        copies.push_back(heapCopy(w));
    int status = 0;
    for (char *a : copies)
        for (char *b : copies) {
            const int ab = _gl_im_mbscoll(loc, a, b);
            const int ba = _gl_im_mbscoll(loc, b, a);
            if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
                status = 1;
        }
    for (char *c : copies)
        std::free(c);
    gl_lc_unload(loc);
    return status;
}
