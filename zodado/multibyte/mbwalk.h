// mbwalk.h: the step through a locale's LC_CTYPE byte tree that every multibyte operation stands on.
// It reads one flag per byte, never allocates and never reads past the limit it is given.
#ifndef TSN_ZODADO_MBWALK_H
#define TSN_ZODADO_MBWALK_H

#include <cstdint>
#include <type_traits>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/gllocale.h"

namespace gl::mb {

// Outcome of one step: the character's byte length (> 0), or one of these.
enum : int { kInvalid = -1, kCut = -7 };

inline int flagOf(const gl_multi_node *node, unsigned char b) { return multi::flagAt(node, b); }

// Length of the character at p, reading at most limit bytes (limit < 0: no limit): the length, kInvalid
// for a sequence that is no character, kCut when the limit ends inside one (or is 0). Characters are at
// most four bytes; a fifth continuation is invalid.
// The step through a tree whose nodes' kind is known (multi::TreeWalk).
template <bool RecordsBelowRoot>
[[gnu::always_inline]] inline int stepThrough(const gl_multi_table *tree, const unsigned char *p, int limit, gl_wchar *value)
{
    multi::TreeWalk<RecordsBelowRoot> walk(tree);
    gl_wchar wc = 0;
    for (int i = 0; i < 4; ++i) {
        if (limit >= 0 && i >= limit)
            return kCut;
        const unsigned char b = p[i];
        wc = (wc << 8) | b;
        const int flag = walk.flag(b);
        if (flag == GL_MULTI_COMPLETE) {
            if (value != nullptr)
                *value = wc;
            return i + 1;
        }
        if (flag != GL_MULTI_MORE || i == 3 || !walk.leadsOn())
            return kInvalid;
        walk.down(b);
    }
    return kInvalid;
}

// Whether the nodes below the tree's root are records read in place (multi::TreeWalk).
inline bool recordsBelowRoot(const gl_multi_table *tree) { return tree->flags_in_place != nullptr; }

inline int step(const gl_multi_table *tree, const unsigned char *p, int limit, gl_wchar *value = nullptr)
{
    if (recordsBelowRoot(tree))
        return stepThrough<true>(tree, p, limit, value);
    return stepThrough<false>(tree, p, limit, value);
}

// Runs walk with the kind of the tree's nodes as a std::bool_constant, so that a loop over a text's
// characters asks the kind once and steps with stepThrough<decltype(kind)::value>.
template <typename Walk> inline decltype(auto) byKindOf(const gl_multi_table *tree, Walk &&walk)
{
    if (recordsBelowRoot(tree))
        return walk(std::true_type{});
    return walk(std::false_type{});
}

// Whether the object's characters are single bytes; an object without a byte tree (the stand-in
// locale) is single-byte too.
inline bool singleByte(const gl_locale_obj *loc) { return loc->single_byte || loc->ctype_multi == nullptr; }

// Shortest character of the code set in bytes (1..4).
inline int minLength(const gl_locale_obj *loc)
{
    if (loc->ctype_multi == nullptr)
        return 1;
    const int n = loc->ctype_multi->shortest;
    return n < 1 || n > 4 ? 1 : n;
}

inline bool allZero(const unsigned char *p, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// Whether the code-set terminator (minLength zero bytes) stands at p.
inline bool atTerminator(const gl_locale_obj *loc, const unsigned char *p) { return allZero(p, minLength(loc)); }

inline const unsigned char *bytes(const char *p) { return reinterpret_cast<const unsigned char *>(p); }


// The class mask of the character at p (limit as for step), or -1 with the step's outcome in *outcome:
// the element that the LC_CTYPE tree keeps for the character; the single-byte table when there is one.
inline int classAt(const gl_locale_obj *loc, const unsigned char *p, int limit, int *length)
{
    if (singleByte(loc)) {
        *length = 1;
        return loc->sb_class != nullptr ? loc->sb_class[*p] : 0;
    }
    const int n = step(loc->ctype_multi, p, limit);
    *length = n;
    if (n < 0)
        return -1;
    const void *element = _gl_retrieve_text_multi_limit_nl(p, loc->ctype_multi, n, nullptr);
    if (element == nullptr)
        return -1;
    uint16_t mask = 0;
    __builtin_memcpy(&mask, element, loc->ctype_multi->element_size < 2 ? 1 : 2);
    return mask;
}

// The class of a wide character: the single-byte table (a value above 255 is in no class, error 1), or
// the locale's class test, which knows the form of the wide value (packed bytes on the locale's tables,
// a code point where the plug-in serves LC_CTYPE); none: 0, error 1.
inline int wideClassOf(gl_locale_obj *loc, gl_wchar wc)
{
    if (singleByte(loc)) {
        if (wc > 0xFF) {
            *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return 0;
        }
        return loc->sb_class != nullptr ? loc->sb_class[wc] : 0;
    }
    return _gl_im_iswctype(loc, wc, 0xFFFF);
}

} // namespace gl::mb

#endif // TSN_ZODADO_MBWALK_H
