// cvfiles.cpp: operating-system calls on paths converted from the client's code set to the file system's,
// and a character reader that converts file contents the other way.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "genlib/locale/cvwrap.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"

namespace {

constexpr int kLocaleEnd = 16;
constexpr int kPendingOutput = 5;
constexpr size_t kFopenPath = 261;
constexpr size_t kChdirPath = 1025;
constexpr size_t kPath = 260;

gl_cv_desc *clientToFs()
{
    const RirEnv *env = CheckRirEnv();
    return env->settings != nullptr ? env->settings->cv_client_to_fs : nullptr;
}

// A path in the file system's code set: the caller's own without a conversion, else a converted copy in
// a local buffer; null when the conversion fails or the path does not fit.
template <size_t Size> class FsPath {
public:
    explicit FsPath(const char *path)
    {
        gl_cv_desc *cv = clientToFs();
        if (path == nullptr || cv == nullptr) {
            path_ = path;
            return;
        }
        int stopped = 0;
        if (gcv_extbuf(cv, path, nullptr, buffer_, static_cast<int>(Size), &stopped) < 0 || stopped != 0)
            return;
        buffer_[Size - 1] = '\0';
        path_ = buffer_;
    }
    const char *get() const { return path_; }

private:
    char buffer_[Size] = {};
    const char *path_ = nullptr;
};

} // namespace

extern "C" {

FILE *gcvfopen(const char *path, const char *mode)
{
    FsPath<kFopenPath> fs(path);
    return fs.get() != nullptr ? std::fopen(fs.get(), mode) : nullptr;
}

int gcvlink(const char *from, const char *to)
{
    FsPath<kPath> a(from);
    FsPath<kPath> b(to);
    return a.get() != nullptr && b.get() != nullptr ? link(a.get(), b.get()) : -1;
}

int gcvunlink(const char *path)
{
    FsPath<kPath> fs(path);
    return fs.get() != nullptr ? unlink(fs.get()) : -1;
}

int gcvcreat(const char *path, mode_t mode)
{
    FsPath<kPath> fs(path);
    return fs.get() != nullptr ? creat(fs.get(), mode) : -1;
}

int gcvopen(const char *path, int flags)
{
    FsPath<kPath> fs(path);
    return fs.get() != nullptr ? open(fs.get(), flags) : -1;
}

int gcvaccess(const char *path, int mode)
{
    FsPath<kPath> fs(path);
    return fs.get() != nullptr && access(fs.get(), mode) == 0 ? 0 : -1;
}

int gcvstat(const char *path, struct stat *result)
{
    FsPath<kPath> fs(path);
    return fs.get() != nullptr ? stat(fs.get(), result) : -1;
}

int gcvchdir(const char *path)
{
    FsPath<kChdirPath> fs(path);
    return fs.get() != nullptr && chdir(fs.get()) == 0 ? 0 : -1;
}

int gcvgetc(FILE *stream)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr)
        return errnum::kNoMemory;
    const RirEnvSettings *settings = CheckRirEnv()->settings;
    gl_cv_desc *cv = settings != nullptr ? settings->cv_fs_to_client : nullptr;
    if (cv == nullptr)
        return getc(stream);
    if (block->cv_pending_pos < block->cv_pending_len) {
        const int c = static_cast<unsigned char>(block->cv_pending[block->cv_pending_pos++]);
        if (block->cv_pending_pos >= block->cv_pending_len)
            block->cv_pending_pos = block->cv_pending_len = 0;
        return c;
    }
    // A character that converts to no bytes (a shift of a stateful source) gives nothing to return: the
    // next one is read.
    gl_locale_obj *fs = settings->fs_locale;
    int produced = 0;
    while (produced == 0) {
        char character[8] = {};
        int length = 0;
        if (fs == nullptr || gl_mb_loc_max(fs) <= 1) {
            const int c = _gl_ext_fgetc(stream);
            if (c == EOF) {
                *_gl_ext_errno(fs) = kLocaleEnd;
                return -1;
            }
            character[0] = static_cast<char>(c);
            length = 1;
        } else {
            length = gl_full_fgetmb(fs, character, stream);
            if (length <= 0)
                return -1;
        }
        char *in = character;
        int inleft = length;
        char *out = block->cv_pending;
        int outleft = kPendingOutput;
        if (gl_cv_mconv(cv, nullptr, &in, &inleft, &out, &outleft, nullptr) != 0) {
            set_glserror(errnum::kInvalidCharacter);
            return -1;
        }
        produced = kPendingOutput - outleft;
    }
    block->cv_pending_len = produced;
    block->cv_pending_pos = 1;
    if (block->cv_pending_len == 1)
        block->cv_pending_pos = block->cv_pending_len = 0;
    return static_cast<unsigned char>(block->cv_pending[0]);
}

} // extern "C"
