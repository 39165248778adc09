// select_pending.cpp: placeholders for the collation and case entry points that the loader's pointer
// selection names, so that the library links until their real implementations land. Each compares by
// byte value or maps a character to itself. This file goes away, whole, when they arrive.

#include <cstring>

#include "zodado/glcollate.h"
#include "zodado/glctype.h"

namespace {

int byBytes(const char *s1, int len1, const char *s2, int len2)
{
    const size_t n1 = len1 < 0 ? std::strlen(s1) : static_cast<size_t>(len1);
    const size_t n2 = len2 < 0 ? std::strlen(s2) : static_cast<size_t>(len2);
    const int order = std::memcmp(s1, s2, n1 < n2 ? n1 : n2);
    if (order != 0)
        return order;
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

int keyOfBytes(char *dst, const char *src, int n)
{
    const size_t length = std::strlen(src);
    if (dst != nullptr && n > 0 && length < static_cast<size_t>(n))
        std::memcpy(dst, src, length + 1);
    return static_cast<int>(length);
}

} // namespace

extern "C" {

#define TSN_PENDING_COLLATION(nul, counted)                                                                    \
    int nul(gl_locale_obj *, const char *s1, const char *s2) { return byBytes(s1, -1, s2, -1); }              \
    int counted(gl_locale_obj *, const char *s1, int len1, const char *s2, int len2)                           \
    {                                                                                                          \
        return byBytes(s1, len1, s2, len2);                                                                    \
    }

TSN_PENDING_COLLATION(_gl_im_mbscoll, _tsn_gl_im_mbfscoll)
TSN_PENDING_COLLATION(_gl_is_mbscoll_exp, _tsn_gl_is_mbfscoll_exp)
TSN_PENDING_COLLATION(_gl_is_mbscoll_elem, _tsn_gl_is_mbfscoll_elem)
TSN_PENDING_COLLATION(_gl_is_mbscoll_back, _tsn_gl_is_mbfscoll_back)
TSN_PENDING_COLLATION(_gl_is_mbscoll_exp_elem, _tsn_gl_is_mbfscoll_exp_elem)
TSN_PENDING_COLLATION(_gl_thaismocoll, _tsn_gl_thaismoncoll)
#undef TSN_PENDING_COLLATION

int gl_full_mbsxfrm(gl_locale_obj *, char *dst, const char *src, int n) { return keyOfBytes(dst, src, n); }
int _gl_thaismoxfrm(gl_locale_obj *, char *dst, const char *src, int n) { return keyOfBytes(dst, src, n); }

gl_wchar _gl_im_towupper(gl_locale_obj *, gl_wchar wc) { return wc; }
gl_wchar _gl_im_towlower(gl_locale_obj *, gl_wchar wc) { return wc; }

} // extern "C"
