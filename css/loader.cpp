// loader.cpp - opening a module's library, its csm_init, and the loading of a module or cascade into a
// connection context. A module is initialised once per library context, when the first connection uses
// it; its library stays open until the process ends.

#include <dlfcn.h>
#include <sys/auxv.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "css/cssint.h"
#include "envtable.h"

using namespace css;

namespace {

constexpr size_t kLoaderTextMax = 199;

// The modules linked into the program, ended by a null name. This system links none.
struct StaticModule {
    const char *name;
    csm_init_fn init;
};
constexpr StaticModule kStaticModules[] = {{nullptr, nullptr}};

// A library path: absolute, or relative to the installation directory; never one that climbs out of
// its directory with "..".
bool resolveLibrary(const std::string &path, std::string &resolved)
{
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        if (rest.substr(0, slash) == "..")
            return false;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    if (path.front() == '/') {
        resolved = path;
        return true;
    }
    char dir[1024];
    if (css_install_dir(dir, sizeof dir) != 0)
        return false;
    resolved = std::string(dir) + "/" + path;
    return true;
}

int countModules(const cssctx *ctx)
{
    int n = 0;
    for (const Element *e : ctx->chain)
        n += e->isModule() ? 1 : 0;
    return n;
}

// The connection parameters that follow a module in the csm option: a string, or none. A delimiter
// (',', '(' or ')') right after the name is no unit, so the descriptor's own parameters serve then.
int takeConnParams(Lexer &option, Element *e, css_status *st)
{
    std::string text;
    const Unit unit = option.next(text);
    if (unit == Unit::None) {
        if (e->descr->hasConn) {
            e->connParams = e->descr->connParams;
            e->hasConnParams = true;
        }
        return 0;
    }
    if (unit != Unit::String)
        return css_err(st, CSS_E_CONNPARAM);
    e->connParams = text;
    e->hasConnParams = true;
    if (option.delimiter() == ',')
        ++option.p;
    return 0;
}

// Keeps a failed load's status in the descriptor, so that later connections fail at once with it.
int remember(csm_descr *d, const css_status *st)
{
    d->error = st->code;
    d->errorModcode = st->modcode;
    d->errorText = st->text;
    return -1;
}

int initModule(csm_descr *d, css_status *st)
{
    if (d->init == nullptr && loadLibrary(d->library, &d->init, st) != 0) {
        d->loadState = LoadState::Failed;
        return remember(d, st);
    }
    d->loadState = LoadState::Loaded;
    auto *fv = static_cast<csm_func_vec *>(css_services()->services->css_malloc(sizeof(csm_func_vec)));
    if (fv == nullptr)
        return css_err(st, CSS_E_NOMEM);
    fv->version = CSM_FUNC_VEC_VERSION;
    csm_status scratch{};
    scratch.result = CSM_RESULT_DONE;
    void *state = nullptr;
    if (d->init(&state, css_services(), fv, d->hasGlobal ? d->globalParams.c_str() : nullptr, &d->moduleFlags,
                &scratch) != 0) {
        css_services()->services->css_free(fv);
        d->initFailed = true;
        d->error = scratch.code;
        return css_csm_err(st, &scratch);
    }
    if (css_is_correct_csm_version(fv) != 0) {
        const long version = fv->version;
        css_services()->services->css_free(fv);
        d->loadState = LoadState::Failed;
        css_err(st, CSS_E_VERSION, version, d->name.c_str());
        return remember(d, st);
    }
    d->fv = fv;
    d->moduleState = state;
    return 0;
}

}  // namespace

extern "C" int css_install_dir(char *out, int size)
{
    if (out == nullptr || size <= 0)
        return -1;
    // A set-user-id or set-group-id program takes no directory from its caller's environment.
    const char *dir = getauxval(AT_SECURE) != 0 ? nullptr : ggetenv("RIRAVAROVIR");
    if (dir == nullptr || dir[0] == '\0')
        dir = Tes_DVals[TSN_ENV_RIRAVAROVIR].defval;
    const int n = std::snprintf(out, static_cast<size_t>(size), "%s", dir);
    return n > 0 && n < size ? 0 : -1;
}

extern "C" int css_csm_static_link(csm_descr *descr)
{
    if (descr == nullptr)
        return -1;
    for (const StaticModule *m = kStaticModules; m->name != nullptr; ++m) {
        if (descr->name == m->name) {
            descr->init = m->init;
            return 0;
        }
    }
    return -1;
}

extern "C" int css_load_library(const char *path, csm_init_fn *init, css_status *st)
{
    if (init == nullptr)
        return css_err(st, CSS_E_NOLIBRARY);
    return loadLibrary(path != nullptr ? path : "", init, st);
}

extern "C" int sys_load_library(const char *path, csm_init_fn *init, char *errtext, int errsize)
{
    css_status st{};
    if (css_load_library(path, init, &st) == 0)
        return 0;
    if (errtext != nullptr && errsize > 0)
        std::snprintf(errtext, static_cast<size_t>(errsize), "%s", st.text);
    return st.code;
}

extern "C" int css_load_csm(cssctx *ctx, csm_descr *descr, const char **option, css_status *st)
{
    if (ctx == nullptr)
        return css_err(st, CSS_E_NOCONTEXT);
    if (descr == nullptr)
        return css_err(st, CSS_E_NOCSM, "");
    Lexer lexer{option != nullptr && *option != nullptr ? *option : ""};
    const int rc = loadCsm(ctx, descr, lexer, st);
    if (option != nullptr && *option != nullptr)
        *option = lexer.p;
    return rc;
}

namespace css {

int loadLibrary(const std::string &path, csm_init_fn *init, css_status *st)
{
    if (path.empty())
        return css_err(st, CSS_E_NOLIBRARY);
    std::string resolved;
    if (!resolveLibrary(path, resolved))
        return css_err(st, CSS_E_LOADLIB, path.c_str());
    // The error texts name the path as concsm.cfg gives it, not as resolved.
    void *handle = dlopen(resolved.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        const char *why = dlerror();
        std::fprintf(stderr, "%.*s\n", static_cast<int>(kLoaderTextMax), why != nullptr ? why : "");
        return css_err(st, CSS_E_LOADLIB, path.c_str());
    }
    void *symbol = dlsym(handle, "csm_init");
    if (symbol == nullptr) {
        dlclose(handle);
        return css_err(st, CSS_E_NOINIT, path.c_str());
    }
    *init = reinterpret_cast<csm_init_fn>(symbol);
    return 0;
}

int loadCsm(cssctx *ctx, csm_descr *d, Lexer &option, css_status *st)
{
    // A module that failed to start reports its own code again, without the text it gave then.
    if (d->initFailed)
        return css_err(st, d->error);
    if (d->error != 0) {
        st->code = d->error;
        st->oserr = 0;
        st->modcode = d->errorModcode;
        std::snprintf(st->text, sizeof st->text, "%s", d->errorText.c_str());
        return -1;
    }
    if (d->cascade) {
        for (csm_descr *m : d->members)
            if (loadCsm(ctx, m, option, st) != 0)
                return -1;
        return 0;
    }
    if (countModules(ctx) >= 1)
        return css_err(st, CSS_E_CASCADE, static_cast<long>(CSS_E_CASCADE));
    if (d->loadState == LoadState::NotLoaded && initModule(d, st) != 0)
        return -1;
    auto *e = new (std::nothrow) Element;
    if (e == nullptr)
        return css_err(st, CSS_E_NOMEM);
    e->descr = d;
    e->ctx = ctx;
    e->mstatus.result = CSM_RESULT_DONE;
    // Modules go before the tail once the chain has one.
    ctx->chain.insert(ctx->tail != nullptr && !ctx->chain.empty() && ctx->chain.back() == ctx->tail
                          ? ctx->chain.end() - 1
                          : ctx->chain.end(),
                      e);
    return takeConnParams(option, e, st);
}

void unloadDescr(csm_descr *d)
{
    if (d->fv != nullptr) {
        if (d->moduleState != nullptr && d->fv->terminate != nullptr) {
            csm_status scratch{};
            d->fv->terminate(&d->moduleState, &scratch);
        }
        css_services()->services->css_free(d->fv);
        d->fv = nullptr;
    }
}

}  // namespace css
