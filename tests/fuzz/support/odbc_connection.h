// A driver connection for the fuzz targets that feed the ODBC driver's readers: an environment (of the
// ODBC version given, else the driver's default) and an unconnected connection, with unixODBC's settings
// pointed at the target's scratch folder (in memory where the system has it, removed when the process
// ends), so that no installed data source is read and writing the settings costs no disk work.
#ifndef TSN_TESTS_FUZZ_ODBC_CONNECTION_H
#define TSN_TESTS_FUZZ_ODBC_CONNECTION_H

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "fuzz/support/scratch_folder.h"

inline SQLHDBC fuzzDriverConnection(intptr_t odbcVersion = 0)
{
    const std::string &folder = scratchFolder();
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (odbcVersion != 0)
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbcVersion), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    return dbc;
}

#endif
