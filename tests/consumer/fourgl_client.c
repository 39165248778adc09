/*
 * An application of the fourth-generation-language variant, built against an installed tree only. It is
 * its language's runtime as well: its program variables are value records, and it gives the variant the
 * routines the variant calls (rowtodata, hostvar_input_flag). It creates the database named by its
 * argument, stores three rows through an insert cursor whose values come as value records, and reads them
 * back into value records, the text into a field of four characters. Prints each row as
 * "row <number> [<field>] <indicator> <sqlwarn1>" and then "rowtodata <calls>"; only the variant's units
 * hand the rows to rowtodata and take the values as value records. Any failure prints the step and the SQL
 * code and exits 1.
 */
#include <stdio.h>
#include <string.h>

#include "consumer_steps.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "value.h"

/* The language's variables are of type 200 plus the SQL type they hold. */
enum { FOURGL = 200 };

/* What the variant calls in the language's runtime. */
int hostvar_input_flag = 1;
int rowtodata(char *data, int sqltype, int len, val_t *val, int16_t *ind);

static int conversions;

/* A fetched column into a program variable: a text into the program's own blank-padded field, cut to it
 * with the length before the cut in the indicator; any other value as the value library decodes it. */
int rowtodata(char *data, int sqltype, int len, val_t *val, int16_t *ind)
{
    ++conversions;
    *ind = 0;
    val_t column;
    memset(&column, 0, sizeof column);
    if (rdataval(data, sqltype, len, &column) != 0)
        return -1;
    if ((sqltype & SQLT_TYPEMASK) != SQLT_CHAR) {
        *val = column;
        return 0;
    }
    int32_t length = column.v_len;
    while (length > 0 && column.v_data[length - 1] == ' ')
        --length;
    const int32_t copied = length < val->v_len ? length : val->v_len;
    memcpy(val->v_data, column.v_data, (size_t)copied);
    memset(val->v_data + copied, ' ', (size_t)(val->v_len - copied));
    if (copied < length)
        *ind = (int16_t)length;
    return 0;
}

/* A program variable of the language for a value of SQL type sqltype, described for the runtime. */
static struct sqlvar_struct variable(int sqltype, val_t *value, int16_t *indicator)
{
    struct sqlvar_struct item;
    memset(&item, 0, sizeof item);
    item.sqltype = (int16_t)(FOURGL + sqltype);
    item.sqllen = sizeof(val_t);
    item.sqldata = (char *)value;
    item.sqlind = indicator;
    return item;
}

static int store(void)
{
    sqcursor *cursor = declare_cursor("adder", "insert into t values ( ? , ? )");
    if (cursor == NULL || failed("declare the insert cursor"))
        return 1;
    sqli_curs_open(0, cursor, NULL, NULL, NULL, 0, 0);
    if (failed("open the insert cursor"))
        return 1;
    static char texts[][8] = {"x", "yy", "abcdefg"};
    hostvar_input_flag = 0; /* the rows come as value records */
    for (int row = 0; row < 3; ++row) {
        val_t values[2];
        memset(values, 0, sizeof values);
        values[0].v_type = SQLT_INTEGER;
        values[0].v_int = 101 + row;
        values[1].v_type = SQLT_CHAR;
        values[1].v_data = texts[row];
        values[1].v_len = (int32_t)strlen(texts[row]);
        struct sqlvar_struct items[2] = {variable(SQLT_INTEGER, NULL, NULL), variable(SQLT_CHAR, NULL, NULL)};
        _iqinsput(cursor, 2, items, values);
        if (failed("put a row"))
            return 1;
    }
    hostvar_input_flag = 1;
    sqli_curs_close(0, cursor);
    return failed("close the insert cursor");
}

static int readBack(void)
{
    sqcursor *cursor = declare_cursor("reader", "select n , c from t order by n");
    if (cursor == NULL || failed("declare the cursor"))
        return 1;
    sqli_curs_open(0, cursor, NULL, NULL, NULL, 0, 0);
    if (failed("open the cursor"))
        return 1;
    for (;;) {
        val_t number;
        memset(&number, 0, sizeof number);
        number.v_type = SQLT_INTEGER;
        char field[4];
        val_t text;
        memset(&text, 0, sizeof text);
        text.v_type = SQLT_CHAR;
        text.v_data = field;
        text.v_len = sizeof field;
        int16_t indicator = -9;
        struct sqlvar_struct out[2] = {variable(SQLT_INTEGER, &number, NULL),
                                       variable(SQLT_CHAR, &text, &indicator)};
        struct sqlda list;
        memset(&list, 0, sizeof list);
        list.sqld = 2;
        list.sqlvar = out;
        sqfetchspec next = {0, SQLI_FETCH_NEXT, 0};
        sqli_curs_fetch(0, cursor, NULL, &list, NULL, &next);
        if (failed("fetch"))
            return 1;
        if (sqlca.sqlcode == SQLNOTFOUND)
            break;
        printf("row %d [%.4s] %d %c\n", (int)number.v_int, field, indicator,
               sqlca.sqlwarn.sqlwarn1 == 'W' ? 'W' : '-');
    }
    sqli_curs_close(0, cursor);
    return failed("close the cursor");
}

int main(int argc, char **argv)
{
    const char *const steps[] = {"create table t ( n integer , c char ( 10 ) )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;
    if (store() != 0 || readBack() != 0)
        return 1;
    printf("rowtodata %d\n", conversions);
    sqli_db_close();
    return 0;
}
