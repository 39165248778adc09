// Fuzz target of collation, classes and case over outside text: the first byte picks one of the generated
// locales (single-byte with weight tables in two code sets, UTF-8, EUC-JP, Thai), the rest is cut into two strings that go
// through every comparison, sort key, class test and case mapping, counted and NUL-terminated. Invalid or
// cut-off characters must give an error or a defined answer, never a crash or a read beyond the input; a
// comparison of terminated strings must give what the same strings with their lengths give, the sort
// key of a terminated string, which is mostly written from its bytes, what its wide form's key gives, and
// the check of a whole string through the lead classes (mostly answered sixteen bytes at a time) what
// steps through the code set's tree give, from every byte of the string.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zodado/collation/collate_internal.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/multibyte/mblead.h"
#include "zodado/locale/lcoread.h"
#include "zodado/names/registry.h"

namespace {

gl_locale_obj *load(const char *file)
{
    const char *dir = std::getenv("RIRAVAROVIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/rir/lc11/" + file;
    gl_locale_obj *loc = nullptr;
    if (gl_create_null_locale_4(&loc) != 0)
        return nullptr;
    FILE *in = std::fopen(path.c_str(), "r");
    if (in == nullptr || read_locale_file(in, loc) != 0) {
        if (in != nullptr)
            std::fclose(in);
        gl_lc_unload(loc);
        return nullptr;
    }
    std::fclose(in);
    loc->single_byte = gl_mb_loc_max(loc) == 1;
    return loc;
}

// The locales, loaded once and released when the program ends.
struct Locales {
    std::vector<gl_locale_obj *> all;
    Locales()
    {
        for (const char *f : {"de_de/0333.lco", "ru_ru/0393.lco", "fr_fr/e01c.lco", "ja_jp/e007.lco", "th_th/e01d.lco"})
            if (gl_locale_obj *loc = load(f))
                all.push_back(loc);
    }
    ~Locales()
    {
        for (gl_locale_obj *loc : all)
            gl_lc_unload(loc);
    }
};

const std::vector<gl_locale_obj *> &locales()
{
    static Locales loaded;
    return loaded.all;
}

// A string as its own allocation, so that a read past its end is seen; four NULs end it for the
// terminated calls.
std::vector<char> terminated(const uint8_t *data, size_t size)
{
    std::vector<char> s(data, data + size);
    s.insert(s.end(), 4, '\0');
    return s;
}

// The sort key of a terminated string into out (n bytes) through its wide form, as gl_full_mbsxfrm made
// every key before it read strings' bytes.
int keyThroughWide(gl_locale_obj *loc, const char *s, char *out, int n)
{
    std::vector<gl_wchar> wide(std::strlen(s) + 1);
    const int count = gl::coll::widen(loc, s, -1, wide.data(), static_cast<int>(wide.size()));
    if (count < 0)
        return -1;
    wide[static_cast<size_t>(count)] = 0;
    return gl_wcsxfrm(loc, out, wide.data(), n);
}

void sameKeys(gl_locale_obj *loc, const char *s, int n)
{
    int &error = *_gl_ext_errno(loc);
    char fromBytes[64];
    char throughWide[64];
    n = n < static_cast<int>(sizeof fromBytes) ? n : static_cast<int>(sizeof fromBytes); // the buffers' size at most
    std::memset(fromBytes, 0x7f, sizeof fromBytes);
    std::memset(throughWide, 0x7f, sizeof throughWide);
    error = 0;
    const int key = gl_full_mbsxfrm(loc, fromBytes, s, n);
    const int keyError = error;
    error = 0;
    if (key != keyThroughWide(loc, s, throughWide, n) || keyError != error ||
        std::memcmp(fromBytes, throughWide, sizeof fromBytes) != 0) {
        std::fputs("collate_text: a sort key differs from its wide form's\n", stderr);
        std::abort();
    }
}

bool validByTree(const gl_multi_table *tree, const unsigned char *p)
{
    while (*p != 0) {
        const int n = gl::mb::step(tree, p, -1);
        if (n <= 0)
            return false;
        p += n;
    }
    return true;
}

void sameValidity(const gl_locale_obj *loc, const std::vector<char> &s)
{
    const gl_multi_table *tree = loc->ctype_multi;
    if (tree == nullptr || gl::mb::singleByte(loc))
        return;
    const gl::mb::LeadTable &leads = gl::mb::leadTable(tree);
    const auto *bytes = reinterpret_cast<const unsigned char *>(s.data());
    for (size_t from = 0; from < s.size() && bytes[from] != 0; ++from)
        if (gl::mb::validByLead(leads, tree, bytes + from) != validByTree(tree, bytes + from)) {
            std::fputs("collate_text: the check of a string differs from the steps through the tree\n", stderr);
            std::abort();
        }
}

void collate(gl_locale_obj *loc, const std::vector<char> &a, int alen, const std::vector<char> &b, int blen)
{
    int &error = *_gl_ext_errno(loc);
    error = 0;
    const int counted = _tsn_gl_im_mbfscoll(loc, a.data(), alen, b.data(), blen);
    const int countedError = error;
    error = 0;
    const int terminated = _gl_im_mbscoll(loc, a.data(), b.data());
    // Strings without a NUL inside compare alike whether their lengths are given or found by the walk
    // over their bytes.
    if (std::strlen(a.data()) == static_cast<size_t>(alen) && std::strlen(b.data()) == static_cast<size_t>(blen) &&
        (terminated != counted || error != countedError)) {
        std::fputs("collate_text: a terminated comparison differs from the counted one\n", stderr);
        std::abort();
    }
    _tsn_gl_mbscmp(loc, a.data(), alen, b.data(), blen);
    gl_full_mbscmp(loc, a.data(), b.data());
    gl_full_mbsncmp(loc, a.data(), b.data(), 5);
    char key[64];
    sameKeys(loc, a.data(), static_cast<int>(sizeof key));
    sameKeys(loc, b.data(), blen / 2);
    gl_full_mbsxfrm(loc, nullptr, b.data(), 0);
    if (loc->single_byte && loc->coll_type == 1) {
        _tsn_gl_is_mbfscoll_back(loc, a.data(), alen, b.data(), blen);
        _tsn_gl_is_mbfscoll_exp(loc, a.data(), alen, b.data(), blen);
        _tsn_gl_is_mbfscoll_elem(loc, a.data(), alen, b.data(), blen);
        _gl_is_mbscoll_exp_elem(loc, a.data(), b.data());
    }
    _tsn_gl_thaismoncoll(loc, a.data(), alen, b.data(), blen);
    _gl_thaismoxfrm(loc, key, a.data(), static_cast<int>(sizeof key));
}

void classesAndCase(gl_locale_obj *loc, const std::vector<char> &s, int len)
{
    char out[16];
    for (int i = 0; i < len; ++i) {
        _tsn_gl_im_ismctype(loc, s.data() + i, len - i, GL_CLASS_ALPHA | GL_CLASS_DIGIT);
        _tsn_gl_im_tomupper(loc, out, s.data() + i, len - i);
        _tsn_gl_im_tomlower(loc, out, s.data() + i, len - i);
    }
    std::vector<char> mapped(static_cast<size_t>(gl_case_conv_outbuflen(loc, len, 0, 0, 0, 0)) + 4);
    gl_tombsupper(loc, mapped.data(), s.data());
    gl_tombslower(loc, mapped.data(), s.data());
    std::vector<gl_wchar> wide;
    for (int i = 0; i + 1 < len; i += 2)
        wide.push_back(static_cast<gl_wchar>(static_cast<unsigned char>(s[i])) << 8 |
                       static_cast<unsigned char>(s[i + 1]));
    wide.push_back(0);
    std::vector<gl_wchar> wout(wide.size());
    gl_towcsupper(loc, wout.data(), wide.data());
    gl_towcslower(loc, wout.data(), wide.data());
    gl_wcsxfrm(loc, out, wide.data(), static_cast<int>(sizeof out));
    gl_full_wcscoll(loc, wide.data(), wout.data());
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
    if (size < 2)
        return 0;
    const auto &all = locales();
    if (all.empty()) {
        // Without its locale files the target would test nothing: the run fails instead.
        std::fputs("collate_text: no locale file could be read\n", stderr);
        std::abort();
    }
    gl_locale_obj *loc = all[data[0] % all.size()];
    const size_t cut = 1 + data[1] % (size - 1);
    const auto a = terminated(data + 1, cut - 1);
    const auto b = terminated(data + cut, size - cut);
    const int alen = static_cast<int>(cut - 1);
    const int blen = static_cast<int>(size - cut);
    collate(loc, a, alen, b, blen);
    sameValidity(loc, a);
    classesAndCase(loc, a, alen);
    loc->error = 0;
    return 0;
}
