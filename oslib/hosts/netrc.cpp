/*
 * Login and password for a host from the user's ".netrc".
 *
 * The file is a stream of white-space-separated tokens: "machine" name starts an entry, within which
 * "login" and "password" take the next token (the first occurrence wins), "account" skips one token and
 * "macdef" skips its name and a macro body that runs to the first empty line. A ".netrc" that others
 * than its owner may read is not used, as conventional clients refuse it, and the first refusal of a
 * process says so on the standard error stream. Values longer than the
 * callers' buffers are never cut: the entry is then not used.
 */
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "errnums.h"
#include "oslib/files/linereader.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

constexpr int kTokenLen = 256;

// Skips a macro body: everything up to two newlines in a row, or the end.
void skipMacroBody(asf_fbuf *reader)
{
    int previous = reader->last;
    for (int c = asf_fgetc(reader); c != -1; c = asf_fgetc(reader)) {
        if (c == '\n' && previous == '\n')
            return;
        previous = c;
    }
}

// A token buffer that is wiped when it goes (it may hold a password).
struct Token {
    char text[kTokenLen + 1] = "";
    Token() = default;
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;
    ~Token() { _oswipe(text, sizeof text); }
    int read(asf_fbuf *reader) { return asf_ftoken(reader, text, sizeof text); }
    std::string_view view() const { return text; }
};

bool copyValue(std::string_view value, char *out)
{
    if (value.size() >= static_cast<size_t>(OS_NRCVALLEN))
        return false;
    memcpy(out, value.data(), value.size());
    out[value.size()] = '\0';
    return true;
}

// Says once per process why a .netrc is not used, so that a login that fails for it is explained.
void warnOpenFile(const std::string &path)
{
    static std::atomic<bool> warned{false};
    if (warned.exchange(true))
        return;
    fprintf(stderr,
            "WARNING: password file \"%s\" has group or world access and is not used; "
            "permissions should be u=rw (0600) or less\n",
            path.c_str());
}

}  // namespace

extern "C" {

int _osnrcpwd(asf_fbuf *reader, const char *host, char *login, char *password)
{
    if (!reader || !host || !login || !password)
        return -1;
    login[0] = '\0';
    password[0] = '\0';
    Token token;
    bool found = false;
    while (!found) {
        if (token.read(reader) < 0)
            return -1;
        if (token.view() != "machine")
            continue;
        if (token.read(reader) < 0)
            return -1;
        found = token.view() == host;
    }
    bool haveLogin = false, havePassword = false, fits = true;
    while (token.read(reader) >= 0) {
        std::string_view word = token.view();
        if (word == "machine")
            break;
        if (word == "login" || word == "password") {
            bool isLogin = word == "login";
            if (token.read(reader) < 0)
                break;
            bool &have = isLogin ? haveLogin : havePassword;
            if (!have) {
                have = true;
                fits = copyValue(token.view(), isLogin ? login : password) && fits;
            }
        } else if (word == "account") {
            if (token.read(reader) < 0)
                break;
        } else if (word == "macdef") {
            if (token.read(reader) < 0)
                break;
            skipMacroBody(reader);
        }
    }
    if (!fits) {
        _oswipe(login, OS_NRCVALLEN);
        _oswipe(password, OS_NRCVALLEN);
        return -1;
    }
    return 0;
}

int _osnrclookup(const char *host, const char *user, char *login, char *password)
{
    if (!login || !password)
        return -1;
    login[0] = '\0';
    password[0] = '\0';
    int rc = -1;
    if (host && user) {
        auto *pw = static_cast<ospwent *>(meAlloc(2, sizeof(ospwent)));
        if (!pw)
            return errnum::kNoMemory;
        if (_osgetpwnam(user, pw) == 0 && pw->home[0]) {
            std::string path = std::string(pw->home) + "/.netrc";
            asf_fbuf *reader = asf_opfbuf(path.c_str(), "r", 1);
            struct stat st;
            // Passwords in a file that the group or others can read are not secrets: refuse the file.
            if (reader && fstat(static_cast<int>(reader->fd), &st) == 0 && S_ISREG(st.st_mode)) {
                if (!(st.st_mode & (S_IRWXG | S_IRWXO)))
                    rc = _osnrcpwd(reader, host, login, password);
                else
                    warnOpenFile(path);
            }
            asf_clfbuf(reader);
        }
        _oswipe(pw, sizeof *pw);
        meFree(2, pw);
    }
    if (!login[0] && user)
        copyValue(user, login);
    return rc;
}

}  // extern "C"
