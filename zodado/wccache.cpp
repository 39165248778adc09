// wccache.cpp: the lookup caches of LC_TIME names (days, months, eras, digits, AM/PM): the wide form of
// each name with its position in its list, built once when LC_TIME is read.

#include <cstring>

#include "zodado/extfunc.h"
#include "zodado/libsvc.h"
#include "zodado/locobj_internal.h"

struct gl_wc_cache {
    gl_wchar *text;
    int index;
    gl_wc_cache *next;
};

extern "C" {

int _gl_cache_wc_string(gl_locale_obj *loc, gl_wc_cache **cache, const char *mbs, int index)
{
    gl_wchar *wide = nullptr;
    if (mbs == nullptr)
        return 0;
    if (alloc_wc_from_mb(loc, &wide, mbs) != 0)
        return -1;
    auto *entry = static_cast<gl_wc_cache *>(_gl_alloc_ptr(sizeof(gl_wc_cache)));
    if (entry == nullptr) {
        _gl_free_ptr(wide);
        *_gl_ext_errno(loc) = 3;
        return -1;
    }
    *entry = gl_wc_cache{wide, index, nullptr};
    gl_wc_cache **tail = cache;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = entry;
    return 0;
}

void _gl_free_wc_cache(gl_locale_obj *, gl_wc_cache *cache)
{
    while (cache != nullptr) {
        gl_wc_cache *next = cache->next;
        _gl_free_ptr(cache->text);
        _gl_free_ptr(cache);
        cache = next;
    }
}

} // extern "C"
