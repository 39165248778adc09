// A driver connection for the fuzz targets that feed the ODBC driver's readers: an environment (of the
// ODBC version given, else the driver's default) and an unconnected connection, with unixODBC's settings
// pointed at an empty folder of the target's own, so that no installed data source is read.
#ifndef TSN_TESTS_FUZZ_ODBC_CONNECTION_H
#define TSN_TESTS_FUZZ_ODBC_CONNECTION_H

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

inline SQLHDBC fuzzDriverConnection(intptr_t odbcVersion = 0)
{
    char pattern[] = "/tmp/tsn_fuzz_odbc_XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        setenv("ODBCSYSINI", pattern, 1);
        setenv("ODBCINI", (std::string(pattern) + "/odbc.ini").c_str(), 1);
    }
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (odbcVersion != 0)
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbcVersion), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    return dbc;
}

#endif
