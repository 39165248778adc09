/*
 * Points the driver manager at ini files in a new temporary folder, and gives tests an environment
 * with an unconnected connection handle. IniFiles must be constructed before the driver manager
 * looks for its files, because it works through process-wide environment variables; its destructor
 * deletes the folder but leaves the variables set.
 */
#include "odbc_fixture.h"

#include <odbcinst.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace odbctest {

IniFiles::IniFiles()
{
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tsn_odbc_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
        dir_ = pattern;
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    setenv("ODBCINI", odbcIni().c_str(), 1);
    write("");
}

IniFiles::~IniFiles()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void IniFiles::write(const std::string &odbcIni, const std::string &odbcinstIni) const
{
    std::ofstream(this->odbcIni()) << odbcIni;
    std::ofstream(dir_ + "/odbcinst.ini") << odbcinstIni;
    // The installer library keeps what it read until it writes: removing a section that is not there
    // makes it read the files afresh.
    SQLWritePrivateProfileString("tsn_no_such_section", nullptr, nullptr, "odbc.ini");
}

std::string IniFiles::read() const
{
    std::ifstream in(odbcIni());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string sqlState(SQLSMALLINT type, SQLHANDLE handle, SQLINTEGER *native)
{
    // Five characters and the terminating zero.
    SQLCHAR state[6] = {};
    SQLINTEGER code = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    if (SQLGetDiagRec(type, handle, 1, state, &code, text, sizeof text, &length) != SQL_SUCCESS)
        return "";
    if (native != nullptr)
        *native = code;
    return reinterpret_cast<char *>(state);
}

Connection::Connection()
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC requires the version to be set before a connection handle is allocated.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
}

Connection::~Connection()
{
    // A connection must be closed before its handle is freed, and freed before its environment.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace odbctest
