// nsidentity.cpp - the identity a candidate presents to its server, with the login and password that the
// user's .netrc gives for the server's host; and the text copies every candidate is made of.

#include <cstring>

#include "asf/ns/nsinternal.h"
#include "envtable.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

// Decides the user, password and identity kind stored in a candidate, and supplies the copying and
// release of its texts. nsGetUsrid starts from the caller's identity, may replace it with the
// answer of a .netrc lookup, and copies the result through nsStrDup into the candidate, which owns
// the copies from then on. nsFreeCandidate undoes this, wiping the password before its memory goes
// back.
constexpr size_t kHostMax = 256;

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

// The comparison is exact, so an alias or another letter case of this machine's name counts as
// remote. So does a failed rhostname, and the .netrc lookup then needs no environment variable.
bool isLocalHost(const char *host)
{
    char node[kHostMax + 1];
    return host != nullptr && rhostname(node, sizeof node) == 0 && std::strcmp(node, host) == 0;
}

void freeText(char *&text, bool secret = false)
{
    if (text == nullptr)
        return;
    if (secret)
        _oswipe(text, std::strlen(text));
    meFree(NS_MEMCLASS, text);
    text = nullptr;
}

// The .netrc login and password are secrets on the stack: wiped on every way out.
struct NetrcAnswer {
    char login[OS_NRCVALLEN]{};
    char password[OS_NRCVALLEN]{};
    ~NetrcAnswer()
    {
        _oswipe(login, sizeof login);
        _oswipe(password, sizeof password);
    }
};

}  // namespace

extern "C" char *nsStrDup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(meAlloc(NS_MEMCLASS, size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

extern "C" void nsFreeCandidate(NSEntry *candidate)
{
    if (candidate == nullptr)
        return;
    freeText(candidate->server);
    freeText(candidate->database);
    freeText(candidate->address);
    freeText(candidate->user);
    freeText(candidate->password, true);
    ASF_FreeSqlhOptions(&candidate->options);
}

extern "C" int32_t nsGetUsrid(const char *host, const asfAuth *identity, NSEntry *candidate)
{
    if (identity == nullptr || candidate == nullptr || isEmpty(identity->user))
        return -1;
    const char *user = identity->user;
    const char *password = isEmpty(identity->password) ? nullptr : identity->password;
    int32_t kind = identity->kind;

    NetrcAnswer netrc;
    const bool lookupAllowed = (candidate->options.lookup & 0x1) != 0;
    if (password == nullptr && (kind == NS_ID_USER || kind == NS_ID_CURRENT) && lookupAllowed &&
        (!isLocalHost(host) || idx_ggetenv("TSN_NETRC_LOOKUP", TSN_ENV_TSN_NETRC_LOOKUP) != nullptr)) {
        const int found = _osnrclookup(host != nullptr ? host : "", user, netrc.login, netrc.password);
        if (found == ASF_E_NOMEM)
            return ASF_E_NOMEM;
        // A login that comes without a password is ignored and the caller's user stays. An answer
        // with a password also turns NS_ID_CURRENT into NS_ID_USER.
        if (found == 0 && netrc.password[0] != '\0') {
            kind = NS_ID_USER;
            password = netrc.password;
            if (netrc.login[0] != '\0')
                user = netrc.login;
        }
    }

    candidate->idkind = kind;
    candidate->idflags = identity->flags;
    candidate->idvalue = kind == NS_ID_CSM ? identity->value : 0;
    // user and password may still point into netrc, which is wiped at return, so the candidate
    // needs its own copies.
    candidate->user = nsStrDup(user);
    if (candidate->user == nullptr)
        return ASF_E_NOMEM;
    if (password != nullptr) {
        candidate->password = nsStrDup(password);
        if (candidate->password == nullptr) {
            // A failure leaves no text owned by the candidate, so nsTLGenForm can return at once
            // without nsFreeCandidate.
            freeText(candidate->user);
            return ASF_E_NOMEM;
        }
    }
    return 0;
}
