/*
 * Shared steps of the statement entry points, PREPARE/EXECUTE and DESCRIBE inside the runtime: running a
 * statement record's text or id with its inputs, EXECUTE ... INTO, the ANSI check of string inputs, and
 * the prepare/execute/describe cores. The public calls are in sqlhdr.h.
 */
#ifndef TSN_SQLI_STMT_H
#define TSN_SQLI_STMT_H

#include <stdint.h>

#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inputs of a statement: count items, or count value records when items is NULL. */
typedef struct sqinputs {
    int count;
    struct sqlvar_struct *items;
} sqinputs;

/* With an ANSI database, every character-string input must hold a NUL within its declared length:
 * 0, or -1 with -766 recorded. Items end the scan at the first one whose indicator is -1. */
int _sqcheck_eos(struct sqlvar_struct *items, val_t *values, int count);
/* 0 when text holds a NUL within length bytes, else -1. */
int str_term(const char *text, int length);

/* Sends the record's id (or its text with NDESCRIBE) and its input values: 0, or the error after the
 * replies of what was sent have been read. */
int _sqinitcursor(sqcursor *record, char **texts, int count, sqinputs *pair, val_t *values,
                  struct sqlvar_struct *items, sqlitcb *block, int closeflag);
/* Singleton SELECT core: SQLCODE (100 when no row arrived). */
int __slct(sqcursor *record, char **texts, int count, struct sqlvar_struct *items, int outcount,
           struct sqlvar_struct *outitems, val_t *values, int convert, int closeflag, sqlitcb *block, int named,
           const char *outdesc);
/* EXECUTE ... INTO of a prepared SELECT or EXECUTE PROCEDURE: SQLCODE. */
int _sqexecinto(sqcursor *record, sqinputs *in, const char *indesc, val_t *values, sqinputs *out,
                const char *outdesc, int convert, sqlitcb *block);
/* _sqexecinto for a caller that has just cleared sqlca and the diagnostics area for the statement (with
 * nothing written to them since): they are not cleared a second time. */
int _sqexecinto_cleared(sqcursor *record, sqinputs *in, const char *indesc, val_t *values, sqinputs *out,
                        const char *outdesc, int convert, sqlitcb *block);

/* Deferred PREPARE of text under name: records the text and the statement type on the statement record
 * and marks it deferred, sending nothing; the first OPEN, EXECUTE or DESCRIBE sends it. The record, or
 * NULL with SQLCODE set. */
sqcursor *_sqprep_deferred(const char *name, const char *text, int stmt_type, sqlitcb *block);
/* PREPARE of text into record: SQLCODE. */
int _iqprepare(sqcursor *record, const char *text, sqlitcb *block);
/* EXECUTE of a prepared statement other than SELECT/EXECUTE PROCEDURE with results: SQLCODE. */
int _sqexecute(sqcursor *record, struct sqlda *in, const char *indesc, val_t *values, int immediate,
               sqlitcb *block);
/* Statement type from the first word of a text: 2 select, 6 insert, 56 execute, else -1. */
int get_stmt_type(const char *text);

/* The named system descriptor, or NULL (-469 recorded). */
struct sqlda *_sqdescriptor(const char *name, sqlitcb *block);

/* After a successful database-level statement (types 1, 12, 13, 31, 38): reassociation, the connection's
 * ANSI, warning and database-open flags, and freeing of its records. SQLCODE. */
int _sqdbstmt_done(int stmt_type, sqlitcb *block);
/* Sets the float format of a connection whose database was just opened (message stream and value
 * library). */
void _sqset_float_format(struct connp *conn);

#ifdef __cplusplus
}
#endif

#endif
