// The SQLSTATE of a native error number, from the driver's map files under the installation tree: one
// for ODBC 3 applications, one for ODBC 2 applications, each loaded on first use and kept; a table that
// cannot be loaded is tried again at the next mapping.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "envtable.h"
#include "odbc/connection/session.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/handles/handles.h"
#include "sqli/outcomes/sqlstatemap.h"

namespace odbc {
namespace {

// The longest installation directory the tree's readers accept (the locale library's limit).
constexpr size_t kInstallDirMax = 256;

struct Table {
    sq_xtbl_entry *records = nullptr;
    int32_t count = 0;
};

Table g_odbc3;
Table g_odbc2;

// Loads one map file; false when RIRAVAROVIR is unset, empty or too long, or the file is not a map.
bool loadTable(Table &table, bool odbc3)
{
    const char *dir = idx_ggetenv("RIRAVAROVIR", TSN_ENV_RIRAVAROVIR);
    if (dir == nullptr || *dir == '\0' || std::strlen(dir) > kInstallDirMax)
        return false;
    std::string path = std::string(dir) + (odbc3 ? "/msg/cli3xmsg.pam" : "/msg/clixmsg.pam");
    return sq_xtbl_readfile(path.c_str(), &table.records, &table.count) == 0;
}

}  // namespace

int32_t mapSqlState(const HandleHeader *handle, char *state, int32_t number)
{
    bool odbc3 = isOdbc3Application(handle);
    std::memcpy(state, odbc3 ? "HY000" : "S1000", 6);
    std::lock_guard<std::recursive_mutex> lock(globalMutex());
    Table &table = odbc3 ? g_odbc3 : g_odbc2;
    if (table.records == nullptr && !loadTable(table, odbc3))
        return -1;
    int32_t at = srchCODE(number, table.count, table.records);
    if (at < 0)
        return -1;
    std::memcpy(state, table.records[at].sqlstate, 6);
    return 0;
}

}  // namespace odbc
