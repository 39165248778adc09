/*
 * An application of the non-C host-language variant, built against an installed tree only. It is the
 * runtime of its host language as well, giving the variant the routines it calls for host types from 200
 * up (rhlvarval, rvalhlvar, cob_to_sql). The language has a blank-padded text field (type 200, SQL CHAR)
 * and a number kept as its digits (type 202, SQL INTEGER). The program creates the database named by its
 * argument, stores a row from a number field "0042" and a text field, and reads it back into a number
 * field of six digits and a text field of four characters. Prints "number <digits> text [<field>] calls
 * <in> <out>": only the variant's units hand such variables to the language's routines. Any failure
 * prints the step and the SQL code and exits 1.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "consumer_steps.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "value.h"

enum { TEXT_FIELD = 200, DIGITS_FIELD = 202, CONVERSION_ERROR = -1260 };

/* What the variant calls in the language's runtime. */
int rhlvarval(char *host, int type, val_t *val, int len, int16_t *ind);
int rvalhlvar(val_t *val, char *host, int type, int len, int16_t *ind);
int cob_to_sql(int type);

static int into_values;
static int out_of_values;

int rhlvarval(char *host, int type, val_t *val, int len, int16_t *ind)
{
    ++into_values;
    if ((type & 0xFF) == TEXT_FIELD)
        return rcvarval(host, CTYPE_FIXCHAR, val, len, ind);
    if ((type & 0xFF) != DIGITS_FIELD || len <= 0 || len > 9)
        return CONVERSION_ERROR;
    char digits[10];
    memcpy(digits, host, (size_t)len);
    digits[len] = '\0';
    int number = atoi(digits);
    return rcvarval((char *)&number, CTYPE_INT, val, sizeof number, ind);
}

int rvalhlvar(val_t *val, char *host, int type, int len, int16_t *ind)
{
    ++out_of_values;
    if ((type & 0xFF) == TEXT_FIELD)
        return rvalcvar(val, host, CTYPE_FIXCHAR, len, ind);
    if ((type & 0xFF) != DIGITS_FIELD || len <= 0 || len > 9)
        return CONVERSION_ERROR;
    int number = 0;
    int result = rvalcvar(val, (char *)&number, CTYPE_INT, sizeof number, ind);
    if (result != 0)
        return result;
    char digits[11];
    if (number < 0 || snprintf(digits, sizeof digits, "%0*d", len, number) != len)
        return CONVERSION_ERROR;
    memcpy(host, digits, (size_t)len);
    return 0;
}

int cob_to_sql(int type)
{
    switch (type & 0xFF) {
    case TEXT_FIELD:
        return SQLT_CHAR;
    case DIGITS_FIELD:
        return SQLT_INTEGER;
    default:
        return -1;
    }
}

static struct sqlvar_struct field(int type, char *data, int length)
{
    struct sqlvar_struct item;
    memset(&item, 0, sizeof item);
    item.sqltype = (int16_t)type;
    item.sqllen = length;
    item.sqldata = data;
    return item;
}

int main(int argc, char **argv)
{
    const char *const steps[] = {"create table t ( n integer , c char ( 6 ) )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;

    char numberIn[4] = {'0', '0', '4', '2'};
    char textIn[6] = {'a', 'b', ' ', ' ', ' ', ' '};
    struct sqlvar_struct in[2] = {field(DIGITS_FIELD, numberIn, sizeof numberIn),
                                  field(TEXT_FIELD, textIn, sizeof textIn)};
    char *insert[] = {"insert into t values ( ? , ? )", NULL};
    sqstmt record;
    memset(&record, 0, sizeof record);
    sqli_stmt(1, &record, insert, 2, in, NULL, NULL, NULL, NULL, -1, 0, 0);
    if (failed("insert"))
        return 1;

    char numberOut[6] = {'?', '?', '?', '?', '?', '?'};
    char textOut[4] = {'?', '?', '?', '?'};
    struct sqlvar_struct out[2] = {field(DIGITS_FIELD, numberOut, sizeof numberOut),
                                   field(TEXT_FIELD, textOut, sizeof textOut)};
    char *select[] = {"select n , c from t", NULL};
    sqcursor reader;
    memset(&reader, 0, sizeof reader);
    sqli_slct(1, &reader, select, 0, NULL, 2, out, 0, 0, NULL, 0);
    if (failed("select") || sqlca.sqlcode == SQLNOTFOUND)
        return 1;
    printf("number %.6s text [%.4s] calls %d %d\n", numberOut, textOut, into_values, out_of_values);
    sqli_db_close();
    return 0;
}
