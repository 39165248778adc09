// nsentry.cpp - one candidate server from one zavevozu entry: its database (resolved across remote mounts
// for a local file engine), protocol, options, address and identity.

#include <cstring>
#include <string>

#include "asf/net/zavevozu.h"
#include "asf/ns/nsinternal.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "oslib/files/dbpath.h"

namespace {

constexpr size_t kHostBuffer = 257;

// Fills all of out and zeroes the rest. Text of size bytes or more leaves no terminator, which is
// why callers with unbounded text set the last byte themselves.
void copyField(char *out, size_t size, const char *text)
{
    const size_t n = strnlen(text, size);
    std::memcpy(out, text, n);
    std::memset(out + n, 0, size - n);
}

// The database path with its last component lower-cased, as database directories are named.
std::string lowerLastComponent(const char *dbname)
{
    // "/Data/MyDb" becomes "/Data/mydb": directories keep their case, and a name without a slash
    // is lowered whole.
    std::string path(dbname);
    const size_t slash = path.rfind('/');
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i)
        path[i] = static_cast<char>(gtolower(static_cast<unsigned char>(path[i])));
    return path;
}

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

}  // namespace

// Errors that end the request come back as the return value. A remote host that zavevozu does not
// know returns 0 with *status set, so the candidate is still listed.
extern "C" int32_t nsExpandDbn(asf_fbuf *reader, const SvrInfo *entry, const char *dbname, SvrInfo *candidate,
                               char *database, int32_t *status)
{
    *candidate = *entry;
    *status = 0;
    copyField(database, NS_DATABASE_MAX + 1, dbname);
    database[NS_DATABASE_MAX] = '\0';

    char path[OS_DBPATHLEN];
    char host[kHostBuffer];
    try {
        const int rc = _osrealdbn(lowerLastComponent(dbname).c_str(), path, sizeof path, host, sizeof host);
        if (rc != 0)
            return rc;
    } catch (...) {
        return ASF_E_NOMEM;
    }
    copyField(database, NS_DATABASE_MAX + 1, path);
    database[NS_DATABASE_MAX] = '\0';
    // No host, or one that matches this entry's host or name, means the entry itself serves the
    // database, so the copy made at the top stands.
    if (host[0] == '\0' || std::strcmp(host, entry->host) == 0 || std::strcmp(host, entry->name) == 0)
        return 0;

    SvrInfo remote{};
    // The mount's host is looked up as a server name. It is not empty here, so TESSARANSERVER is
    // not consulted and an unknown name gives ASF_E_NOSERVER. A reader passed in is rewound by
    // this.
    const int found = getSvrInfo(reader, host, &remote);
    if (found == 0) {
        *candidate = remote;
        return 0;
    }
    if (found != ASF_E_NOSERVER)
        return found;
    // Nothing of the original entry may remain, since it describes another machine; only the host
    // name is kept.
    initSvrInfo(candidate);
    copyField(candidate->name, sizeof candidate->name, host);
    candidate->name[SVR_NAME_LEN] = '\0';
    database[0] = '\0';
    *status = errnum::kRemoteDbHost;
    return 0;
}

// The candidate is built in a local record and appended as the last step, so a failure leaves the
// list unchanged.
extern "C" int32_t nsAddCandidate(asf_fbuf *reader, const SvrInfo *entry, const char *dbname,
                                  const asfAuth *identity, NSReg *list, const char *reqserver, int32_t status)
{
    if (entry == nullptr || identity == nullptr || list == nullptr || list->count < 0 || list->count >= NSREG_MAX)
        return -1;

    // A copy, because nsExpandDbn may replace it with the remote server's entry; everything below
    // must read source, not entry.
    SvrInfo source = *entry;
    char database[NS_DATABASE_MAX + 1] = "";
    if (isEmpty(reqserver) && !isEmpty(dbname) && nsIsLocalSE(entry)) {
        int32_t resolved = 0;
        if (const int32_t rc = nsExpandDbn(reader, entry, dbname, &source, database, &resolved); rc != 0)
            return rc;
        if (resolved != 0)
            status = resolved;
    } else if (dbname != nullptr) {
        // The limit makes the strcpy below fit: 260 characters plus the terminator fill the buffer
        // exactly.
        if (std::strlen(dbname) > NS_DATABASE_MAX)
            return errnum::kDbpathTooLong;
        std::strcpy(database, dbname);
    }
    // "/data/" becomes "/data", while "/" alone is kept by the n > 1 test.
    if (const size_t n = std::strlen(database); n > 1 && database[n - 1] == '/')
        database[n - 1] = '\0';

    NSEntry candidate{};
    candidate.status = status;
    copyField(candidate.prefix, sizeof candidate.prefix, source.prefix);
    // A gateway is dialled through its local program over the pipe; the server's real protocol
    // travels inside the address that nsGenAddr builds.
    copyField(candidate.protocol, sizeof candidate.protocol, nsIsGateway(&source) ? "ipcpip" : source.protocol);
    int32_t rc = ParseSqlhOptions(&source, &candidate.options);
    if (rc == 0) {
        candidate.server = nsStrDup(source.name);
        candidate.database = nsStrDup(database);
        if (candidate.server == nullptr || candidate.database == nullptr)
            rc = ASF_E_NOMEM;
    }
    // A candidate with a status is listed only to be reported, so it gets neither address nor
    // identity.
    if (rc == 0 && status == 0) {
        rc = nsGenAddr(&source, &candidate);
        if (rc == 0)
            rc = nsGetUsrid(source.host, identity, &candidate);
    }
    if (rc != 0) {
        // Works at any stage because the record began zero-filled: texts not yet allocated are
        // null.
        nsFreeCandidate(&candidate);
        return rc;
    }
    // The structure copy hands the allocated texts to the list, so the local record must not be
    // freed after this.
    list->entry[list->count++] = candidate;
    return 0;
}

extern "C" int32_t nsAddEntry(asf_fbuf *reader, const SvrInfo *entry, const char *dbname, const asfAuth *identity,
                              NSReg *list, const char *reqserver, svcexec *)
{
    return nsAddCandidate(reader, entry, dbname, identity, list, reqserver, 0);
}

extern "C" int32_t nsAddGroup(asf_fbuf *reader, const SvrGroup *group, const char *dbname, const asfAuth *identity,
                              NSReg *list, const char *reqserver, svcexec *status)
{
    if (group == nullptr)
        return -1;
    const SvrMember *member = group->first;
    // Members appended before a failing one stay in the list, and the caller still has to free
    // them.
    for (int i = 0; i < group->count && member != nullptr; ++i, member = member->next)
        if (const int32_t rc = nsAddEntry(reader, &member->info, dbname, identity, list, reqserver, status); rc != 0)
            return rc;
    return 0;
}
