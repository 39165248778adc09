// dttimeinfo.cpp: copies of the LC_TIME lists (day, month and era names, alternate digits, am/pm) for
// callers outside the library, in memory from the caller's allocator.

#include <cstring>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"

extern "C" {

int gl_mbstimeinfo_ext(gl_locale_obj *loc, int list, char ***array, int *count, void *(*alloc)(size_t))
{
    using namespace gl::dt;
    if (loc == nullptr || array == nullptr || count == nullptr || list < 1 || list > kListCount)
        return -1;
    *array = nullptr;
    *count = 0;
    const int n = listCount(loc, list);
    if (n <= 0)
        return -1;
    if (alloc == nullptr)
        alloc = _gl_alloc_ptr;
    auto **copies = static_cast<char **>(alloc(sizeof(char *) * static_cast<size_t>(n)));
    if (copies == nullptr)
        return -1;
    for (int i = 0; i < n; ++i) {
        const char *member = listMember(loc, list, i);
        const int bytes = member != nullptr ? gl_mbsbytes(loc, member) : -1;
        copies[i] = bytes > 0 ? static_cast<char *>(alloc(static_cast<size_t>(bytes))) : nullptr;
        if (copies[i] == nullptr)
            *_gl_ext_errno(loc) = kErrCopy;
        else
            std::memcpy(copies[i], member, static_cast<size_t>(bytes));
    }
    *array = copies;
    *count = n;
    return 0;
}

int gl_mbstimeinfo(gl_locale_obj *loc, int list, char ***array, int *count)
{
    return gl_mbstimeinfo_ext(loc, list, array, count, nullptr);
}

} // extern "C"
