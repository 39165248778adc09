// cvnamed.cpp: conversions between two code sets named by the caller (the C++ interface's locale wrapper):
// each call loads its conversion and releases it again, and the conversion's error word becomes the
// current locale object's.

#include <cstring>

#include "errnums.h"
#include "genlib/locale/cvwrap.h"
#include "genlib/locale/rirenv.h"
#include "zodado/names/registry.h"

namespace {

constexpr int kLocaleFileError = 8;
constexpr unsigned short kUnknownCodeSet = 0xE000;

int *currentLocaleError() { return _gl_ext_errno(CheckRirEnv()->locale); }

// A conversion loaded for one call: absent (same code set) or loaded; failed() when neither.
class Named {
public:
    Named(const char *dst, const char *src)
    {
        result_ = dst != nullptr && src != nullptr ? gl_cv_load(&cv_, dst, src, nullptr, nullptr) : -1;
        if (result_ < 0)
            *currentLocaleError() = kLocaleFileError;
    }
    // The conversion's error word, after a success as after a failure, becomes the locale object's.
    ~Named()
    {
        if (cv_ == nullptr)
            return;
        if (result_ >= 0)
            *currentLocaleError() = cv_->error;
        gl_cv_unload(cv_);
    }
    Named(const Named &) = delete;
    Named &operator=(const Named &) = delete;
    bool failed() const { return result_ < 0; }
    gl_cv_desc *get() const { return cv_; }

private:
    gl_cv_desc *cv_ = nullptr;
    int result_ = -1;
};

} // namespace

extern "C" {

int tsn_gl_cv_mconv(gl_cv_state *state, char **dst, int *dst_left, const char *dst_codeset, char **src,
                    int *src_left, const char *src_codeset)
{
    Named cv(dst_codeset, src_codeset);
    if (cv.failed())
        return -1;
    if (dst == nullptr || *dst == nullptr || dst_left == nullptr || src == nullptr || *src == nullptr)
        return -1;
    if (cv.get() == nullptr) {
        // The same code set: the bytes are copied as far as they fit.
        const int count = src_left != nullptr ? *src_left : static_cast<int>(std::strlen(*src)) + 1;
        const int n = count < *dst_left ? count : *dst_left;
        std::memcpy(*dst, *src, static_cast<size_t>(n < 0 ? 0 : n));
        *dst += n;
        *dst_left -= n;
        *src += n;
        if (src_left != nullptr)
            *src_left -= n;
    } else if (gl_cv_mconv(cv.get(), state, src, src_left, dst, dst_left, nullptr) != 0) {
        if (*dst_left > 0)
            **dst = '\0';
        return cv.get()->error;
    }
    // The terminator goes behind the output only where the buffer has room for it.
    if (*dst_left > 0)
        **dst = '\0';
    return 0;
}

int tsn_gl_cv_outbuflen(const char *dst_codeset, const char *src_codeset, int n)
{
    Named cv(dst_codeset, src_codeset);
    if (cv.failed())
        return -1;
    return cv.get() != nullptr ? gl_cv_outbuflen(cv.get(), n) : n;
}

int tsn_gl_conv_needed(const char *spec_a, const char *spec_b)
{
    const unsigned short a = gl_lc_spec2cs_num(nullptr, spec_a, nullptr);
    const unsigned short b = gl_lc_spec2cs_num(nullptr, spec_b, nullptr);
    if (a == kUnknownCodeSet || b == kUnknownCodeSet)
        return -1;
    return a == b ? 0 : 1;
}

int tsn_gl_cv_sb2sb_table(const char *dst_codeset, const char *src_codeset, unsigned char **table)
{
    if (table == nullptr)
        return -1;
    *table = nullptr;
    Named cv(dst_codeset, src_codeset);
    if (cv.failed())
        return -1;
    // The locale library keeps the table after the conversion is released.
    if (cv.get() != nullptr)
        *table = cv.get()->sb_table;
    return 0;
}

} // extern "C"
