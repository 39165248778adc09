/*
 * An application of the XA-style cursor unit, built against an installed tree only: it creates the
 * database named by its argument, prepares a statement on one connection to it and finds the same record
 * by name on a second connection, the statements being the whole process's; a cursor of the second
 * connection then reads the row. Prints "shared 1 row 7"; any failure prints the step and the SQL code and exits 1.
 */
#include <stdio.h>
#include <string.h>

#include "consumer_steps.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

int main(int argc, char **argv)
{
    const char *database = argc > 1 ? argv[1] : "consumer";
    const char *const steps[] = {"create table t ( n integer )", "insert into t values ( 7 )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;
    sqli_db_close();

    sqli_connect_open(0, SQL_CONNECT_NAMED, database, "first", NULL, 0);
    if (failed("connect first"))
        return 1;
    sqcursor *prepared = sqli_prep(0, "reader", "select n from t", NULL, NULL, 0, 0, 0);
    if (failed("prepare") || prepared == NULL)
        return 1;
    sqli_connect_open(0, SQL_CONNECT_NAMED, database, "second", NULL, 0);
    if (failed("connect second"))
        return 1;
    sqcursor *found = sqli_curs_locate(0, "reader", SQLI_LOCATE_STATEMENT);
    if (failed("locate") || found == NULL)
        return 1;

    /* A cursor of the second connection reads the row there. */
    sqcursor *cursor = declare_cursor("rows", "select n from t");
    if (cursor == NULL || failed("declare"))
        return 1;
    int number = 0;
    struct sqlvar_struct out;
    memset(&out, 0, sizeof out);
    out.sqltype = CTYPE_INT;
    out.sqllen = sizeof number;
    out.sqldata = (char *)&number;
    struct sqlda list;
    memset(&list, 0, sizeof list);
    list.sqld = 1;
    list.sqlvar = &out;
    sqfetchspec next = {0, SQLI_FETCH_NEXT, 0};
    sqli_curs_open(0, cursor, NULL, NULL, NULL, 0, 0);
    if (failed("open"))
        return 1;
    sqli_curs_fetch(0, cursor, NULL, &list, NULL, &next);
    if (failed("fetch") || sqlca.sqlcode == SQLNOTFOUND)
        return 1;
    printf("shared %d row %d\n", found == prepared, number);
    sqli_connect_close(SQL_DISCONNECT_ALL, NULL, SQL_DISCONNECT_ORDERLY, 0);
    return 0;
}
