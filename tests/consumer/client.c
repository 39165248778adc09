/*
 * A small application of the runtime, built against an installed tree only; incl/README.md walks through
 * it. It creates the database named by its argument on the default server, connects to it, stores rows
 * with a statement whose values are parameters, reads them back through a cursor into an int, a text, a
 * decimal and a date, and prints each as "row <number> [<text>] <amount> <date> (day <day number>)"; then it
 * drops a table that does not exist and prints "error <SQL code> <message>". Any other failure prints the
 * step and the SQL code and exits 1.
 */
#include <stdio.h>
#include <string.h>

#include "consumer_steps.h"
#include "datetime.h"
#include "decimal.h"
#include "msgfile.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

/* One value of a statement or a row: the host variable, its host type and its size in bytes. */
static void bind(struct sqlvar_struct *item, int type, void *variable, int size)
{
    memset(item, 0, sizeof *item);
    item->sqltype = (int16_t)type;
    item->sqllen = size;
    item->sqldata = (char *)variable;
}

/* The last statement's error: the message text has a %s where sqlca.sqlerrm belongs. */
static void print_error(void)
{
    char text[256];
    if (rgetlmsg((int)sqlca.sqlcode, text, sizeof text, NULL) < 0) {
        printf("error %ld (no text)\n", (long)sqlca.sqlcode);
        return;
    }
    text[strcspn(text, "\n")] = '\0';
    const char *slot = strstr(text, "%s");
    if (slot == NULL)
        printf("error %ld %s\n", (long)sqlca.sqlcode, text);
    else
        printf("error %ld %.*s%s%s\n", (long)sqlca.sqlcode, (int)(slot - text), text, sqlca.sqlerrm, slot + 2);
}

int main(int argc, char **argv)
{
    const char *database = argc > 1 ? argv[1] : "consumer";
    const char *const steps[] = {"create table t ( n integer , s char ( 10 ) , amount decimal ( 8 , 2 ) , day date )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;
    sqli_db_close();

    sqli_connect_open(0, SQL_CONNECT_NAMED, database, NULL, NULL, 0);
    if (failed("connect"))
        return 1;

    /* The row's values: one set of host variables, bound once, for the statement and for the cursor. */
    int number = 0;
    char word[11] = "";
    dec_t amount;
    int32_t day = 0; /* a DATE is a day number: 0 is 31 December 1899 */
    struct sqlvar_struct items[4];
    bind(&items[0], CTYPE_INT, &number, sizeof number);
    bind(&items[1], CTYPE_CHAR, word, sizeof word);
    bind(&items[2], CTYPE_DECIMAL, &amount, sizeof amount);
    bind(&items[3], CTYPE_DATE, &day, sizeof day);
    struct sqlda row;
    memset(&row, 0, sizeof row);
    row.sqld = 4;
    row.sqlvar = items;

    /* A statement with parameters: the values travel apart from the text. */
    sqcursor *insert = sqli_prep(0, "adder", "insert into t values ( ? , ? , ? , ? )", NULL, NULL, 0, 0, 0);
    if (failed("prepare") || insert == NULL)
        return 1;
    const struct {
        int number;
        const char *word, *amount, *date;
    } rows[] = {{7, "seven", "12.5", "07/04/2026"}, {8, "eight", "-0.25", "12/31/1999"}};
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        number = rows[i].number;
        snprintf(word, sizeof word, "%s", rows[i].word);
        if (deccvasc(rows[i].amount, (int)strlen(rows[i].amount), &amount) != 0
            || rdefmtdate(&day, "mm/dd/yyyy", rows[i].date) != 0) {
            fprintf(stderr, "converting row %zu failed\n", i);
            return 1;
        }
        sqli_exec(0, insert, &row, NULL, NULL, NULL, NULL, 0);
        if (failed("insert"))
            return 1;
    }

    /* A cursor: declared, opened, fetched until SQLNOTFOUND, closed. */
    sqcursor *cursor = declare_cursor("reader", "select n , s , amount , day from t order by n");
    if (cursor == NULL || failed("declare"))
        return 1;
    sqli_curs_open(0, cursor, NULL, NULL, NULL, 0, 0);
    if (failed("open"))
        return 1;
    sqfetchspec next = {0, SQLI_FETCH_NEXT, 0};
    for (;;) {
        sqli_curs_fetch(0, cursor, NULL, &row, NULL, &next);
        if (failed("fetch"))
            return 1;
        if (sqlca.sqlcode == SQLNOTFOUND)
            break;
        /* dectoasc fills its buffer with blanks and ends it with nothing: the program ends the text. */
        char amount_text[20];
        dectoasc(&amount, amount_text, sizeof amount_text - 1, 2);
        amount_text[sizeof amount_text - 1] = '\0';
        amount_text[strcspn(amount_text, " ")] = '\0';
        char date_text[1024];
        if (rfmtdate(day, "yyyy-mm-dd", date_text) != 0)
            return 1;
        /* A CTYPE_CHAR text comes blank-padded to the buffer's size less its terminator. */
        printf("row %d [%s] %s %s (day %ld)\n", number, word, amount_text, date_text, (long)day);
    }
    sqli_curs_close(0, cursor);

    /* A failing statement: a negative sqlca.sqlcode, and its message. */
    sqli_exec_immed(0, "drop table missing");
    if (sqlca.sqlcode >= 0)
        return 1;
    print_error();

    sqli_connect_close(SQL_DISCONNECT_ALL, NULL, SQL_DISCONNECT_ORDERLY, 0);
    return 0;
}
