// pathsearch.cpp: where the library's data files are found.
//
// A name with the byte 0xFF is a complete path (0xFF standing for '/'); a name starting with '/' is
// opened as it stands. Otherwise the directories of GL_PATH are tried in order, or, when GL_PATH is unset,
// RIRAVAROVIR (default: the tree's built-in installation prefix) + "rir/<word><version>" and then
// "rir/<word>". Every attempt is logged. Set-user-id and set-group-id programs ignore GL_PATH and
// RIRAVAROVIR, so that whoever runs them cannot make them read locale files or load plug-ins of their own
// choosing: they read those of the tree they were installed in.

#include <cstdio>
#include <sys/auxv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"
#include "zodado/services/openednames.h"

namespace {

constexpr size_t kRootMax = 256;
constexpr char kCookie = '\xFF';
#ifndef TSN_DEFAULT_DIR
#error "TSN_DEFAULT_DIR (the installation prefix) is set by the build"
#endif
constexpr const char *kDefaultRoot = TSN_DEFAULT_DIR "/";

// The file functions of one search: the replaceable services or the plain standard library.
struct FileOps {
    FILE *(*open)(const char *, const char *);
    int (*close)(FILE *);
    void *(*alloc)(size_t);
    void (*release)(void *);
};

constexpr FileOps kServiceOps{_gl_ext_fopen, _gl_ext_fclose, _gl_ext_malloc, _gl_ext_free};
constexpr FileOps kPlainOps{::fopen, ::fclose, ::malloc, ::free};

void setError(gl_locale_obj *loc, int error)
{
    if (loc != nullptr)
        *_gl_ext_errno(loc) = error;
}

// Every file a load looks for is logged; the line is made only when the log is on.
void logAttempt(const char *verb, std::string_view path)
{
    if (!gl_messages_wanted())
        return;
    std::string line(verb);
    line.append(path);
    gl_message(line.c_str());
}

// The directory slot of the _rpath forms, owned through the search's allocator.
class DirSlot {
public:
    DirSlot(char *initial, const FileOps &ops) : dir_(initial), ops_(ops) {}
    ~DirSlot() { release(); }
    bool set(std::string_view dir)
    {
        release();
        dir_ = static_cast<char *>(ops_.alloc(dir.size() + 1));
        if (dir_ == nullptr)
            return false;
        std::memcpy(dir_, dir.data(), dir.size());
        dir_[dir.size()] = '\0';
        return true;
    }
    char *take()
    {
        char *dir = dir_;
        dir_ = nullptr;
        return dir;
    }

private:
    void release()
    {
        if (dir_ != nullptr)
            ops_.release(dir_);
        dir_ = nullptr;
    }
    char *dir_;
    const FileOps &ops_;
};

FILE *tryOpen(const FileOps &ops, const std::string &path)
{
    FILE *file = ops.open(path.c_str(), "r");
    logAttempt(file != nullptr ? "Opened: " : "Could not open: ", path);
    gl::svc::noteOpenedName(file, path.c_str());
    return file;
}

// A cookie path names its directories with kCookie for '/'; the file is opened, and later closed, through
// the search's own file functions.
FILE *openCookiePath(gl_locale_obj *loc, const char *path, const FileOps &ops)
{
    std::string copy(path);
    for (char &c : copy) {
        if (c == kCookie)
            c = '/';
    }
    FILE *file = tryOpen(ops, copy);
    if (file == nullptr)
        setError(loc, 8);
    return file;
}

FILE *searchPath(gl_locale_obj *loc, const char *name, DirSlot &slot, const char *subdir, const char *version,
                 const FileOps &ops)
{
    const bool secure = _gl_secure_environment() != 0;
    const char *root = secure ? nullptr : _gl_ext_getenv("RIRAVAROVIR");
    if (root != nullptr && std::strlen(root) > kRootMax) {
        setError(loc, 8);
        gl_message("Environment variable RIRAVAROVIR cannot be greater than 256 characters");
        return nullptr;
    }
    if (name == nullptr)
        return nullptr;
    if (std::strchr(name, kCookie) != nullptr)
        return openCookiePath(loc, name, ops);
    if (name[0] == '/') {
        FILE *file = tryOpen(ops, name);
        if (!slot.set("/")) {
            if (file != nullptr)
                ops.close(file);
            setError(loc, 3);
            return nullptr;
        }
        if (file == nullptr)
            setError(loc, 8);
        return file;
    }
    const char *glPath = secure ? nullptr : std::getenv("GL_PATH");
    if (glPath != nullptr && glPath[0] != '\0') {
        std::string_view entries(glPath);
        while (!entries.empty()) {
            const size_t colon = entries.find(':');
            const std::string_view entry = entries.substr(0, colon);
            entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
            if (entry.empty())
                continue;
            if (!slot.set(entry)) {
                setError(loc, 3);
                return nullptr;
            }
            std::string candidate(entry);
            candidate.append("/").append(name);
            if (FILE *file = tryOpen(ops, candidate))
                return file;
        }
        logAttempt("Could not open: ", name);
        setError(loc, 8);
        return nullptr;
    }
    std::string base;
    if (root != nullptr && root[0] != '\0')
        base.append(root).append("/");
    else
        base = kDefaultRoot;
    base.append("rir/").append(subdir != nullptr ? subdir : "");
    std::string dir = base + (version != nullptr ? version : "");
    if (!slot.set(dir)) {
        setError(loc, 3);
        return nullptr;
    }
    if (FILE *file = tryOpen(ops, dir + "/" + name))
        return file;
    if (!slot.set(base)) {
        setError(loc, 3);
        return nullptr;
    }
    const std::string inBase = base + "/" + name;
    if (FILE *file = ops.open(inBase.c_str(), "r")) {
        logAttempt("Opened: ", inBase);
        gl::svc::noteOpenedName(file, inBase.c_str());
        return file;
    }
    logAttempt("Could not open: ", name);
    setError(loc, 8);
    return nullptr;
}

char *searchDirectory(char *dir, gl_locale_obj *loc, const char *name, const char *subdir, const char *version,
                      const FileOps &ops)
{
    DirSlot slot(dir, ops);
    FILE *file = searchPath(loc, name, slot, subdir, version, ops);
    if (file == nullptr)
        return nullptr;
    ops.close(file);
    return slot.take();
}

} // namespace

extern "C" {

int _gl_secure_environment(void) { return getauxval(AT_SECURE) != 0 ? 1 : 0; }

FILE *gl_open_file(gl_locale_obj *loc, const char *path)
{
    if (path == nullptr)
        return nullptr;
    return openCookiePath(loc, path, kServiceOps);
}

FILE *gl_path_search(gl_locale_obj *loc, const char *name, const char *subdir, const char *version)
{
    DirSlot slot(nullptr, kServiceOps);
    return searchPath(loc, name, slot, subdir, version, kServiceOps);
}

char *gl_path_search_rpath(char *dir, gl_locale_obj *loc, const char *name, const char *subdir,
                           const char *version)
{
    return searchDirectory(dir, loc, name, subdir, version, kServiceOps);
}

FILE *gl_path_search_no_ext(gl_locale_obj *loc, const char *name, const char *subdir, const char *version)
{
    DirSlot slot(nullptr, kPlainOps);
    return searchPath(loc, name, slot, subdir, version, kPlainOps);
}

char *gl_path_search_no_ext_rpath(char *dir, gl_locale_obj *loc, const char *name, const char *subdir,
                                  const char *version)
{
    return searchDirectory(dir, loc, name, subdir, version, kPlainOps);
}

} // extern "C"
