/*
 * Admission of a user by password or by host trust.
 *
 * `_oschkinternet` admits a user who gives the right password, or, without a password, a user connecting
 * from this node or from a host that "/etc/hosts.equiv" or the user's ".rhosts" trusts. Trust files hold
 * one "host [user]" entry a line; the first line that decides ends the search, and no decision means no.
 */
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "errnums.h"
#include "oslib/files/linereader.h"
#include "oslib/hosts/hostlookup.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

constexpr int kAdmitted = 0;

constexpr int kHostFieldLen = 256;
constexpr int kUserFieldLen = 32;
constexpr int kLineLen = 1024;

// A work record of memory class 2 whose password is wiped before it is freed.
struct WorkPwent {
    ospwent *pw = static_cast<ospwent *>(meAlloc(2, sizeof(ospwent)));
    WorkPwent() = default;
    WorkPwent(const WorkPwent &) = delete;
    WorkPwent &operator=(const WorkPwent &) = delete;
    ~WorkPwent()
    {
        if (!pw)
            return;
        _oswipe(pw, sizeof *pw);
        meFree(2, pw);
    }
};

bool inNetgroup(const char *netgroup, const char *host, const char *user)
{
    osnetgr ng{};
    _osinnetgr(netgroup, host, user, nullptr, &ng);
    return ng.result != 0;
}

// What a host field says about `host`: the line applies, it does not, or the host is refused.
enum class HostVerdict { Applies, DoesNotApply, Refused };

HostVerdict matchHost(std::string_view field, const char *host)
{
    if (field == "+")
        return HostVerdict::Applies;
    if (field.substr(0, 2) == "+@")
        return inNetgroup(std::string(field.substr(2)).c_str(), host, nullptr) ? HostVerdict::Applies
                                                                               : HostVerdict::DoesNotApply;
    if (field.substr(0, 2) == "-@")
        return inNetgroup(std::string(field.substr(2)).c_str(), host, nullptr) ? HostVerdict::Refused
                                                                               : HostVerdict::DoesNotApply;
    if (field.size() > 1 && field.front() == '-')
        return field.substr(1) == host ? HostVerdict::Refused : HostVerdict::DoesNotApply;
    if (!field.empty() && field.front() != '+' && field.front() != '-' && field == host)
        return HostVerdict::Applies;
    return HostVerdict::DoesNotApply;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Copies at most size - 1 characters of `text` and a NUL.
void copyCut(std::string_view text, char *out, int size)
{
    if (size <= 0)
        return;
    size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Compares without leaking where the first difference lies.
bool sameSecret(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    unsigned char diff = la == lb ? 0 : 1;
    for (size_t i = 0; i < la && i < lb; ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

extern "C" {

int trusted_user(const char *userfield, const char *user, int *decided)
{
    int dummy = 0;
    if (!decided)
        decided = &dummy;
    *decided = 0;
    std::string_view field = userfield ? userfield : "";
    std::string_view name = user ? user : "";
    if (field.empty() || field == "+" || field == name) {
        *decided = 1;
        return 1;
    }
    if (field.substr(0, 2) == "+@" || field.substr(0, 2) == "-@") {
        if (!inNetgroup(std::string(field.substr(2)).c_str(), nullptr, user))
            return 0;
        *decided = 1;
        return field.front() == '+' ? 1 : 0;
    }
    if (field.size() > 1 && field.front() == '-' && field.substr(1) == name) {
        *decided = 1;
        return 0;
    }
    return 0;
}

int next_trusted(asf_fbuf *reader, char *host, int hostsize, char *userfield, int usersize)
{
    if (!reader || !host || !userfield)
        return -1;
    char line[kLineLen + 1];
    for (;;) {
        if (asf_fgetline(reader, line, kLineLen) < 0)
            return -1;
        std::string_view text = line;
        size_t start = 0;
        while (start < text.size() && isBlank(text[start]))
            ++start;
        text.remove_prefix(start);
        if (text.empty() || text.front() == '#')
            continue;
        size_t end = 0;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        copyCut(text.substr(0, end), host, hostsize);
        text.remove_prefix(end);
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        end = 0;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        copyCut(text.substr(0, end), userfield, usersize);
        return 0;
    }
}

int check_rights(const char *file, char *host, const char *user)
{
    if (!file || !host || !user)
        return 0;
    size_t n = strlen(host);
    while (n > 0 && isBlank(host[n - 1]))
        host[--n] = '\0';
    asf_fbuf *reader = asf_opfbuf(file, "r", 1);
    if (!reader)
        return 0;
    char hostField[kHostFieldLen + 1];
    char userField[kUserFieldLen + 1];
    int answer = 0;
    while (next_trusted(reader, hostField, sizeof hostField, userField, sizeof userField) == 0) {
        HostVerdict hv = matchHost(hostField, host);
        if (hv == HostVerdict::Refused)
            break;
        if (hv == HostVerdict::DoesNotApply)
            continue;
        int decided = 0;
        int trusted = trusted_user(userField, user, &decided);
        if (decided) {
            answer = trusted;
            break;
        }
    }
    asf_clfbuf(reader);
    return answer;
}

int is_trusted(const char *user, int uid, const char *home, const char *host, int trust)
{
    if (!user || !host)
        return 0;
    std::string hostCopy = host;
    if ((trust & 0x1) && uid != 0 && check_rights(_osuserdb()->hostsequiv, hostCopy.data(), user))
        return 1;
    if (trust & 0x2) {
        std::string rhosts = home && *home ? std::string(home) + "/.rhosts" : std::string(".rhosts");
        hostCopy = host;
        if (check_rights(rhosts.c_str(), hostCopy.data(), user))
            return 1;
    }
    return 0;
}

int _oschkinternet(const char *user, const char *password, const char *host, int trust, int *uid, int *gid,
                   char *home, int check)
{
    if (check && !host)
        return errnum::kTrustNeedsHost;
    if (!user)
        return errnum::kNoSuchUser;
    WorkPwent work;
    if (!work.pw)
        return errnum::kNoMemory;
    if (_osgetpasswd(user, work.pw, check) != 0)
        return errnum::kNoSuchUser;
    if (uid)
        *uid = work.pw->uid;
    if (gid)
        *gid = work.pw->gid;
    if (home)
        memcpy(home, work.pw->home, OS_HOMELEN);
    if (!check)
        return kAdmitted;

    if (password) {
        const char *stored = work.pw->password;
        // A given password too long for the record cannot be the user's; an empty stored hash admits
        // nobody who gives a password, whatever the given one is.
        if (strlen(password) >= OS_PASSLEN || !*stored || !*password)
            return errnum::kBadPassword;
        const char *hashed = crypt_pwd(password, stored);
        if (!hashed || !sameSecret(hashed, stored))
            return errnum::kBadPassword;
        return kAdmitted;
    }

    if (getenv("TSN_PWD_REQ"))
        return errnum::kBadPassword;
    char node[257];
    if (_osuserdb()->nodename(node, sizeof node) != 0)
        return -1;
    if (strcmp(host, node) == 0 || strcmp(host, "localhost") == 0)
        return kAdmitted;
    return is_trusted(user, work.pw->uid, work.pw->home, host, trust) ? kAdmitted : errnum::kNotTrusted;
}

}  // extern "C"
