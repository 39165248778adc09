/*
 * Fixture of the driver's tests: the driver manager's files (odbcinst.ini, odbc.ini) in a scratch
 * folder named by ODBCSYSINI and ODBCINI, and the calls that most tests make on the linked-in driver.
 */
#ifndef TSN_TESTS_ODBC_FIXTURE_H
#define TSN_TESTS_ODBC_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>

namespace odbctest {

// A scratch folder with the driver manager's files; the process's ODBCSYSINI and ODBCINI point at it.
class IniFiles {
public:
    IniFiles();
    ~IniFiles();
    const std::string &dir() const { return dir_; }
    std::string odbcIni() const { return dir_ + "/odbc.ini"; }
    // Replaces odbc.ini and odbcinst.ini.
    void write(const std::string &odbcIni, const std::string &odbcinstIni = "") const;
    std::string read() const;

private:
    std::string dir_;
};

// The first record's SQLSTATE and native error of a handle ("" when it has none).
std::string sqlState(SQLSMALLINT type, SQLHANDLE handle, SQLINTEGER *native = nullptr);

// An integer attribute or field value as the pointer argument that carries it.
inline SQLPOINTER integer(intptr_t v) { return reinterpret_cast<SQLPOINTER>(v); }

// An environment and a connection of the linked-in driver, freed at the end.
struct Connection {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    Connection();
    ~Connection();
};

}  // namespace odbctest

#endif
