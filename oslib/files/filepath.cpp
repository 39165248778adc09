// Path and file helpers of the OS layer: removing and renaming files, building and splitting paths,
// the user's home directory and the login name. Results are new allocations owned by the caller;
// failures are reported in gerrno.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

// Upper bound on the characters of a home directory that ggethomepath copies; anything beyond 64
// is cut off.
constexpr int kHomeMaxChars = 64;

// A new NUL-terminated copy of the concatenated pieces; NULL with gerrno -2 when memory runs out.
char *concat(std::initializer_list<std::string_view> pieces)
{
    // Starts at 1 for the closing NUL: the pieces "a", ":" and "b" need 4 bytes.
    size_t total = 1;
    for (std::string_view p : pieces)
        total += p.size();
    char *out = static_cast<char *>(std::malloc(total));
    if (!out) {
        gerrno = TSN_OS_ENOMEM;
        return nullptr;
    }
    char *at = out;
    for (std::string_view p : pieces) {
        // An empty view may carry a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!p.empty())
            std::memcpy(at, p.data(), p.size());
        at += p.size();
    }
    *at = '\0';
    return out;
}

// Checks a string argument: NULL gives -7, empty -6 (in gerrno).
bool validArgument(const char *s)
{
    if (!s) {
        gerrno = TSN_OS_ENULL;
        return false;
    }
    if (*s == '\0') {
        gerrno = TSN_OS_EEMPTY;
        return false;
    }
    return true;
}

inline std::string_view orEmpty(const char *s) { return s ? std::string_view(s) : std::string_view(); }

} // namespace

extern "C" {

// After a failure gerrno holds either one of the layer's own codes, for a bad argument, or the
// errno that unlink left.
int grmfile(const char *path)
{
    gerrno = 0;
    if (!validArgument(path))
        return -1;
    if (unlink(path) != 0) {
        gerrno = errno;
        return -1;
    }
    return 0;
}

int grenfile(const char *from, const char *to)
{
    gerrno = 0;
    if (!validArgument(from) || !validArgument(to))
        return -1;
    // Linking first and unlinking second means an existing target is never replaced, as rename
    // would do: link then fails with EEXIST and both files stay. For a moment the file carries
    // both names.
    if (link(from, to) != 0) {
        gerrno = errno;
        return -1;
    }
    if (unlink(from) != 0) {
        gerrno = errno;
        unlink(to); // the file stays under its old name
        return -1;
    }
    return 0;
}

char *gbldpath(const char *dir, const char *name, const char *suffix)
{
    gerrno = 0;
    if (!dir && !name && !suffix) {
        gerrno = TSN_OS_ENOTHING;
        return nullptr;
    }
    // A NULL directory drops the slash, but an empty one keeps it: NULL with "x" and ".dbs" gives
    // "x.dbs", while "" gives "/x.dbs".
    return concat({orEmpty(dir), dir ? "/" : "", orEmpty(name), orEmpty(suffix)});
}

char *gcatfpath(const char *dir, const char *name)
{
    gerrno = 0;
    return concat({orEmpty(dir), "/", orEmpty(name)});
}

char *gcatspath(const char *a, const char *b)
{
    gerrno = 0;
    if (!validArgument(a) || !validArgument(b))
        return nullptr;
    return concat({a, ":", b});
}

char *ggetpelm(const char **cursor)
{
    gerrno = 0;
    if (!cursor || !*cursor) {
        gerrno = TSN_OS_ENULL;
        return nullptr;
    }
    const char *start = *cursor;
    // An empty rest is how a loop over the list ends: NULL with gerrno -6, as opposed to -7 for a
    // null cursor.
    if (*start == '\0') {
        gerrno = TSN_OS_EEMPTY;
        return nullptr;
    }
    // Empty elements in the middle count: "a::b" yields "a", "" and "b". A trailing colon adds
    // none, so "a:" yields just "a".
    const char *end = std::strchr(start, ':');
    size_t len = end ? static_cast<size_t>(end - start) : std::strlen(start);
    // The cursor moves only after the copy succeeded, so a call that ran out of memory can be
    // repeated for the same element.
    char *element = concat({std::string_view(start, len)});
    if (!element)
        return nullptr;
    *cursor = end ? end + 1 : start + len;
    return element;
}

// The result is getlogin's own storage, not a new allocation: the caller must not free it, and a
// later call may overwrite it. It is NULL when there is no login name.
char *tsn_getlogin(void) { return getlogin(); }

char *ggethomepath(void)
{
    gerrno = 0;
    ospwent pw;
    const char *login = tsn_getlogin();
    // Without a login name, as in a process that has no terminal, the real user id selects the
    // entry instead.
    int found = login ? _osgetpwnam(login, &pw) : _osgetpwuid(static_cast<int>(getuid()), &pw);
    if (found != 0) {
        gerrno = TSN_OS_ENOTFOUND;
        return nullptr;
    }
    return concat({std::string_view(pw.home, strnlen(pw.home, kHomeMaxChars))});
}

char *gbasename(const char *path, const char *suffix)
{
    gerrno = 0;
    if (!validArgument(path))
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    std::string_view name = slash ? slash + 1 : path;
    std::string_view cut = orEmpty(suffix);
    if (!cut.empty() && name.size() >= cut.size() && name.substr(name.size() - cut.size()) == cut)
        name.remove_suffix(cut.size());
    // Nothing is left when the path ends in a slash or when the suffix is the whole last
    // component, as with "/tmp/.dbs" and ".dbs".
    if (name.empty()) {
        gerrno = TSN_OS_ENOTFOUND;
        return nullptr;
    }
    return concat({name});
}

char *gpathname(const char *path)
{
    gerrno = 0;
    if (!validArgument(path))
        return nullptr;
    const char *slash = std::strrchr(path, '/');
    if (!slash) {
        gerrno = TSN_OS_ENOTFOUND;
        return nullptr;
    }
    // For "/x" the part before the slash has length zero, so the root is returned explicitly.
    if (slash == path)
        return concat({"/"});
    return concat({std::string_view(path, static_cast<size_t>(slash - path))});
}

// Answers 1 for yes and 0 for no, the reverse of the 0-for-success results above; a NULL path
// counts as not readable.
int _ofreadable(const char *path) { return path && gcvaccess(path, R_OK) == 0 ? 1 : 0; }

} // extern "C"
