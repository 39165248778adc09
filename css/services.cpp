// services.cpp - what the system hands to every module (memory and buffer methods, css_vect) and the
// filling of status records (css_err for this subsystem's codes, css_csm_err for a module's).

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "css/css.h"
#include "oslib/control/ostcb.h"

namespace {

// Modules get their memory and buffer calls through one static css_vect, whose two method tables
// point at the functions here. Both tables draw on the same pool, so a block allocated through one
// can be freed through the other. css_err and css_csm_err fill a caller's css_status and return
// -1, so a failing function can return their result as its own.
constexpr int kMemPool = 1;

void *serviceMalloc(size_t size)
{
    return meAlloc(kMemPool, size);
}

int serviceFree(void *p)
{
    return p == nullptr ? -1 : meFree(kMemPool, p);
}

void *serviceRealloc(void *p, size_t size)
{
    return meRealloc(kMemPool, p, size);
}

void *serviceSurrender(void *buffer)
{
    return buffer;
}

// The fields are not set here, so bufferInit or a successful bufferAlloc must come before
// bufferFree, which reads them.
csm_buffer *bufferNew(void)
{
    return static_cast<csm_buffer *>(serviceMalloc(sizeof(csm_buffer)));
}

// The buffer must not own data when this is called, as the old pointer is overwritten, not freed.
// On failure both fields keep their values.
void *bufferAlloc(csm_buffer *b, uint32_t size)
{
    if (b == nullptr || size == 0)
        return nullptr;
    void *data = serviceMalloc(size);
    if (data == nullptr)
        return nullptr;
    b->data = data;
    b->size = size;
    return data;
}

csm_buffer *bufferNewAlloc(uint32_t size)
{
    csm_buffer *b = bufferNew();
    if (b == nullptr)
        return nullptr;
    // Only the record is freed here: its fields are still unset, and bufferDelete would read them.
    if (bufferAlloc(b, size) == nullptr) {
        serviceFree(b);
        return nullptr;
    }
    return b;
}

void bufferInit(csm_buffer *b)
{
    if (b != nullptr) {
        b->data = nullptr;
        b->size = 0;
    }
}

void bufferFree(csm_buffer *b)
{
    if (b == nullptr)
        return;
    if (b->size != 0 && b->data != nullptr)
        serviceFree(b->data);
    bufferInit(b);
}

void bufferDelete(csm_buffer *b)
{
    if (b == nullptr)
        return;
    bufferFree(b);
    serviceFree(b);
}

css_service_methods g_services = {serviceMalloc, serviceFree, serviceRealloc, serviceSurrender};
csm_buffer_methods g_buffers = {bufferNew, bufferNewAlloc, bufferAlloc, bufferInit, bufferFree, bufferDelete};
css_vect g_vect = {CSS_VECT_VERSION, &g_services, &g_buffers};

}  // namespace

extern "C" {

css_vect *css_services(void)
{
    return &g_vect;
}

int css_err(css_status *st, int code, ...)
{
    if (st == nullptr)
        return -1;
    st->modcode = 0;
    st->oserr = 0;
    st->text[0] = '\0';
    if (code == 0) {
        st->code = CSS_E_CASCADE;
        std::snprintf(st->text, sizeof st->text, "0");
        return -1;
    }
    st->code = code;
    va_list args;
    va_start(args, code);
    // The variable arguments must match the format of the code: a string for the first group, a
    // long where %ld stands. CSS_E_VERSION with 2L and "abc" gives "2: abc".
    switch (code) {
    case CSS_E_LEAFNOLIB:
    case CSS_E_SELFCASCADE:
    case CSS_E_OPEN:
    case CSS_E_NOINIT:
    case -14508:
    case CSS_E_LOADLIB:
    case CSS_E_NOCSM:
        std::vsnprintf(st->text, sizeof st->text, "%s", args);
        break;
    case CSS_E_PARSE:
    case CSS_E_DONE:
        std::vsnprintf(st->text, sizeof st->text, "%ld", args);
        break;
    case CSS_E_RESULT:
        std::vsnprintf(st->text, sizeof st->text, "%s : %ld", args);
        break;
    case CSS_E_VERSION:
        std::vsnprintf(st->text, sizeof st->text, "%ld: %s", args);
        break;
    case CSS_E_CASCADE:
        std::snprintf(st->text, sizeof st->text, "%ld", static_cast<long>(code));
        break;
    default:
        break;
    }
    va_end(args);
    return -1;
}

int css_csm_err(css_status *st, const csm_status *module)
{
    if (st == nullptr || module == nullptr)
        return -1;
    st->modcode = module->code;
    // A code from -5013 to -5001 is kept and any other becomes -5000; a module's 7 is thus
    // reported as -5000, with 7 left in modcode.
    st->code = module->code >= CSM_E_FIRST && module->code <= CSM_E_LAST ? module->code : CSM_E_OTHER;
    st->oserr = module->oserr;
    // The copy has a fixed length, so module->text must be at least as long as st->text.
    std::memcpy(st->text, module->text, sizeof st->text);
    st->text[sizeof st->text - 1] = '\0';
    return -1;
}

int css_is_correct_csm_version(const csm_func_vec *fv)
{
    return fv != nullptr && fv->version == CSM_FUNC_VEC_VERSION ? 0 : -1;
}

}  // extern "C"
