/*
 * GET DIAGNOSTICS: what a program asks of the exceptions of its last statement.
 *
 * A request list holds one entry per item wanted, ended by an entry with item code 0. Each value is
 * converted into the host variable the entry names (its C host type and length), as a FETCH would.
 */
#ifndef TSN_INCL_SQLDIAG_H
#define TSN_INCL_SQLDIAG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Item codes. Statement items (exception number -1): NUMBER, MORE, ROW_COUNT. Exception items: the
 * others. */
enum {
    SQLDIAG_END = 0,
    SQLDIAG_NUMBER = 1,            /* count of exceptions (integer) */
    SQLDIAG_MORE = 2,              /* "N" */
    SQLDIAG_RETURNED_SQLSTATE = 3,
    SQLDIAG_CLASS_ORIGIN = 4,
    SQLDIAG_SUBCLASS_ORIGIN = 5,
    SQLDIAG_MESSAGE_TEXT = 6,
    SQLDIAG_MESSAGE_LENGTH = 7,    /* integer */
    SQLDIAG_ROW_COUNT = 8,         /* integer: rows processed by the statement */
    SQLDIAG_SERVER_NAME = 9,
    SQLDIAG_CONNECTION_NAME = 10,
    SQLDIAG_SQLCODE = 11           /* integer */
};

/* One requested item. */
struct sqldiag_item {
    void *hostvar;     /* where the value goes */
    int16_t item;      /* SQLDIAG_* code; 0 ends the list */
    int16_t hosttype;  /* C host type of the variable */
    int32_t hostlen;   /* its length in bytes */
};

/* Statement information (exception -1) or the items of exception number exception (1 = first).
 * Returns the SQLCODE of the statement, or -1 with -489 (SQLSTATE "QZ001") for an unknown statement item
 * or an exception number outside the statement's exceptions. The first argument is not used. */
int32_t sqli_diag_get(void *unused, struct sqldiag_item *requests, int32_t exception);

/* Selects the SQLSTATE map: 's' "xsmpmsg.pam", 'c' "cxsmpmsg.pam". 0, or -1 for another letter. */
int sqli_resetMessageFile(int kind);

/* The whole text of the last error reply from the server, or NULL before the runtime was first used. */
char *tsn_get_msg_param(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(struct sqldiag_item) == 16, "GET DIAGNOSTICS request layout");
static_assert(offsetof(struct sqldiag_item, item) == 8, "GET DIAGNOSTICS request layout");
static_assert(offsetof(struct sqldiag_item, hostlen) == 12, "GET DIAGNOSTICS request layout");
#else
_Static_assert(sizeof(struct sqldiag_item) == 16, "GET DIAGNOSTICS request layout");
#endif

#endif
