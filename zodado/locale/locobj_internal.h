// locobj_internal.h: the operations on a locale object's categories that the object's own code
// (locobj.cpp) and the locale-file reader (lcoread*.cpp) share.
#ifndef TSN_ZODADO_LOCOBJ_INTERNAL_H
#define TSN_ZODADO_LOCOBJ_INTERNAL_H

#include <cstddef>

#include "zodado/codetables/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/glu/gluroute.h"

extern "C" {

// Empty content of a category's fields (nothing is freed).
void _gl_init_numeric(gl_locale_obj *loc);
void _gl_init_monetary(gl_locale_obj *loc);
void _gl_init_ltime(gl_locale_obj *loc);
void _gl_init_messages(gl_locale_obj *loc);
// Copies a category's fields so that both objects share the strings.
void _gl_copy_numeric(gl_locale_obj *dst, const gl_locale_obj *src);
void _gl_copy_monetary(gl_locale_obj *dst, const gl_locale_obj *src);
void _gl_copy_messages(gl_locale_obj *dst, const gl_locale_obj *src);

// The conventions block.
void init_glconv_numeric(gl_locale_obj *loc);
void init_glconv_monetary(gl_locale_obj *loc);
void free_glconv_numeric(gl_locale_obj *loc);
void free_glconv_monetary(gl_locale_obj *loc);
void load_glconv_numeric(gl_locale_obj *loc);
void load_glconv_monetary(gl_locale_obj *loc);
char *mbscpy(const char *s);
char *grpcpy(const int32_t *g);
signed char int_to_char(int32_t v);

void free_ltime(gl_locale_obj *loc);
void free_locale(gl_locale_obj *loc);

// A code-set or locale name widened byte by byte into the object's wide copy, its terminator included.
void _gl_widen_name(gl_wchar *wide, const char *name);

// A new wide copy of a multibyte string (NULL for NULL): 0, or -1 (error 3, or the conversion's error).
int alloc_wc_from_mb(gl_locale_obj *loc, gl_wchar **wide, const char *mbs);

// Lookup caches of LC_TIME names: each string with its index in its list.
int _gl_cache_wc_string(gl_locale_obj *loc, gl_wc_cache **cache, const char *mbs, int index);
void _gl_free_wc_cache(gl_locale_obj *loc, gl_wc_cache *cache);

// Character conversions over the object's LC_CTYPE byte tree.
int _gl_im_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count);
int _gl_im_mbslen(gl_locale_obj *loc, const char *s);
int gl_full_wctomb(gl_locale_obj *loc, char *out, gl_wchar wc);
int gl_wclen(gl_locale_obj *loc, gl_wchar wc);

// The collation entry points (mbscoll_fp, mbfscoll_fp, mbsxfrm_fp) that the object's LC_COLLATE tables call for.
typedef struct gl_collation_entries {
    int (*nul)(gl_locale_obj *loc, const char *s1, const char *s2);
    int (*counted)(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
    int (*key)(gl_locale_obj *loc, char *dst, const char *src, int size);
} gl_collation_entries;
void _gl_choose_collation(const gl_locale_obj *loc, gl_collation_entries *out);

// LC_COLLATE read on first use (lcocollate_deferred.cpp): the entry points installed until then, which read
// the tables and go on to the chosen ones, and the release of a file still kept (with freeing the category).
int _gl_deferred_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2);
int _gl_deferred_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_deferred_mbsxfrm(gl_locale_obj *loc, char *dst, const char *src, int size);
void _gl_release_deferred_collation(gl_locale_obj *loc);
// Frees LC_COLLATE's tables and lists (a file still kept stays), leaving the names and the plug-in's handle.
void _gl_free_collation_tables(gl_locale_obj *loc);

// Drops the collation's index of collating elements by first character, kept beside an elements array
// until that array is freed.
void gl_forget_element_index(const gl_coll_element *elements);

} // extern "C"

namespace gl {

// Bytes of a multibyte string owned by an object, up to its four-NUL terminator.
size_t ownedStringBytes(const char *s);
// A new owned copy of n bytes, ended by four NUL bytes; nullptr without memory.
char *newOwnedString(const char *bytes, size_t n);
// A new owned string of n bytes for the caller to fill, ended by four NUL bytes; nullptr without memory.
char *newOwnedBuffer(size_t n);
// Frees the parsed era entries (era_count of them) with their strings.
void freeEraEntries(gl_locale_obj *loc);
// Frees the block of LC_TIME's wide copies (time_wide) and clears every pointer into it.
void releaseTimeWide(gl_locale_obj *loc);
// The bytes of the shortest and the longest character of the object's code set: the plug-in's answer
// when it serves LC_CTYPE, else the byte tree's (an object without one is the stand-in locale, whose
// characters are one byte); 0 for no object. Inline, because every text function asks the shortest.
template <typename Entry>
inline int codeSetCharBytes(const gl_locale_obj *loc, Entry *entry, int gl_multi_table::*bound)
{
    if (loc == nullptr)
        return 0;
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, entry)) {
        int16_t status = 0;
        return (*entry)(handle, &status);
    }
    return loc->ctype_multi == nullptr ? 1 : loc->ctype_multi->*bound;
}
inline int shortestCharBytes(const gl_locale_obj *loc)
{
    return codeSetCharBytes(loc, &fn_glu_mb_loc_min, &gl_multi_table::shortest);
}
inline int longestCharBytes(const gl_locale_obj *loc)
{
    return codeSetCharBytes(loc, &fn_glu_mb_loc_max, &gl_multi_table::longest);
}
// The NUL bytes that end a multibyte string of the object's code set (its shortest character, 1 to 4).
inline int terminatorBytes(const gl_locale_obj *loc)
{
    const int n = shortestCharBytes(loc);
    return n < 1 || n > 4 ? 1 : n;
}
// Whether p is at the terminator of a multibyte string.
inline bool atTerminator(const gl_locale_obj *loc, const char *p)
{
    for (int i = 0; i < terminatorBytes(loc); ++i)
        if (p[i] != 0)
            return false;
    return true;
}
// The index of a category (2..7) in the per-category arrays, or -1.
inline int categoryIndex(int category) { return category >= GL_LC_CTYPE && category <= GL_LC_MESSAGES ? category - 2 : -1; }

} // namespace gl

#endif // TSN_ZODADO_LOCOBJ_INTERNAL_H
