// dynload.cpp: a small wrapper over the system's dynamic loader that keeps the loader's last error text
// with the record of the library, for the messages of the code that loads plug-ins.

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

#include "zodado/services/extfunc.h"

namespace {

constexpr int kNowGlobal = -99;
constexpr int kLoaderFailed = -1;
constexpr int kMissingArgument = -2;

char *copyText(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(_gl_ext_malloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void setError(tsnm_dlhandle *handle, int code, const char *text)
{
    _gl_ext_free(handle->error_text);
    handle->error_code = code;
    handle->error_text = copyText(text);
}

} // namespace

extern "C" {

int tsnm_dlerror(tsnm_dlhandle *handle)
{
    if (handle == nullptr)
        return -1;
    const int systemError = errno;
    const char *text = dlerror();
    setError(handle, kLoaderFailed, text != nullptr ? text : "");
    return systemError;
}

int tsnm_dlopen(tsnm_dlhandle *handle, const char *path, int flags)
{
    if (handle == nullptr || path == nullptr)
        return -1;
    const int mode = flags == kNowGlobal ? (RTLD_NOW | RTLD_GLOBAL) : flags;
    // A record holds one library: the one it held before is released, not leaked.
    if (handle->library != nullptr)
        tsnm_dlclose(handle);
    _gl_ext_free(handle->path);
    handle->path = copyText(path);
    if (handle->path == nullptr)
        return -1;
    handle->library = dlopen(path, mode);
    if (handle->library == nullptr) {
        tsnm_dlerror(handle);
        return -1;
    }
    return 0;
}

int tsnm_dlsym(tsnm_dlhandle *handle, void **symbol, const char *name)
{
    if (handle == nullptr)
        return -1;
    if (handle->library == nullptr || name == nullptr || symbol == nullptr) {
        setError(handle, kMissingArgument, "Internal Error");
        return -1;
    }
    dlerror();
    *symbol = dlsym(handle->library, name);
    if (*symbol == nullptr) {
        tsnm_dlerror(handle);
        return -1;
    }
    return 0;
}

int tsnm_dlclose(tsnm_dlhandle *handle)
{
    if (handle == nullptr || handle->library == nullptr)
        return -1;
    int result = 0;
    if (dlclose(handle->library) != 0)
        result = tsnm_dlerror(handle);
    handle->library = nullptr;
    _gl_ext_free(handle->path);
    handle->path = nullptr;
    return result;
}

} // extern "C"
