/*
 * A threaded application of the thread-safe runtime, built against an installed tree only: the main
 * thread creates the database named by its argument with a row in it; two threads then connect to it,
 * each on a connection of its own, one reading the row back, the other running a statement with a syntax
 * error. Each thread's sqlca holds its own outcome only. Prints "row <number> <text>"; any failure prints
 * the step and the SQL code and exits 1.
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "consumer_steps.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

struct job {
    const char *database;
    char name[8];
    int reads;
    long code;
    int number;
    char word[11];
};

static void *run(void *argument)
{
    struct job *job = argument;
    sqli_connect_open(0, SQL_CONNECT_NAMED, job->database, job->name, NULL, 0);
    job->code = sqlca.sqlcode;
    if (job->code < 0)
        return NULL;
    if (job->reads) {
        struct sqlvar_struct out[2];
        memset(out, 0, sizeof out);
        out[0].sqltype = CTYPE_INT;
        out[0].sqllen = sizeof job->number;
        out[0].sqldata = (char *)&job->number;
        out[1].sqltype = CTYPE_CHAR;
        out[1].sqllen = sizeof job->word;
        out[1].sqldata = job->word;
        char *select[] = {"select n , s from t", NULL};
        sqcursor record;
        memset(&record, 0, sizeof record);
        sqli_slct(1, &record, select, 0, NULL, 2, out, 0, 0, NULL, 0);
        job->code = sqlca.sqlcode;
    } else {
        sqli_exec_immed(1, "selec nothing");
        /* The error is this thread's: a negative code is what it must see. */
        job->code = sqlca.sqlcode < 0 && SQLCODE == sqlca.sqlcode && strcmp(SQLSTATE, "00000") != 0 ? 0 : -1;
    }
    sqli_connect_close(SQL_DISCONNECT_CURRENT, NULL, SQL_DISCONNECT_ORDERLY, 0);
    return NULL;
}

int main(int argc, char **argv)
{
    const char *database = argc > 1 ? argv[1] : "consumer";
    const char *const steps[] = {"create table t ( n integer , s char ( 10 ) )", "insert into t values ( 7 , 'seven' )"};
    if (create_database(argc, argv, steps, sizeof steps / sizeof steps[0]) != 0)
        return 1;
    sqli_db_close();

    struct job jobs[2] = {{database, "reader", 1, 0, 0, ""}, {database, "wrong", 0, 0, 0, ""}};
    pthread_t threads[2];
    for (int i = 0; i < 2; ++i)
        pthread_create(&threads[i], NULL, run, &jobs[i]);
    for (int i = 0; i < 2; ++i)
        pthread_join(threads[i], NULL);
    for (int i = 0; i < 2; ++i) {
        if (jobs[i].code != 0) {
            fprintf(stderr, "thread %s: SQL code %ld\n", jobs[i].name, jobs[i].code);
            return 1;
        }
    }
    printf("row %d %s\n", jobs[0].number, jobs[0].word);
    return 0;
}
