/*
 * What the consumer programs share: the report of a failed step, the database each one creates (named by
 * its argument) with its table and first rows, and a cursor declared on a statement text.
 */
#ifndef TSN_TESTS_CONSUMER_STEPS_H
#define TSN_TESTS_CONSUMER_STEPS_H

#include <stdio.h>

#include "sqlca.h"
#include "sqlhdr.h"

/* 1, after printing the step and the SQL code, when the last statement failed; else 0. */
static inline int failed(const char *step)
{
    if (sqlca.sqlcode >= 0)
        return 0;
    fprintf(stderr, "%s: SQL code %ld\n", step, (long)sqlca.sqlcode);
    return 1;
}

/* Creates the database of the program's argument ("consumer" without one) on the default server and runs
 * the statements in it, each at once: 0, or 1 after the report of the step that failed. The database stays
 * open. */
static inline int create_database(int argc, char **argv, const char *const *statements, size_t count)
{
    char text[160];
    snprintf(text, sizeof text, "create database %s", argc > 1 ? argv[1] : "consumer");
    sqli_exec_immed(1, text);
    if (failed(text))
        return 1;
    for (size_t i = 0; i < count; ++i) {
        sqli_exec_immed(1, statements[i]);
        if (failed(statements[i]))
            return 1;
    }
    return 0;
}

/* The cursor of this name declared on the text, or NULL when locating or declaring it failed. */
static inline sqcursor *declare_cursor(const char *name, const char *text)
{
    sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
    char *texts[] = {(char *)text, NULL};
    if (cursor == NULL || sqli_curs_decl_stat(0, cursor, name, texts, NULL, NULL, 0, NULL, NULL, 0, 0, 0) < 0)
        return NULL;
    return cursor;
}

#endif
