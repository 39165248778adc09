/*
 * Database paths across remote mounts.
 *
 * A database named by a path lives in "<name>.dbs". The directory is made absolute (without changing
 * the process's working directory), the mount that holds it is found in the mount list (the longest
 * mount point that contains it), and for an NFS or RFS mount the result is the serving host and the path
 * on that host. For RFS the host and remote path come from the remote-name helper program
 * "$RIRAVAROVIR/lib/att_ns", which prints one "resource host path" line per resource.
 */
#include "oslib/files/dbpath.h"

#include <fcntl.h>
#include <limits.h>
#include <mntent.h>
#include <paths.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "envtable.h"
#include "errnums.h"
#include "oslib/locale/localeenv.h"

extern char **environ;

namespace {

constexpr std::string_view kDbsSuffix = ".dbs";

std::string &mountTabPath()
{
    static std::string path = _PATH_MOUNTED;
    return path;
}

// Copies text into a buffer of `size` bytes; false when it does not fit with its NUL.
bool copyOut(std::string_view text, char *out, int size)
{
    if (size <= 0 || text.size() >= static_cast<size_t>(size))
        return false;
    memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// Offset of the last '/' that is a whole character of the current locale, or npos.
size_t lastSlash(std::string_view text)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    if (!loc || loc->single_byte)
        return text.rfind('/');
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        int n = gl_full_mblen(loc, text.data() + i, static_cast<int>(text.size() - i));
        if (n <= 0)
            break;
        if (n == 1 && text[i] == '/')
            found = i;
        i += static_cast<size_t>(n);
    }
    return found;
}

bool endsWithWholeSlash(std::string_view text)
{
    return !text.empty() && lastSlash(text) == text.size() - 1;
}

bool isDirectory(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// True when `mountpoint` names `path` itself or a directory above it.
bool mountHolds(std::string_view mountpoint, std::string_view path)
{
    if (mountpoint.empty() || path.substr(0, mountpoint.size()) != mountpoint)
        return false;
    return mountpoint.back() == '/' || path.size() == mountpoint.size() || path[mountpoint.size()] == '/';
}

struct MountEntry {
    std::string device;
    std::string mountpoint;
    std::string type;
};

// The entry of the mount list with the longest mount point that holds `path` (the first of equal ones).
// 0 (found or not), -916 when the list cannot be read, or the error of making an RFS mount point absolute.
int findMount(std::string_view path, MountEntry &best, bool &found)
{
    found = false;
    FILE *tab = setmntent(mountTabPath().c_str(), "r");
    if (!tab)
        return errnum::kNoMountTab;
    int rc = 0;
    while (struct mntent *m = getmntent(tab)) {
        std::string mountpoint = m->mnt_dir ? m->mnt_dir : "";
        std::string type = m->mnt_type ? m->mnt_type : "";
        if (strcasecmp(type.c_str(), "rfs") == 0) {
            char buf[PATH_MAX];
            int resolved = 0;
            if (!copyOut(mountpoint, buf, sizeof buf))
                continue;
            rc = _osfullpath(buf, sizeof buf, &resolved);
            if (rc < 0)
                break;
            mountpoint = buf;
        }
        if (!mountHolds(mountpoint, path))
            continue;
        if (found && mountpoint.size() <= best.mountpoint.size())
            continue;
        best = MountEntry{m->mnt_fsname ? m->mnt_fsname : "", mountpoint, type};
        found = true;
    }
    endmntent(tab);
    return rc;
}

// Runs the remote-name helper and looks for the line of `resource`. 1 found (host and rpath set),
// 0 not found or the helper could not run, -1 for a line with fewer than three fields.
int askRemoteNames(std::string_view resource, std::string &host, std::string &rpath)
{
    const char *dir = ggetenv("RIRAVAROVIR");
    std::string program = std::string(dir && *dir ? dir : Tes_DVals[TSN_ENV_RIRAVAROVIR].defval) + "/lib/att_ns";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    // The helper gets its standard output and nothing else of ours; it is started without a shell.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char *argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return 0;
    }

    int result = 0;
    std::string pending;
    char chunk[512];
    auto handleLine = [&](std::string line) {
        if (line.size() > OS_ATTNSLINE - 1)
            line.resize(OS_ATTNSLINE - 1);
        constexpr std::string_view blanks = " \t";
        std::string_view rest = line;
        auto field = [&]() {
            size_t start = rest.find_first_not_of(blanks);
            if (start == std::string_view::npos)
                return std::string_view{};
            rest.remove_prefix(start);
            size_t end = rest.find_first_of(blanks);
            std::string_view f = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
            return f;
        };
        std::string_view res = field();
        std::string_view hostField = field();
        size_t start = rest.find_first_not_of(blanks);
        std::string_view pathField = start == std::string_view::npos ? std::string_view{} : rest.substr(start);
        if (res.empty() || hostField.empty() || pathField.empty()) {
            result = -1;
            return;
        }
        if (res == resource) {
            host = hostField;
            rpath = pathField;
            result = 1;
        }
    };
    ssize_t n;
    while (result == 0 && (n = read(fds[0], chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        pending.append(chunk, static_cast<size_t>(n));
        size_t nl;
        while (result == 0 && (nl = pending.find('\n')) != std::string::npos) {
            handleLine(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    if (result == 0 && !pending.empty())
        handleLine(pending);
    close(fds[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

extern "C" {

void _ossetmounttab(const char *path) { mountTabPath() = path ? path : _PATH_MOUNTED; }

int isrmnttype(const char *type)
{
    if (!type)
        return 0;
    // "nfs4" is the name this platform gives to NFS version 4 mounts.
    return strcasecmp(type, "nfs") == 0 || strcasecmp(type, "nfs4") == 0 || strcasecmp(type, "rfs") == 0;
}

int split_fname(const char *path, char *dir, int dirsize, char *last, int lastsize)
{
    if (!path || !dir || !last)
        return -1;
    std::string_view text = path;
    size_t slash = lastSlash(text);
    if (slash == std::string_view::npos)
        return copyOut(".", dir, dirsize) && copyOut(text, last, lastsize) ? 0 : -1;
    std::string_view dirPart = slash == 0 ? text.substr(0, 1) : text.substr(0, slash);
    return copyOut(dirPart, dir, dirsize) && copyOut(text.substr(slash + 1), last, lastsize) ? 0 : -1;
}

int split_fsname(const char *text, char *host, int hostsize, char *path, int pathsize)
{
    if (!text || !host || !path)
        return -1;
    std::string_view all = text;
    size_t colon = all.find(':');
    if (colon == std::string_view::npos)
        return copyOut("", host, hostsize) && copyOut(all, path, pathsize) ? 0 : -1;
    return copyOut(all.substr(0, colon), host, hostsize) && copyOut(all.substr(colon + 1), path, pathsize) ? 0
                                                                                                          : -1;
}

int transmntnm(const char *path, const char *mountpoint, const char *prefix, char *out, int outsize)
{
    if (!path || !mountpoint || !prefix || !out)
        return -1;
    std::string_view full = path;
    std::string_view mnt = mountpoint;
    if (full.substr(0, mnt.size()) != mnt)
        return -1;
    std::string_view rest = full.substr(mnt.size());
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // `out` may be `prefix` itself: build the result before writing it.
    std::string result = prefix;
    // The mount point itself maps onto the prefix as it stands, without a trailing "/".
    if (!rest.empty() && (result.empty() || result.back() != '/'))
        result += '/';
    result += rest;
    return copyOut(result, out, outsize) ? 0 : -1;
}

int _osfullpath(char *dir, int size, int *resolved)
{
    if (!dir || !resolved)
        return -1;
    *resolved = 0;
    if (gcvaccess(dir, F_OK) != 0)
        return 0;
    // The directory is resolved by name, not by entering it, so the process's working directory never
    // changes; a directory that could not be entered does not count as resolved.
    if (!isDirectory(dir) || gcvaccess(dir, X_OK) != 0)
        return 0;
    char *absolute = realpath(dir, nullptr);
    if (!absolute)
        return 0;
    *resolved = 1;
    bool fits = copyOut(absolute, dir, size);
    free(absolute);
    return fits ? 0 : -1;
}

int _osmntnm(const char *path, char *host, int hostsize, char *rpath, int rpathsize)
{
    if (!path || !host || !rpath || hostsize <= 0)
        return -1;
    host[0] = '\0';
    if (!copyOut(path, rpath, rpathsize))
        return -1;
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;

    MountEntry mount;
    bool found = false;
    int rc = findMount(path, mount, found);
    if (rc < 0)
        return rc;
    if (!found || !isrmnttype(mount.type.c_str()))
        return 0;

    size_t colon = mount.device.find(':');
    if (colon == std::string::npos)
        return 0;  // not a remote device after all: the path stays local
    std::string remoteHost = mount.device.substr(0, colon);
    std::string prefix = mount.device.substr(colon + 1);

    if (strcasecmp(mount.type.c_str(), "rfs") == 0) {
        size_t dot = remoteHost.find('.');
        std::string resource = dot == std::string::npos ? remoteHost : remoteHost.substr(dot + 1);
        std::string namedHost, namedPath;
        int asked = askRemoteNames(resource, namedHost, namedPath);
        if (asked < 0)
            return -1;
        if (asked > 0) {
            remoteHost = namedHost;
            prefix = namedPath;
        } else {
            // Without an answer the host is the resource and the path stays the local one.
            remoteHost = resource;
            prefix = mount.mountpoint;
        }
    }
    if (!copyOut(remoteHost, host, hostsize) || !copyOut(prefix, rpath, rpathsize)) {
        host[0] = '\0';
        return -1;
    }
    return transmntnm(path, mount.mountpoint.c_str(), rpath, rpath, rpathsize);
}

int _osrealdbn(const char *name, char *path, int pathsize, char *host, int hostsize)
{
    if (!path || !host)
        return -1;
    if (pathsize > 0)
        path[0] = '\0';
    if (hostsize > 0)
        host[0] = '\0';
    if (!name)
        return 0;

    std::string_view given = name;
    std::string dirName;
    bool addedDbs = false;
    if (given.empty())
        dirName = "./";
    else if (endsWithWholeSlash(given))
        dirName = given;
    else {
        dirName = std::string(given) + std::string(kDbsSuffix);
        addedDbs = true;
    }

    char dir[OS_DBPATHLEN];
    char last[OS_DBPATHLEN] = "";
    if (!copyOut(dirName, dir, sizeof dir))
        return -1;
    int resolved = 0;
    int rc = _osfullpath(dir, sizeof dir, &resolved);
    if (rc < 0)
        return rc;
    if (addedDbs && !resolved) {
        if (split_fname(name, dir, sizeof dir, last, sizeof last) != 0)
            return -1;
        rc = _osfullpath(dir, sizeof dir, &resolved);
        if (rc < 0)
            return rc;
    }
    if (!resolved)
        return copyOut(given, path, pathsize) ? 0 : -1;

    rc = _osmntnm(dir, host, hostsize, path, pathsize);
    if (rc < 0)
        return rc;
    std::string result = path;
    if (last[0]) {
        result += '/';
        result += last;
    }
    if (addedDbs && result.size() >= kDbsSuffix.size() &&
        std::string_view(result).substr(result.size() - kDbsSuffix.size()) == kDbsSuffix)
        result.resize(result.size() - kDbsSuffix.size());
    return copyOut(result, path, pathsize) ? 0 : -1;
}

}  // extern "C"
