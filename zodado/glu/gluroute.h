// gluroute.h: how the locale functions hand a call to the Unicode plug-in. A category that a plug-in
// locale serves (glu_used) goes to the bound entry point with that locale's handle; a positive status the
// plug-in leaves becomes the object's error word.
#ifndef TSN_ZODADO_GLUROUTE_H
#define TSN_ZODADO_GLUROUTE_H

#include <cstdint>

#include "zodado/gllocale.h"
#include "zodado/glu/glubridge.h"

namespace gl::glu {

// The plug-in handle of a category (2..7) when the plug-in serves it and the entry point in *slot is
// bound, else null.
template <typename Fn> inline void *serving(const gl_locale_obj *loc, int category, Fn *slot)
{
    const int i = category - 2;
    if (*slot == nullptr || loc == nullptr || loc->glu_used[i] != 1)
        return nullptr;
    return loc->glu_locale[i];
}

// Calls a plug-in entry point whose last argument is its status cell and hands back its result; a
// positive status the plug-in leaves becomes the object's error word.
template <typename F, typename... A> inline auto call(gl_locale_obj *loc, F entry, A... args)
{
    int16_t status = 0;
    auto result = entry(args..., &status);
    if (status > 0)
        *_gl_ext_errno(loc) = status;
    return result;
}

} // namespace gl::glu

#endif // TSN_ZODADO_GLUROUTE_H
