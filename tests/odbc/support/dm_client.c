/*
 * A small ODBC application for the tests: it connects through unixODBC's driver manager (libodbc) to a
 * data source, runs each statement argument with SQLExecDirect and prints what came back, so that a test
 * sees the driver exactly as an application does.
 *
 *   dm_client DSN [-n] STATEMENT...
 *
 * -n sets SQL_ATTR_NOSCAN on for the statements that follow. For a statement with a result, each row is
 * printed as its columns' values read with SQLGetData as SQL_C_CHAR, separated by '|' (NULL for a NULL);
 * otherwise "ok". A failure prints "error", the SQLSTATE and the native error of the first diagnostic
 * record. The exit status is 0 once connected, 1 when the connection fails.
 */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

static void print_error(SQLSMALLINT kind, SQLHANDLE handle)
{
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLCHAR text[512] = "";
    SQLSMALLINT length = 0;
    SQLGetDiagRec(kind, handle, 1, state, &native, text, sizeof text, &length);
    printf("error %s %d\n", (const char *)state, (int)native);
}

static void print_rows(SQLHSTMT stmt, SQLSMALLINT columns)
{
    char value[4096];
    SQLLEN indicator = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        for (SQLSMALLINT i = 1; i <= columns; ++i) {
            rc = SQLGetData(stmt, (SQLUSMALLINT)i, SQL_C_CHAR, value, sizeof value, &indicator);
            if (i > 1)
                printf("|");
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
                printf("\n");
                print_error(SQL_HANDLE_STMT, stmt);
                return;
            }
            printf("%s", indicator == SQL_NULL_DATA ? "NULL" : value);
        }
        printf("\n");
    }
    if (rc != SQL_NO_DATA)
        print_error(SQL_HANDLE_STMT, stmt);
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR *)argv[1], SQL_NTS, NULL, 0, NULL, 0);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        print_error(SQL_HANDLE_DBC, dbc);
        return 1;
    }
    int noscan = 0;
    for (int a = 2; a < argc; ++a) {
        if (strcmp(argv[a], "-n") == 0) {
            noscan = 1;
            continue;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (noscan)
            SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, (SQLPOINTER)SQL_NOSCAN_ON, 0);
        rc = SQLExecDirect(stmt, (SQLCHAR *)argv[a], SQL_NTS);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            print_error(SQL_HANDLE_STMT, stmt);
        } else {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            if (columns > 0)
                print_rows(stmt, columns);
            else
                printf("ok\n");
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
