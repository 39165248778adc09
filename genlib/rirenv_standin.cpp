// Single-byte stand-in for the locale environment until the full data-type library lands: one default
// environment with the stand-in single-byte locale, no code-set conversions (every descriptor absent,
// so the conversion services of cvwrap.cpp copy), and no copies of the locale variables.

#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "genlib/rirenv.h"

namespace {

constexpr int16_t kClientSide = 1;

RirEnvSettings defaultSettings = [] {
    RirEnvSettings s{};
    s.init_mode = kClientSide;
    return s;
}();

RirEnv defaultEnv = {nullptr, &defaultSettings};

} // namespace

extern "C" {

RirEnv *CheckRirEnv(void) { return &defaultEnv; }

int chkglsinit(void)
{
    RirEnvSettings *s = defaultEnv.settings;
    if (s->init_done > 0 || s->initialising > 0)
        return 0;
    s->initialising = 1;
    gl_locale_obj *loc = gl_standin_locale();
    defaultEnv.locale = loc;
    s->fs_locale = loc;
    s->db_locale = loc;
    const char *dbnls = getsesenv("DBNLS");
    s->dbnls_mode = dbnls && (std::strcmp(dbnls, "1") == 0 || std::strcmp(dbnls, "2") == 0) ? dbnls[0] - '0' : 0;
    s->init_done |= kClientSide;
    s->initialising = 0;
    return 0;
}

} // extern "C"
