// services.cpp: the services the locale library hands to the plug-in (memory, stream reads, its log), and
// the plug-in's message level.

#include <cstdio>
#include <cstdlib>

#include "glu_icu.h"

namespace glu {

Services &services()
{
    static Services current{std::malloc, std::calloc, std::realloc, std::free, std::fgetc, std::fseek,
                            std::ftell,  std::ferror, std::feof,    nullptr,   0,           0};
    return current;
}

void log(const char *text)
{
    const Services &s = services();
    if (s.message != nullptr && s.level != 0)
        s.message(text);
}

} // namespace glu

namespace {

// A NULL service leaves the one in use.
template <typename Fn> void replace(Fn &slot, Fn fn)
{
    if (fn != nullptr)
        slot = fn;
}

} // namespace

extern "C" {

void glu_setMallocFunc(glu_malloc_fn fn) { replace(glu::services().malloc, fn); }
void glu_setCallocFunc(glu_calloc_fn fn) { replace(glu::services().calloc, fn); }
void glu_setReallocFunc(glu_realloc_fn fn) { replace(glu::services().realloc, fn); }
void glu_setFreeFunc(glu_free_fn fn) { replace(glu::services().free, fn); }
void glu_setFgetcFunc(glu_fgetc_fn fn) { replace(glu::services().fgetc, fn); }
void glu_setFseekFunc(glu_fseek_fn fn) { replace(glu::services().fseek, fn); }
void glu_setFtellFunc(glu_ftell_fn fn) { replace(glu::services().ftell, fn); }
void glu_setFerrorFunc(glu_ferror_fn fn) { replace(glu::services().ferror, fn); }
void glu_setFeofFunc(glu_feof_fn fn) { replace(glu::services().feof, fn); }
void glu_setPrintMessageFunc(glu_message_fn fn) { glu::services().message = fn; }
void glu_setMessageLevel(int level) { glu::services().level = level; }
void glu_setMessageSubLevel(int level) { glu::services().subLevel = level; }

} // extern "C"
