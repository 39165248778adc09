// nsregistry.cpp - building the candidate list of a database target.
//
// The order of the list is the order of trial: the server named in the target (or TESSARANSERVER,
// from the connect-time variables or the environment), expanded through its zavevozu group; then, when
// the target did not name its server, the DBPATH candidates. An explicit transport address gives
// exactly one candidate and needs no zavevozu file.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "asf/net/zavevozu.h"
#include "asf/ns/nsinternal.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

// Turns a database target and an identity into an ordered list of candidates, or an error number
// in the status block. nsGetRegistry checks its arguments, allocates the list, settles the
// identity and parses the target. nsTLGenForm then fills the list from an explicit address, while
// addServerCandidates reads zavevozu and hands the server or its group to nsAddGroup and
// nsDoDbpath. The list belongs to nsGetRegistry until success, when it passes to the caller; on
// failure it is freed.
constexpr size_t kHostMax = 256;
constexpr size_t kServiceMax = 128;
constexpr size_t kProtocolMax = 6;

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

bool specAccepted(const asfDbSpec *spec)
{
    switch (spec->kind) {
    case NS_SPEC_NONE:
    case NS_SPEC_DEFAULT:
        return true;
    case NS_SPEC_ADDRESS:
    case NS_SPEC_DBENV:
        return !isEmpty(spec->text);
    default:
        return false;
    }
}

// NS_ID_CURRENT is refused from a caller; nsGetRegistry sets it itself after asking for the
// current user.
bool identityAccepted(const asfAuth *identity)
{
    return identity->kind == NS_ID_NONE || identity->kind == NS_ID_USER || identity->kind == NS_ID_CSM;
}

// Splits an explicit address at "|", empty fields not counted: host, service, protocol, options.
int splitAddress(std::string_view text, std::string_view (&fields)[4])
{
    int count = 0;
    size_t pos = 0;
    // Text after the fourth field is ignored. For "h||s|p" the bar at 1 ends "h", the bar at 2
    // ends an empty field that is skipped, and count ends at 3 with h, s and p.
    while (count < 4 && pos < text.size()) {
        const size_t bar = text.find('|', pos);
        const size_t end = bar == std::string_view::npos ? text.size() : bar;
        if (end > pos)
            fields[count++] = text.substr(pos, end - pos);
        pos = end + 1;
    }
    return count;
}

// The owned zavevozu reader and group of one build.
struct BuildFiles {
    asf_fbuf *reader = nullptr;
    SvrGroup group{};
    // Set only once GetSvrGroup has filled the group. A one-member group points at a local of
    // addServerCandidates and must not be freed.
    bool groupOwned = false;
    ~BuildFiles()
    {
        if (groupOwned)
            ASF_FreeSvrGroup(&group);
        closeZavevozu(reader);
    }
};

// Adds the candidates of the server, its group and DBPATH for a database-environment or default
// target. 0 or an error number.
int32_t addServerCandidates(svcexec *status, int32_t nodbpath, const asfAuth *identity, const asfDbSpec *spec,
                            char (&server)[NS_SERVER_MAX + 1], char (&database)[NS_DATABASE_MAX + 1], NSReg *list,
                            const struct evlist *evl)
{
    BuildFiles files;
    files.reader = openZavevozu(0);
    if (files.reader == nullptr)
        return ASF_E_NOHOSTSFILE;

    // Taken before TESSARANSERVER may fill server: a name from that variable still lets DBPATH add
    // candidates, a name from the target text does not.
    const bool namedInText = server[0] != '\0';
    bool fromList = false;
    if (evl != nullptr && !namedInText) {
        if (const char *named = evlist_getenv("TESSARANSERVER", evl); !isEmpty(named)) {
            // The check comes before the copy because server holds NS_SERVER_MAX characters and
            // the NUL, no more.
            if (std::strlen(named) > NS_SERVER_MAX)
                return ASF_E_SERVERLEN;
            std::strcpy(server, named);
            fromList = true;
        }
    }

    SvrInfo entry{};
    if (const int rc = getSvrInfo(files.reader, server, &entry); rc != 0) {
        if (rc == ASF_E_NOSERVER)
            std::snprintf(status->errstr, sizeof status->errstr, "%s", server);
        return rc;
    }
    // Wrapped as a group member so that a plain server takes the same path through nsAddGroup and
    // nsDoDbpath as a real group.
    SvrMember single{entry, nullptr};
    if (std::strcmp(entry.nettype, "group") == 0) {
        if (const int rc = GetSvrGroup(files.reader, entry.name, &entry, &files.group); rc != 0) {
            if (rc == ASF_E_NOSERVER)
                std::snprintf(status->errstr, sizeof status->errstr, "%s", server);
            return rc;
        }
        files.groupOwned = true;
    } else {
        files.group = SvrGroup{1, &single};
    }

    // "//server/db" on a server engine asks for database db, not for the path "/db".
    if (spec->kind == NS_SPEC_DBENV && std::strncmp(spec->text, "//", 2) == 0 &&
        svrPrefixClass(entry.prefix) == SVR_CLASS_SERVERENGINE && database[0] == '/' &&
        std::strchr(database + 1, '/') == nullptr)
        std::memmove(database, database + 1, std::strlen(database));

    const char *requested = namedInText || fromList ? server : "";
    // Without a database there is nothing to look for along DBPATH, so these targets get only the
    // candidates of the server or group, with a null database name.
    if ((namedInText && database[0] == '\0') || spec->kind == NS_SPEC_DEFAULT)
        return nsAddGroup(files.reader, &files.group, nullptr, identity, list, requested, status);
    int32_t rc = nsAddGroup(files.reader, &files.group, database, identity, list, requested, status);
    // DBPATH candidates go behind the server's own, and only when those were added without error.
    if (rc == 0 && nodbpath != 1 && !namedInText)
        rc = nsDoDbpath(files.reader, &files.group, database, identity, list, evl, status);
    return rc;
}

}  // namespace

extern "C" int32_t nsInit(void)
{
    return 0;
}

extern "C" int32_t nsTerm(void)
{
    return 0;
}

// Needs a list whose count is 0 and leaves it untouched on failure. The candidate is built in a
// local, and its texts pass to entry 0 by a plain struct copy, so they must not be freed here
// after that.
extern "C" int32_t nsTLGenForm(const char *text, const asfAuth *identity, NSReg *list)
{
    if (text == nullptr || list == nullptr || list->count != 0)
        return -1;
    std::string_view fields[4];
    const int count = splitAddress(text, fields);
    const std::string_view host = fields[0];
    const std::string_view service = fields[1];
    const std::string_view protocol = fields[2];
    const std::string_view options = fields[3];

    NSEntry candidate{};
    char hostText[kHostMax + 1];
    // Host, service and protocol are required, options may be absent. The limits also keep the
    // copies below within hostText and address.
    if (count < 3 || host.size() > kHostMax || service.size() > kServiceMax || protocol.size() > kProtocolMax ||
        options.size() > SVR_OPTIONS_LEN)
        return -1;
    std::memcpy(hostText, host.data(), host.size());
    hostText[host.size()] = '\0';
    if (const int32_t rc = nsGetUsrid(hostText, identity, &candidate); rc != 0)
        return rc;

    SvrInfo parsed{};
    std::memcpy(parsed.protocol, protocol.data(), protocol.size());
    if (!options.empty())
        std::memcpy(parsed.options, options.data(), options.size());
    int32_t rc = options.empty() ? 0 : ParseSqlhOptions(&parsed, &candidate.options);
    if (rc == 0) {
        std::memcpy(candidate.protocol, protocol.data(), protocol.size());
        // 256 + 128 + 6 characters, two bars and the NUL make 393 bytes, so snprintf never cuts
        // the text.
        char address[kHostMax + kServiceMax + kProtocolMax + 3];
        std::snprintf(address, sizeof address, "%.*s|%.*s|%.*s", static_cast<int>(host.size()), host.data(),
                      static_cast<int>(service.size()), service.data(), static_cast<int>(protocol.size()),
                      protocol.data());
        candidate.server = nsStrDup(hostText);
        candidate.address = nsStrDup(address);
        candidate.addrkind = 1;
        if (candidate.server == nullptr || candidate.address == nullptr)
            rc = ASF_E_NOMEM;
    }
    if (rc != 0) {
        nsFreeCandidate(&candidate);
        return rc;
    }
    list->entry[0] = candidate;
    list->count = 1;
    return 0;
}

extern "C" int32_t nsGetRegistry(svcexec *status, int32_t nodbpath, const asfAuth *identity,
                                 const asfDbSpec *spec, NSReg **out, const struct evlist *evl)
{
    if (status == nullptr)
        return -1;
    status->oserr = 0;
    NSReg *list = nullptr;
    // Captures list by reference, so it frees whatever has been allocated by the time it runs. A
    // helper's bare -1 is stored as ASF_E_INTERNAL; the caller gets -1 with the number in asfcode.
    const auto fail = [&](int32_t code) {
        ASF_FreeNSReg(list);
        if (out != nullptr)
            *out = nullptr;
        status->asfcode = code == -1 ? ASF_E_INTERNAL : code;
        return -1;
    };
    if (identity == nullptr || spec == nullptr || out == nullptr || !specAccepted(spec) ||
        !identityAccepted(identity))
        return fail(ASF_E_NULLARG);
    *out = nullptr;

    list = static_cast<NSReg *>(meAlloc(NS_MEMCLASS, sizeof(NSReg)));
    if (list == nullptr)
        return fail(ASF_E_NOMEM);
    list->count = 0;

    asfAuth work = *identity;
    char currentUser[OS_NAMELEN + 1] = "";
    if (work.kind == NS_ID_NONE || (work.kind == NS_ID_USER && isEmpty(work.user))) {
        if (getCurUser(currentUser) != 0)
            return fail(errnum::kBadConnectResponse);
        // A password given without a user name is dropped here. user points at a buffer of this
        // call, so a candidate must hold a copy of it, as nsGetUsrid makes.
        work = asfAuth{NS_ID_CURRENT, currentUser, nullptr, 0, 0};
    }

    char server[NS_SERVER_MAX + 1] = "";
    char database[NS_DATABASE_MAX + 1] = "";
    int32_t rc = 0;
    if (spec->kind == NS_SPEC_DBENV && (rc = parseDbenv(spec->text, server, database)) != 0)
        return fail(rc);
    if (spec->kind == NS_SPEC_ADDRESS)
        rc = nsTLGenForm(spec->text, &work, list);
    else
        rc = addServerCandidates(status, nodbpath, &work, spec, server, database, list, evl);
    if (rc != 0)
        return fail(rc);
    *out = list;
    status->asfcode = 0;
    return 0;
}
