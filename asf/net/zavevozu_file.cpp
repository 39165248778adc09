// zavevozu_file.cpp - reading the connectivity file: its location, its entries, and the entry of one
// server.
//
// A line holds the server name, the network type, the host and the service, separated by white space;
// the rest of the line after the service is the options field. Comment lines begin with '#'.

#include <cstring>
#include <string>

#include "asf/net/zavevozu.h"
#include "envtable.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"

namespace {

// Relative on purpose: zavevozuPath puts the installation directory and exactly one slash in front
// of it.
constexpr const char *kFileName = "etc/zavevozu";

// The table is indexed one past the byte value, so byte 0 uses slot 1. The unsigned parameter
// keeps bytes above 127 from giving a negative index.
bool isWhite(unsigned char b)
{
    return (_qzctype[static_cast<int>(b) + 1] & QZ_SPACE) != 0;
}

// A non-empty TESSARANZAVEVOZU is the whole file path and nothing is appended. Otherwise both
// "/opt/x" and "/opt/x/" in RIRAVAROVIR give "/opt/x/etc/zavevozu".
std::string zavevozuPath()
{
    const char *explicitPath = idx_ggetenv("TESSARANZAVEVOZU", TSN_ENV_TESSARANZAVEVOZU);
    if (explicitPath != nullptr && explicitPath[0] != '\0')
        return explicitPath;
    const char *dir = idx_ggetenv("RIRAVAROVIR", TSN_ENV_RIRAVAROVIR);
    std::string path = dir != nullptr && dir[0] != '\0' ? dir : Tes_DVals[TSN_ENV_RIRAVAROVIR].defval;
    if (path.back() != '/')
        path += '/';
    return path + kFileName;
}

// Splits the network type into the server-kind prefix and the six-letter protocol.
void splitNettype(SvrInfo *entry)
{
    // A type no longer than a protocol, such as "group", leaves prefix and protocol as they were,
    // which is empty after initSvrInfo. Longer types are split from the end: "abcipcpip" gives
    // prefix "abc" and protocol "ipcpip".
    const size_t length = std::strlen(entry->nettype);
    if (length <= SVR_PROTOCOL_LEN)
        return;
    constexpr size_t kMostUsed = SVR_PREFIX_LEN + SVR_PROTOCOL_LEN;
    // Of an overlong type only the tail is used, so the prefix can never exceed SVR_PREFIX_LEN.
    const size_t start = length > kMostUsed ? length - kMostUsed : 0;
    const size_t used = length - start;
    const size_t prefixLength = used - SVR_PROTOCOL_LEN;
    std::memcpy(entry->prefix, entry->nettype + start, prefixLength);
    entry->prefix[prefixLength] = '\0';
    std::memcpy(entry->protocol, entry->nettype + start + prefixLength, SVR_PROTOCOL_LEN);
    entry->protocol[SVR_PROTOCOL_LEN] = '\0';
}

}  // namespace

extern "C" int zavevozuServerName(const char *given, const char **name, int *fromEnvironment)
{
    *fromEnvironment = 0;
    if (given != nullptr && given[0] != '\0') {
        *name = given;
        return 0;
    }
    // Cleared first, because the test below would otherwise take a TSN_ENV_ETOOLONG left by an
    // earlier call for a failure of this lookup.
    gerrno = 0;
    const char *env = idx_ggetenv("TESSARANSERVER", TSN_ENV_TESSARANSERVER);
    // The environment table refuses a value longer than its row allows (128 characters).
    if (env == nullptr && gerrno == TSN_ENV_ETOOLONG)
        return ASF_E_SERVERLEN;
    if (env == nullptr || env[0] == '\0')
        return ASF_E_NOSERVERNAME;
    if (std::strlen(env) > SVR_NAME_LEN)
        return ASF_E_SERVERLEN;
    *name = env;
    *fromEnvironment = 1;
    return 0;
}

extern "C" asf_fbuf *openZavevozu(int pool)
{
    // Building the path can throw, and no exception may leave a function with C linkage, so it
    // becomes a null reader.
    try {
        return asf_opfbuf(zavevozuPath().c_str(), "r", pool);
    } catch (...) {
        return nullptr;
    }
}

extern "C" int closeZavevozu(asf_fbuf *reader)
{
    return asf_clfbuf(reader);
}

extern "C" int readZavevozu(asf_fbuf *reader, SvrInfo *entry)
{
    if (reader == nullptr || entry == nullptr || (reader->fd < 0 && reader->buffer == nullptr))
        return -1;
    initSvrInfo(entry);
    char line[ASF_LINE_MAX + 1];
    do {
        // Only a '#' in the first column marks a comment; an empty line is not skipped and counts
        // as an entry.
        if (asf_fgetline(reader, line, ASF_LINE_MAX) < 0)
            return -1;
    } while (line[0] == '#');

    const char *cursor = line;
    // The four calls share one cursor, so their order is the column order of the file.
    asf_stoken(&cursor, entry->name, SVR_NAME_LEN);
    asf_stoken(&cursor, entry->nettype, SVR_NETTYPE_LEN);
    asf_stoken(&cursor, entry->host, SVR_HOST_LEN);
    asf_stoken(&cursor, entry->service, SVR_SERVICE_LEN);
    while (*cursor != '\0' && isWhite(static_cast<unsigned char>(*cursor)))
        ++cursor;
    // strncpy adds no terminator when the text fills the field, hence the explicit one after it.
    // Longer options are cut.
    std::strncpy(entry->options, cursor, SVR_OPTIONS_LEN);
    entry->options[SVR_OPTIONS_LEN] = '\0';
    splitNettype(entry);
    return 0;
}

extern "C" int getSvrInfo(asf_fbuf *reader, const char *server, SvrInfo *entry)
{
    if (entry == nullptr)
        return -1;
    initSvrInfo(entry);
    const char *name = nullptr;
    int fromEnvironment = 0;
    if (const int err = zavevozuServerName(server, &name, &fromEnvironment); err != 0)
        return err;

    asf_fbuf *file = reader;
    if (file != nullptr) {
        // A caller's reader may stand anywhere after earlier reads, so the search restarts at the
        // top. The caller's own position in the file is lost.
        if (asf_rwfbuf(file) != 0)
            return ASF_E_NOHOSTSFILE;
    } else if ((file = openZavevozu(0)) == nullptr) {
        return ASF_E_NOHOSTSFILE;
    }
    // The result that stands if the loop finds nothing; it tells a bad TESSARANSERVER from a bad
    // name passed in.
    int result = fromEnvironment ? ASF_E_ENVSERVER : ASF_E_NOSERVER;
    while (readZavevozu(file, entry) == 0) {
        // The first line with the name decides, even when it fails chkSvrInfo; a later duplicate
        // is never reached.
        if (std::strcmp(name, entry->name) == 0) {
            result = chkSvrInfo(entry) == 0 ? 0 : ASF_E_BADENTRY;
            break;
        }
    }
    // Only a reader opened here is closed; the caller's stays open.
    if (file != reader)
        closeZavevozu(file);
    return result;
}

extern "C" asf_fbuf *ASF_OpenHosts(int pool)
{
    return openZavevozu(pool);
}

extern "C" int ASF_CloseHosts(asf_fbuf *reader)
{
    return closeZavevozu(reader);
}

extern "C" int ASF_ReadHosts(asf_fbuf *reader, SvrInfo *entry)
{
    return readZavevozu(reader, entry);
}

extern "C" int ASF_GetSvrInfo(asf_fbuf *reader, const char *server, SvrInfo *entry)
{
    return getSvrInfo(reader, server, entry);
}
