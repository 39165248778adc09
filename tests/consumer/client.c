/*
 * A small application of the runtime, built against an installed tree only: it creates the database
 * named by its argument on the default server, stores a row and reads it back with a singleton SELECT,
 * and prints "row <number> <text>". Any failure prints the step and the SQL code and exits 1.
 */
#include <stdio.h>
#include <string.h>

#include "consumer_steps.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

int main(int argc, char **argv)
{
    const char *const steps[] = {"create table t ( n integer , s char ( 10 ) )", "insert into t values ( 7 , 'seven' )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;

    int number = 0;
    char word[11] = "";
    struct sqlvar_struct out[2];
    memset(out, 0, sizeof out);
    out[0].sqltype = CTYPE_INT;
    out[0].sqllen = sizeof number;
    out[0].sqldata = (char *)&number;
    out[1].sqltype = CTYPE_CHAR;
    out[1].sqllen = sizeof word;
    out[1].sqldata = word;
    char *select[] = {"select n , s from t", NULL};
    sqcursor record;
    memset(&record, 0, sizeof record);
    sqli_slct(1, &record, select, 0, NULL, 2, out, 0, 0, NULL, 0);
    if (failed("select") || sqlca.sqlcode == SQLNOTFOUND)
        return 1;
    sqli_db_close();
    printf("row %d %s\n", number, word);
    return 0;
}
