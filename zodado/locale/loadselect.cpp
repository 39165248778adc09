// loadselect.cpp: what a loaded locale implies: the single-byte case and class tables, and the
// conversion and collation entry points chosen for its code set and collation.

#include <cstring>

#include "zodado/codetables/codetable_internal.h"
#include "zodado/services/extfunc.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/locale/locobj_internal.h"

namespace {

using CollNul = int (*)(gl_locale_obj *, const char *, const char *);
using CollCounted = int (*)(gl_locale_obj *, const char *, int, const char *, int);
using SortKey = int (*)(gl_locale_obj *, char *, const char *, int);

struct CollationEntries {
    CollNul nul;
    CollCounted counted;
};

// Single-byte fast paths, indexed by (elements present) | (expansions present) << 1; a backward pass
// is served by its own path alone, and with elements or expansions by the general engine.
constexpr CollationEntries kSingleByteForward[4] = {
    {_gl_is_mbscoll_back, _tsn_gl_is_mbfscoll_back},
    {_gl_is_mbscoll_elem, _tsn_gl_is_mbfscoll_elem},
    {_gl_is_mbscoll_exp, _tsn_gl_is_mbfscoll_exp},
    {_gl_is_mbscoll_exp_elem, _tsn_gl_is_mbfscoll_exp_elem},
};
constexpr CollationEntries kGeneral = {_gl_im_mbscoll, _tsn_gl_im_mbfscoll};

bool hasBackwardPass(const gl_locale_obj *loc)
{
    for (int pass = 0; pass < loc->pass_count && pass < 8; ++pass) {
        if (loc->pass_flags[pass] == 2)
            return true;
    }
    return false;
}

} // namespace

extern "C" void _gl_choose_collation(const gl_locale_obj *loc, gl_collation_entries *out)
{
    CollationEntries chosen = kGeneral;
    SortKey key = gl_full_mbsxfrm;
    if (loc->coll_type == 2) {
        chosen = {_gl_thaismocoll, _tsn_gl_thaismoncoll};
        key = _gl_thaismoxfrm;
    } else if (loc->coll_type == 3) {
        chosen = {_glu_mbscoll, _glu_mbfscoll};
        key = _glu_mbsxfrm;
    } else if (loc->single_byte) {
        const int elements = loc->elem_count > 0 ? 1 : 0;
        const int expansions = loc->exp_count > 0 ? 1 : 0;
        if (!hasBackwardPass(loc))
            chosen = kSingleByteForward[elements | expansions << 1];
        else if (elements == 0 && expansions == 0)
            chosen = kSingleByteForward[0];
    }
    *out = {chosen.nul, chosen.counted, key};
}

namespace {

void set_collation_fp(gl_locale_obj *loc)
{
    gl_collation_entries chosen{};
    // Tables left to their first use are reached through entry points that read them first.
    if (loc->coll_type == 1 && loc->coll_deferred != nullptr)
        chosen = {_gl_deferred_mbscoll, _gl_deferred_mbfscoll, _gl_deferred_mbsxfrm};
    else
        _gl_choose_collation(loc, &chosen);
    loc->mbscoll_fp = chosen.nul;
    loc->mbfscoll_fp = chosen.counted;
    loc->mbsxfrm_fp = chosen.key;
}

// The class mask of the one-byte character b: its element in the root node, else the default element.
unsigned short rootClass(const gl_multi_table *tree, int b)
{
    if (tree == nullptr)
        return 0;
    const unsigned char *element = tree->default_element;
    if (tree->root.data != nullptr)
        element = gl::multi::slotOf(tree, tree->root.data, b);
    if (element == nullptr)
        return 0;
    uint16_t mask = 0;
    std::memcpy(&mask, element, tree->element_size < 2 ? 1 : 2);
    return mask;
}

// Builds the three single-byte tables; without memory keeps the old ones and fails with error 3.
int buildSingleByteTables(gl_locale_obj *loc)
{
    auto *upper = static_cast<unsigned char *>(_gl_ext_malloc(256));
    auto *lower = static_cast<unsigned char *>(_gl_ext_malloc(256));
    auto *classes = static_cast<unsigned short *>(_gl_ext_malloc(256 * sizeof(unsigned short)));
    if (upper == nullptr || lower == nullptr || classes == nullptr) {
        _gl_ext_free(upper);
        _gl_ext_free(lower);
        _gl_ext_free(classes);
        *_gl_ext_errno(loc) = GL_ERR_NOMEM;
        return -1;
    }
    for (int b = 0; b < 256; ++b) {
        // The locale's own table, whose wide values are the bytes themselves; the plug-in's are code points.
        upper[b] = loc->sb_toupper != nullptr ? loc->sb_toupper[b]
                                              : static_cast<unsigned char>(_gl_table_towcase(loc, static_cast<gl_wchar>(b), 1));
        lower[b] = loc->sb_tolower != nullptr ? loc->sb_tolower[b]
                                              : static_cast<unsigned char>(_gl_table_towcase(loc, static_cast<gl_wchar>(b), 0));
        classes[b] = rootClass(loc->ctype_multi, b);
    }
    _gl_ext_free(loc->sb_toupper);
    _gl_ext_free(loc->sb_tolower);
    _gl_ext_free(loc->sb_class);
    loc->sb_toupper = upper;
    loc->sb_tolower = lower;
    loc->sb_class = classes;
    return 0;
}

} // namespace

extern "C" {

int set_function_pointers(gl_locale_obj *loc)
{
    if (loc->single_byte) {
        if (buildSingleByteTables(loc) != 0)
            return -1;
        loc->mbstowcs_fp = _gl_is_mbstowcs;
        loc->mbfstowcfs_fp = _tsn_gl_is_mbfstowcfs;
    } else {
        loc->mbstowcs_fp = _gl_im_mbstowcs;
        loc->mbfstowcfs_fp = _tsn_gl_im_mbfstowcfs;
    }
    set_collation_fp(loc);
    return 0;
}

int set_flags(gl_locale_obj *loc)
{
    loc->single_byte = loc->ctype_multi != nullptr && _gl_multi_max_length(loc->ctype_multi) == 1 ? 1 : 0;
    loc->codepoint_coll = loc->coll_codepoint_order != 0 ? 1 : 0;
    return set_function_pointers(loc) != 0 ? -1 : 0;
}

} // extern "C"
