// Fuzz target: data sources read from the driver manager's "odbc.ini". The input is the file's text; the
// driver looks up the data source of its first section (and one of a fixed name), loads its keys into a
// connection's settings and reads the [ODBC] settings (wide form, trace), through unixODBC's installer
// library as a connect does. Any text must give a data source or none, never a crash.
//
// The installer library keeps each key it has read, by section, key and default, until it next writes a
// file, however the file changes in between: after each input the file is emptied and a section that is
// not there is removed from it, so that the next input's reads come from its own text and what this
// input's reads kept is freed within it.
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/odbc_connection.h"
#include "fuzz/support/short_quarantine.h"
#include "odbc/connection/connstr.h"
#include "odbc/connection/dsn.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"

namespace {

// The name of the first section, as the driver manager would pass it.
std::wstring firstSection(const std::string &text)
{
    const size_t open = text.find('[');
    const size_t close = open == std::string::npos ? open : text.find(']', open);
    if (close == std::string::npos)
        return L"fz";
    return odbc::codeset::fromBytes(text.substr(open + 1, close - open - 1));
}

// Empties the file and makes the installer library forget what it read from it.
void forgetReads(const std::string &file)
{
    std::ofstream(file, std::ios::trunc | std::ios::binary);
    SQLWritePrivateProfileString("tsn fuzz: no such section", nullptr, nullptr, "odbc.ini");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SQLHDBC dbc = fuzzDriverConnection(SQL_OV_ODBC3);
    static const std::string file = [] {
        std::string name = std::getenv("ODBCINI") != nullptr ? std::getenv("ODBCINI") : "";
        if (!name.empty())
            forgetReads(name); // what making the connection read while there was no file
        return name;
    }();
    if (dbc == nullptr || file.empty())
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
    auto *block = static_cast<odbc::DbcBlock *>(dbc);
    std::vector<std::wstring> names{firstSection(text)};
    if (names.front() != L"fz")
        names.emplace_back(L"fz");
    // Loading looks the data source up first, and records on the handle when there is none.
    for (const std::wstring &dsn : names) {
        int32_t word = 0;
        odbc::ConnInfo info;
        odbc::loadDsn(block, info, dsn, word);
        odbc::clearDiagnostics(block);
    }
    odbc::wideFormSetting();
    odbc::readTraceSetting();
    odbc::setTrace(false, "");
    forgetReads(file);
    return 0;
}
