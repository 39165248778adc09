/*
 * The statement frame and the reply loop: a request is ended with SQLI_EOT and flushed (_sqflip), then
 * reply items are read and dispatched one by one until the server's end of transmission. Within one reply
 * the first error recorded is the one the caller sees.
 *
 * Every reply item opens with a 16-bit big-endian code (sqli_msgcode). Codes that requests share with
 * replies (12, 13, 39, 53, 56, ...) are named here once.
 */
#ifndef TSN_SQLI_REPLYLOOP_H
#define TSN_SQLI_REPLYLOOP_H

#include <stdint.h>
#include <stdio.h>

#include "oslib/control/ostcb.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reply codes (and the codes shared with requests). */
typedef enum sqli_msgcode {
    SQLI_DESCRIBE = 8,
    SQLI_CLOSE = 10,
    SQLI_EOT = 12,
    SQLI_ERR = 13,
    SQLI_TUPLE = 14,
    SQLI_DONE = 15,
    SQLI_PUTERR = 18,
    SQLI_TUPID = 25,
    SQLI_DBLIST = 26,
    SQLI_BLOBDATA = 39,
    SQLI_VERSION = 53,
    SQLI_COST = 55,
    SQLI_EXIT = 56,
    SQLI_DBLIST2 = 57,
    SQLI_INFO = 81,
    SQLI_TXACTIVE = 84,
    SQLI_REASSOC = 86,
    SQLI_INSERTDONE = 94,
    SQLI_FILE = 98,
    SQLI_TXSTATE = 99,
    SQLI_GETROUTINE = 101,
    SQLI_FPROUTINE = 103,
    SQLI_FPARAM = 104,
    SQLI_FILEWRITE = 107,
    SQLI_SEROWNER = 109,
    SQLI_IDESCRIBE = 125,
    SQLI_PROTOCOLS = 126,
    SQLI_PAM_DONE = 127,
    SQLI_PAM_CHALLENGE = 129
} sqli_msgcode;

/* Process-wide OPTMSG setting of the application (1 = on). */
extern int32_t OptMsg;
/* 1 when DBANSIWARN is not set: ANSI-extension warnings (bit 0x10 of a warning word) are ignored. Read
 * from the environment by the SQLI block, so the thread-safe build keeps it with the thread's block. */
extern TSN_PER_THREAD int32_t Noansiwarn;

/* Opens the cursor trace file for appending (mode 0600, never through a link): NULL when CURSOR_TRACE is
 * not set in the process environment or the file cannot be opened. The environment is read at the first
 * call and again whenever a connection record is made (_sqcurtrace_refresh), not on every reply. */
FILE *_sqcurtrace_open(void);
/* Reads CURSOR_TRACE from the process environment again; called when a connection record is made. */
void _sqcurtrace_refresh(void);
/* Whether CURSOR_TRACE is set, as _sqcurtrace_open sees it: the reply loop then traces every item. */
int _sqcurtrace_wanted(void);

/* The message stream of the current connection, NULL without one. */
struct currpipe *_sqcurpipe(sqlitcb *block);

/* Appends SQLI_EOT, flushes and marks the request under way. */
void _sqflip(sqlitcb *block);
/* The reply loop; record is the statement record the replies fill (a zeroed scratch record when the
 * caller has none), deferrable is OptMsg or 0. Returns SQLCODE. */
int32_t _sqr_messages(sqcursor *record, int32_t deferrable, sqlitcb *block);
/* The reply loop after the client itself failed part way through a request (a value it could not
 * convert, a BYTE/TEXT input it could not send): the replies of what was already sent are read so that
 * the stream stays in step, then the client's failure is put back into sqlca, SQLCODE and SQLSTATE, so
 * that the caller sees it and not an error the server answered. Returns SQLCODE. */
int32_t _sqr_after_failure(sqcursor *record, int32_t deferrable, sqlitcb *block);
/* Flip, read one code and accept only the end of transmission (after any error items). */
int32_t _sqr_eot(sqlitcb *block);
/* Error items until another code; 12 returns 12; 56 ends the connection; anything else is a protocol
 * error (-1). */
int32_t _chkeot(int32_t code, sqlitcb *block);
/* Tail of a reply: [94] then 13, 15 or 18, then [55], then _chkeot. */
int32_t _sqr_ndone(sqlitcb *block);
/* Dispatches one reply item: 0 handled, -1 protocol error. */
int32_t process_msgs(sqcursor *record, int32_t code, sqlitcb *block);
void _sqproterr(sqlitcb *block, int32_t code);
/* Called by a handler that met a reply it cannot read in step (after recording the error): the reply
 * loop stops after this item instead of reading the next code. */
void _sqr_stop(sqlitcb *block);

/* Handlers of the statement-result items. */
void _sqg_err(sqlitcb *block);
void _sqg_perr(sqlitcb *block);
void _sqg_done(sqcursor *record, sqlitcb *block);
void _sqg_tuple(sqcursor *record, sqlitcb *block);
void _sqg_tid(sqcursor *record, sqlitcb *block);
void _sqg_cost(sqlitcb *block);
void _sqg_insertdone(sqlitcb *block);
void _sqg_txstate(sqlitcb *block);
void _sqg_sqclose(sqcursor *record);
/* Makes or grows the record's tuple-length list: 0, or -406. */
int alloc_coll_tuple_info(sqcursor *record, sqlitcb *block);

/* sqlwarn from a server warning word; returns word. */
int32_t _sqwarnset(int32_t word, sqlitcb *block);
int32_t _sqwarnsetbe(int32_t word);
/* Switches ANSI-extension warnings on for the process; returns p. */
void *_sqansion(void *p);

/*
 * Interfaces of the statement, describe, reassociation, file-transfer, fast-path, insert-cursor and
 * connection code that the dispatcher and the handlers call.
 */
void _sqg_desc(sqcursor *record, sqlitcb *block);
void _sqg_idesc(sqcursor *record, sqlitcb *block);
void _sqg_reassoc(sqlitcb *block);
void _sqg_file_to_file(sqlitcb *block);
void _sqg_getroutine(sqcursor *record, sqlitcb *block);
void _sqg_fproutine(sqcursor *record, sqlitcb *block);
void _sqg_fparam(sqcursor *record, sqlitcb *block);
/* Copies the server information of from (statement) into to (its cursor). */
void _sqstealinfo(sqcursor *to, sqcursor *from);
/* The row-warning bitmap record of a statement on the current connection's list, or NULL. */
sqdrw_store *_iqlocate_drw_store(sqcursor *record);
/* Makes the record's buffer hold the buffered rows plus one of row_length bytes: 0, or -406. */
int allocate_var_tuple_buffer(sqcursor *record, int32_t row_length, sqlitcb *block);
int sqli_connect_close(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca);
int _sqchkdiscon(void);

#ifdef __cplusplus
}
#endif

#endif
