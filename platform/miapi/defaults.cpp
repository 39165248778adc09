// Defaults of the client API: the default server, the default connection and database information, and
// the servers of the connectivity file.
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "asf.h"
#include "envtable.h"
#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"

namespace {

// The database a program opens when it names none: the demonstration database of the tree.
constexpr char kDefaultDatabase[] = "dodaza_vuzo";
// The locale of a database made where the connection sets none.
constexpr char kDefaultLocale[] = "en_US.819";

// The server mi_sysname chose; until then the environment's TESSARANSERVER.
std::optional<std::string> &chosenServer()
{
    // An optional without a value means that no choice was made, which keeps defaultServer reading
    // the environment.
    static std::optional<std::string> server;
    return server;
}

struct HostsCloser {
    void operator()(asf_fbuf *reader) const { ASF_CloseHosts(reader); }
};
using HostsReader = std::unique_ptr<asf_fbuf, HostsCloser>;

// The connectivity file, or nullptr with the error raised.
HostsReader openHosts()
{
    // The reader closes the file on every return path of the callers; unique_ptr does not call the
    // closer for a null reader.
    HostsReader reader(ASF_OpenHosts(0));
    if (reader == nullptr)
        miapi::raiseError(nullptr, errnum::kZavevozuUnreadable, nullptr);
    return reader;
}

// Unset and empty variables are treated alike, so callers have one case to test.
const char *environmentValue(const char *name)
{
    const char *value = ggetenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

} // namespace

namespace miapi {

const std::string &defaultServer()
{
    // Static because a reference is returned. It is filled again on each call until a server is
    // chosen, so a change in the environment is noticed, and a caller that needs the old value
    // must copy it.
    static std::string fromEnvironment;
    if (chosenServer())
        return *chosenServer();
    const char *value = environmentValue("TESSARANSERVER");
    fromEnvironment = value != nullptr ? value : "";
    return fromEnvironment;
}

} // namespace miapi

extern "C" {

char *mi_sysname(const char *name)
{
    if (miapi::failureInjected("mi_sysname", nullptr))
        return nullptr;
    // Without a name the call only asks for the present default and does not open the connectivity
    // file.
    if (name != nullptr) {
        // An empty or overlong name is refused before the file is opened.
        if (name[0] == '\0' || std::strlen(name) > SVR_NAME_LEN) {
            miapi::raiseError(nullptr, errnum::kServerNotListed, nullptr);
            return nullptr;
        }
        HostsReader reader = openHosts();
        if (reader == nullptr)
            return nullptr;
        SvrInfo entry{};
        if (int code = ASF_GetSvrInfo(reader.get(), name, &entry); code != 0) {
            miapi::raiseError(nullptr, code, name);
            return nullptr;
        }
        // Set only after the lookup succeeded, so a failed call leaves the earlier choice in
        // force.
        chosenServer() = name;
    }
    const std::string &server = miapi::defaultServer();
    // Points into the library's own string: the program must not free it, and a later choice of
    // server may change or invalidate it. An empty default is reported as nullptr.
    return server.empty() ? nullptr : const_cast<char *>(server.c_str());
}

short mi_get_default_connection_info(mi_connection_info *info)
{
    // The structure handed out points into these two strings, so the next successful call
    // overwrites what an earlier one returned.
    static std::string server;
    static std::string locale;
    // These refusals return -1 before the strings are touched, so information given earlier stays
    // valid.
    if (miapi::failureInjected("mi_get_default_connection_info", nullptr) || info == nullptr ||
        miapi::defaultServer().empty())
        return -1;
    server = miapi::defaultServer();
    const char *dbLocale = environmentValue("DB_LOCALE");
    const char *clientLocale = environmentValue("CLIENT_LOCALE");
    // DB_LOCALE comes first, then CLIENT_LOCALE, then the built-in locale.
    locale = dbLocale != nullptr ? dbLocale : clientLocale != nullptr ? clientLocale : kDefaultLocale;
    *info = mi_connection_info{server.data(), 0, locale.data(), 0};
    return 0;
}

short mi_get_default_database_info(mi_database_info *info)
{
    static std::string database;
    // Needs a known default server although the server is not part of the answer.
    if (miapi::failureInjected("mi_get_default_database_info", nullptr) || info == nullptr ||
        miapi::defaultServer().empty())
        return -1;
    // Kept in a static string because the structure takes a pointer that must outlive the call.
    database = kDefaultDatabase;
    *info = mi_database_info{database.data(), nullptr, nullptr};
    return 0;
}

// *state is the number of names already given and starts at 0. Returns 1 with a name, 0 at the end
// of the list and -1 on an error.
int mi_get_next_sysname(int *state, char *buffer, int size)
{
    if (miapi::failureInjected("mi_get_next_sysname", nullptr))
        return -1;
    if (state == nullptr || *state < 0 || buffer == nullptr || size < 1) {
        miapi::raiseError(nullptr, errnum::kClientApiBadArgument, "mi_get_next_sysname");
        return -1;
    }
    HostsReader reader = openHosts();
    if (reader == nullptr)
        return -1;
    SvrInfo entry{};
    // The file is opened anew on each call and read from its start. With *state = 2, three entries
    // are read and the third is the answer.
    for (int skipped = 0; skipped <= *state; ++skipped) {
        if (ASF_ReadHosts(reader.get(), &entry) != 0)
            return 0;
    }
    // One byte is kept for the terminating null: size 8 takes at most 7 characters, and size 1
    // gives an empty string. A longer name is cut without an error.
    const size_t n = strnlen(entry.name, static_cast<size_t>(size - 1));
    std::memcpy(buffer, entry.name, n);
    buffer[n] = '\0';
    // Moved on only after a name was delivered, so a call that failed or reached the end can be
    // repeated with the same state.
    ++*state;
    return 1;
}

} // extern "C"
