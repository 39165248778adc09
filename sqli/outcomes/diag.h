/*
 * The diagnostics area of the runtime: the exceptions of the last statement, the warning SQLSTATEs of
 * server replies and of the client itself, and the recording of each statement's SQLCODE. GET DIAGNOSTICS
 * (incl/sqldiag.h) reads the area; the SQLCODE to SQLSTATE map is in sqli/outcomes/sqlstatemap.h.
 *
 * The area hangs off the control block (sqlitcb.diag_area, capacity in sqlitcb.diag_capacity). Its
 * count says how many exceptions the statement has; records beyond the count are stale.
 */
#ifndef TSN_SQLI_DIAG_H
#define TSN_SQLI_DIAG_H

#include <stdint.h>

#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SQ_DIAG_STATELEN = 12,     /* room of an exception's SQLSTATE field */
    SQ_DIAG_NAMELEN = 256,     /* server name, connection name, message parameter */
    SQ_DIAG_MSGLEN = 8192,     /* message text of a user-defined routine */
    SQ_DIAG_GROWTH = 8         /* the area starts with and grows by this many exceptions */
};

/* One exception of a statement. */
struct sqli_diagexc {
    char sqlstate[SQ_DIAG_STATELEN];  /* 5 characters and a NUL; empty for an error known by its SQLCODE */
    int32_t sqlcode;
    char server[SQ_DIAG_NAMELEN];
    char connection[SQ_DIAG_NAMELEN];
    int32_t msglen;                   /* routine message only */
    char msgtext[SQ_DIAG_MSGLEN];
    char msgparam[SQ_DIAG_NAMELEN];   /* sqlca message at the time the exception was recorded */
};

struct sqli_diagarea {
    int32_t count;                /* exceptions of the statement */
    struct sqli_diagexc *exc;     /* sqlitcb.diag_capacity records */
    int32_t used;                 /* records written since the area was last emptied */
    int32_t first_names_current;  /* 1 while the first record carries the connection's current names */
};

/* Start of a statement (called by _sqclrca): SQLSTATE "00000", statement flags cleared and, unless the
 * sqlca is still freshly cleared, the area emptied (made when missing). 0, or -406 (also put into sqlca
 * and SQLCODE) when the area cannot be made. */
int _sqinitdiag(sqlitcb *block);
/* _sqclrca for a call that follows one which ended in plain success and left nothing else behind (no
 * warning, no statement marks, no kept error, no request under way): the same outcome fields and area,
 * set by a few stores. 1 when done; 0, with nothing changed, when the general _sqclrca is needed. */
int _sqclrca_after_success(sqlitcb *block);
/* Room for one more exception: 0, or -1 with -406 in sqlca and SQLCODE. */
int dgrealloc(sqlitcb *block);
/* Records the current SQLCODE as an exception of the statement: 0, or -1 without area or memory. */
int _sqsetCODE(sqlitcb *block);
/* Adds the warning SQLSTATEs of a server reply's warning bits. */
void _sqbeWARN(int32_t bits, sqlitcb *block);
/* Adds a client warning: 1 string truncation "01004", 3 "01Q09", 4 "01Q07", 5 "01Q08"; other kinds add
 * nothing. 0, or -1 without control block. */
int _sqfeWARN(int32_t kind);
/* Adds warning SQLSTATE state (5 characters) unless the area holds it already: 0, or -1. */
int CpyWarn(const char *state, sqlitcb *block);
/* The control block's SQLSTATE from the current SQLCODE (called by every error setter): 0, or -1. A map
 * that cannot be loaded leaves SQLCODE as it is and is reported once as an exception of its own. */
int _sqsetsqlstate(sqlitcb *block);
/* SQLCODE and (for SQLCODE 0) SQLSTATE of exception position (1 = first): 0, or -1 with -489. */
int MapException(int32_t position, char *state, int32_t *code, sqlitcb *block);
/* Sets sqlca code and SQLCODE to code and SQLSTATE to "QZ001". */
void _sqdiagerr(int32_t code, sqlitcb *block);
/* Names that new exceptions get; NULL gives an empty name. Longer names are cut to 255 bytes. */
void _sqsetconnsrvrnm(const char *server, const char *connection, sqlitcb *block);
/* Statement marks read by the warning rules. */
void setconnstmt(sqlitcb *block);
void _iqdbflag(sqlitcb *block);
void _iqrevokeflag(sqlitcb *block);
/* Exception of a user-defined routine: SQLSTATE state, message text of length bytes (cut to 8192). 0, or
 * -1 without control block or memory. */
int _sq_udr_sqlstate(const char *state, int32_t length, const char *text);
/* Text of message code with parameter put in place of its first '%' conversion; out holds at least
 * SQ_ERRMSG_MAX + 1 bytes. Returns the text's length. */
enum { SQ_ERRMSG_MAX = 360 };
int geterrmsg(int32_t code, char *out, const char *param);

#ifdef __cplusplus
}
#endif

#endif
