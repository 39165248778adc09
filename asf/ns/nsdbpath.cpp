// nsdbpath.cpp - the candidates that DBPATH adds when a request does not name its server, and the rule
// that leaves out the ones that cannot hold the database.
//
// Each DBPATH element is a directory ("dir"), or a server with a directory ("//server/dir"). An element
// without a server repeats the request's own servers with the database under that directory; an element
// with a server adds that server (or its group), or, when zavevozu does not know it, a candidate without
// an address that the connection manager reports when it reaches it. A server that an element names is
// never replaced by the connect-time TESSARANSERVER.

#include <unistd.h>

#include <cstring>
#include <string>

#include "asf/net/zavevozu.h"
#include "asf/ns/nsinternal.h"
#include "envtable.h"
#include "errnums.h"
#include "oslib/locale/charclass.h"

namespace {

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

// Adds one DBPATH member unless the omit rule drops it.
int32_t addMember(asf_fbuf *reader, const SvrInfo *member, const char *database, const asfAuth *identity,
                  NSReg *list, int32_t status = 0)
{
    if (nsOmit(member, database))
        return 0;
    return nsAddCandidate(reader, member, database, identity, list, nullptr, status);
}

int32_t addGroupMembers(asf_fbuf *reader, const SvrGroup *group, const char *database, const asfAuth *identity,
                        NSReg *list)
{
    const SvrMember *member = group->first;
    for (int i = 0; i < group->count && member != nullptr; ++i, member = member->next)
        if (const int32_t rc = addMember(reader, &member->info, database, identity, list); rc != 0)
            return rc;
    return 0;
}

// The candidates of an element that names a server.
int32_t addNamedServer(asf_fbuf *reader, const char *server, const char *database, const asfAuth *identity,
                       NSReg *list)
{
    SvrInfo entry{};
    const int found = getSvrInfo(reader, server, &entry);
    if (found == ASF_E_NOSERVER) {
        // All that is known of such a server is its name: the candidate carries nothing else, not even
        // the element's database, so the server is named alone wherever the candidate is listed.
        SvrInfo unknown{};
        std::memcpy(unknown.name, server, strnlen(server, SVR_NAME_LEN));  // kept terminated by the zero fill
        if (nsOmit(&unknown, database))
            return 0;
        return nsAddCandidate(reader, &unknown, "", identity, list, nullptr, errnum::kDbpathServerNotListed);
    }
    if (found != 0)
        return found;
    if (std::strcmp(entry.nettype, "group") != 0)
        return addMember(reader, &entry, database, identity, list);
    SvrGroup group{};
    if (const int rc = GetSvrGroup(reader, server, &entry, &group); rc != 0)
        return rc;
    const int32_t rc = addGroupMembers(reader, &group, database, identity, list);
    ASF_FreeSvrGroup(&group);
    return rc;
}

}  // namespace

extern "C" int32_t nsDbnExist(const char *dbname)
{
    if (isEmpty(dbname))
        return 1;
    try {
        std::string path(dbname);
        if (path.back() == '/') {
            if (path.size() > 1)
                path.pop_back();
        } else {
            const size_t slash = path.rfind('/');
            for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i)
                path[i] = static_cast<char>(gtolower(static_cast<unsigned char>(path[i])));
            path += ".dbs";
        }
        return access(path.c_str(), F_OK) == 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t nsOmit(const SvrInfo *entry, const char *dbname)
{
    if (entry == nullptr || isEmpty(dbname))
        return 0;
    if (nsIsLocalSE(entry))
        return !nsDbnExist(dbname);
    if (svrPrefixClass(entry->prefix) == SVR_CLASS_SERVERENGINE)
        return std::strchr(dbname, '/') != nullptr && std::strncmp(dbname, "//", 2) != 0;
    return 0;
}

extern "C" int32_t nsDoDbpath(asf_fbuf *reader, const SvrGroup *ownGroup, const char *dbname,
                              const asfAuth *identity, NSReg *list, const struct evlist *, svcexec *)
{
    if (list->count >= NSREG_MAX)
        return 0;
    const char *dbpath = idx_ggetenv("DBPATH", TSN_ENV_DBPATH);
    if (dbpath == nullptr)
        dbpath = ".";
    const char *cursor = dbpath;
    for (int n = 0; n < NS_DBPATH_ELEMS && list->count < NSREG_MAX; ++n) {
        char element[NS_DATABASE_MAX + 1];
        int32_t rc = nsGetDbpentry(&cursor, element);
        if (rc == 1)
            break;
        if (rc != 0)
            return rc;
        char server[NS_SERVER_MAX + 1];
        char directory[NS_DATABASE_MAX + 1];
        char database[NS_DATABASE_MAX + 1];
        if ((rc = parseSlashDbenv(element, server, directory)) != 0 ||
            (rc = nsNewDbenv(directory, dbname, database)) != 0)
            return rc;
        // An element that names its server is tried on that server. The connect-time TESSARANSERVER does
        // not replace it: every client sends that variable, so replacing would make failover to another
        // server impossible; the request's own servers, which that variable chose, are already the
        // candidates of the elements that name no server.
        if (server[0] == '\0')
            rc = ownGroup != nullptr ? addGroupMembers(reader, ownGroup, database, identity, list) : 0;
        else
            rc = addNamedServer(reader, server, database, identity, list);
        if (rc != 0)
            return rc;
    }
    return 0;
}
