/*
 * Request builders: each writes one SQLI request item (a 16-bit code and its fields) into the current
 * connection's message stream. The request is closed with SQLI_EOT when the reply loop flips the stream.
 * Builders never read replies; failures are recorded in sqlca (and returned where the builder returns a
 * code). No builder announces a length it does not send: a text too long for its length field is
 * refused before any of its request item is written.
 */
#ifndef TSN_SQLI_REQUESTS_H
#define TSN_SQLI_REQUESTS_H

#include <stdint.h>

#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request codes that only requests use (the codes shared with replies are in sqli/protocol/replyloop.h). */
enum sqli_reqcode {
    SQLI_COMMAND = 1,
    SQLI_PREPARE = 2,
    SQLI_CURNAME = 3,
    SQLI_ID = 4,
    SQLI_BIND = 5,
    SQLI_OPEN = 6,
    SQLI_EXECUTE = 7,
    SQLI_FETCH = 9,
    SQLI_RELEASE = 11,
    SQLI_SELECT = 16,
    SQLI_PUT = 17,
    SQLI_COMMIT = 19,
    SQLI_ROLLBACK = 20,
    SQLI_NDESCRIBE = 22,
    SQLI_SFETCH = 23,
    SQLI_SCROLL = 24,
    SQLI_ULIST = 32,
    SQLI_UEXECUTE = 33,
    SQLI_BEGINWORK = 35,
    SQLI_DBOPEN = 36,
    SQLI_DBCLOSE = 37,
    SQLI_BLOBGET = 38,
    SQLI_XFERABORT = 40,
    SQLI_BLOBSEND = 41,
    SQLI_HOLD = 43,
    SQLI_WANTDONE = 49,
    SQLI_EXPROC = 59,
    SQLI_REOPTOPEN = 87,
    SQLI_ARRAYBLOBS = 92,
    SQLI_RETTYPE = 100,
    SQLI_EXFPROUTINE = 102,
    SQLI_RELCOLL = 105,
    SQLI_FILEREAD = 106,
    SQLI_AUTOFREE = 108,
    SQLI_NDESCID = 111,
    SQLI_BEGINWORK_NOREPLY = 115,
    SQLI_CIDESC = 124,
    SQLI_PAM_START = 128,
    SQLI_PAM_RESPONSE = 130
};

/* Options of _sqs_rettype. */
enum {
    SQ_RT_WRITE = 0x1,        /* write the request */
    SQ_RT_RESEND = 0x2,       /* (with 0x1) resend the record's saved output types */
    SQ_RT_WORDONE = 0x4,      /* a word of 1 after the code */
    SQ_RT_SAVE = 0x8,         /* copy the result into the record's saved output types */
    SQ_RT_CHECKQUAL = 0x10,   /* check DATETIME and INTERVAL qualifiers */
    SQ_RT_NAMEDDESC = 0x20,   /* output to a named descriptor */
    SQ_RT_LVARCHAR = 0x40,    /* LVARCHAR length rule */
    SQ_RT_ALWAYS = 0x80       /* write the items even where they ask for what the statement returns anyway */
};

/* Process-wide fetch-array size (0 at start; set by FETCH). */
extern int16_t FetArrSize;

/* Bare codes: each writes its code and returns the block. */
sqlitcb *_sqs_open(sqlitcb *block);
sqlitcb *_sqs_exe(sqlitcb *block);
sqlitcb *_sqs_close(sqlitcb *block);
sqlitcb *_sqs_rel(sqlitcb *block);
sqlitcb *_sqs_slct(sqlitcb *block);
sqlitcb *_sqs_commit(sqlitcb *block);
sqlitcb *_sqs_ndesc(sqlitcb *block);
sqlitcb *_sqs_scroll(sqlitcb *block);
sqlitcb *_sqs_dlist(sqlitcb *block);
sqlitcb *_sqs_beginwork(sqlitcb *block);
sqlitcb *_sqs_beginwork_norep(sqlitcb *block);
sqlitcb *_sqs_dclose(sqlitcb *block);
sqlitcb *_sqs_hold(sqlitcb *block);
sqlitcb *_sqs_wantdone(sqlitcb *block);
sqlitcb *_sqs_exproc(sqlitcb *block);
sqlitcb *_sqs_reoptopen(sqlitcb *block);
sqlitcb *_sqs_autofree(sqlitcb *block);
sqlitcb *_sqs_ndesc_id(sqlitcb *block);
sqlitcb *_sqs_cidesc(sqlitcb *block);

void _sqs_id(int id, sqlitcb *block);
void _sqs_roll(sqlitcb *block);
void _sqs_relcoll(int32_t handle, sqlitcb *block);
void _sqs_fetch(int32_t size, sqlitcb *block);
/* FETCH asking for rows rows of a fetch array (_sqs_fetch asks for FetArrSize). */
void _sqs_fetch_rows(int32_t size, int32_t rows, sqlitcb *block);
void _sqs_sfetch(int direction, int32_t position, int32_t size, sqlitcb *block);
void _sqs_dopen(const char *name, int mode, sqlitcb *block);
void _sqs_name(sqcursor *record, sqlitcb *block);
/* count names in string form, then int16 0. */
void _sqs_ulist(int count, char **names, sqlitcb *block);
/* count and the value list of items (or nothing when it has none). */
int32_t _sqs_uexe(int count, int valuecount, struct sqlvar_struct *items, sqlitcb *block);

/* Statement text pieces (NULL-terminated) with the number of input values: SQLCODE. */
int32_t _sqs_cmd(char **texts, int valuecount, sqlitcb *block);
/* PREPARE of text: 0 or -1 with the error recorded. */
int _sqs_pre(const char *text, sqlitcb *block);
/* CREATE PROCEDURE FROM a file: 0 or the error. */
int _sqs_procfile(const char *filename, sqlitcb *block);

/* The input-value list: with items (count of them) host variables, else count value records from
 * values. code SQLI_BIND writes the BIND code first. SQLCODE. */
int32_t _sqs_vs(int code, int count, struct sqlvar_struct *items, val_t *values, sqlitcb *block);
/* -1223 (FLOAT) or -1222 (SMALLFLOAT) for the first present value that is NaN or infinite: 0 or
 * SQLCODE. */
int32_t validate_floats(int count, struct sqlvar_struct *items, sqlitcb *block);
/* -1200 for the first present DECIMAL or MONEY (host variable of items, else value record of values)
 * that the packed form cannot tell from NULL: 0 or SQLCODE. */
int32_t validate_decimals(int count, struct sqlvar_struct *items, val_t *values, sqlitcb *block);
/* Removes the lengths after the word lvarchar in a collection or row type name, in place. */
void cleanup_collstr(char *text);

/* Names each in string form, then int16 0. */
void _sqputcol(char **names, sqlitcb *block);
/* The pieces joined by single blanks as one string form; no pieces: int16 0. SQLCODE (-460 when the
 * joined text is too long; nothing is written then). */
int32_t _sqputtext(char **texts, sqlitcb *block);

/* Rows of an insert cursor. */
void _sqs_put(sqcursor *record, sqlitcb *block);
void _sqs_putvar(sqcursor *record, sqlitcb *block);

/* The output types the client wants for the statement's columns: 0 or the error. */
int _sqs_rettype(sqcursor *record, int count, struct sqlvar_struct *items, int options, int *nonesent,
                 sqlitcb *block);

#ifdef __cplusplus
}
#endif

#endif
