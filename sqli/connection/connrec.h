/*
 * The connection record: one per connection to a database server, owning the connection's message
 * stream (currpipe) and its statement list. The ODBC driver builds records of the same layout for its own
 * connections. Making, switching and closing connections is done by the connection code; this header only
 * holds the record.
 */
#ifndef TSN_SQLI_CONNREC_H
#define TSN_SQLI_CONNREC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct currpipe;
struct sqcurnode;

/* Credentials kinds of a connection. */
enum { CONN_CRED_NONE = 0, CONN_CRED_USER = 1, CONN_CRED_HANDLE = 16 };

/* Break callback kinds: a wait begins, its time-out passed and it goes on, it has ended. */
enum { BREAK_WAIT_ENDED = 0, BREAK_WAIT_BEGINS = 1, BREAK_WAIT_GOES_ON = 2 };

/* The application's break callback; with the with-argument flag clear it is called as (kind) only. */
typedef void (*sq_breakfunc)(int32_t kind, void *argument);
typedef void (*sq_breakfunc_noarg)(int32_t kind);

/* A time-out chosen by callback argument: used when the connection's argument equals `argument`. */
struct conn_break_timeout {
    void *argument;
    int32_t timeout_ms;
};

/* The association's caller context: written by the association layer. */
struct conn_caller_ctx {
    unsigned char status; /* 1 while the association is unusable or not yet established, else 0 */
    unsigned char oob;    /* out-of-band byte */
};

typedef struct connp {
    char *target;                      /* database environment text as given, owned */
    char *name;                        /* connection name, owned */
    int16_t cred_kind;                 /* CONN_CRED_* */
    char *user;                        /* owned */
    char *password;                    /* owned; wiped before it is freed */
    void *cred_handle;                 /* not owned */
    int32_t concurrent_tx;             /* opened with concurrent transactions allowed */
    unsigned char capabilities[16];    /* capability vector settled at connect */
    int32_t protocol_level;            /* from the server's service block */
    char server_version[12];
    int32_t db_open;
    int16_t db_logged;                 /* sqlwarn1 after connect or DATABASE */
    int16_t db_ansi;                   /* sqlwarn2 */
    int16_t db_warn3;                  /* sqlwarn3 */
    int16_t db_float_as_decimal;       /* sqlwarn4 */
    int16_t db_warn6;                  /* sqlwarn6 */
    int16_t db_warn7;                  /* sqlwarn7 */
    int16_t optofc;
    int16_t optmsg;
    struct sqcurnode *cursors;         /* statement and cursor list, most recently located first */
    int16_t saved_request_under_way;
    int32_t reparse;                   /* 1 when made: statements are released and re-sent as text */
    int16_t dormant_check;
    struct currpipe *pipe;             /* the message stream, owned; holds the association handle */
    struct conn_caller_ctx caller_ctx;
    char *server_name;                 /* owned */
    char *server_host;                 /* owned */
    char server_kind;                  /* 's' or 'o' */
    int32_t saved_xa_mode;
    uint64_t saved_xa_word;
    int32_t break_timeout;             /* milliseconds; -1 none */
    sq_breakfunc break_callback;
    int32_t callback_with_arg;
    void *callback_arg;
    const char *delimident;            /* DELIMIDENT value, not owned */
    struct connp *next;                /* next record in the connection list */
    int32_t in_use;
    int16_t tx_event[3];               /* pending transaction event; [0] -1 when none */
    void *locale_env;                  /* the connection's locale environment (RirEnv) */
    int32_t pad_varchar;
    struct conn_break_timeout *break_timeouts; /* time-outs by callback argument */
    int32_t break_timeout_count;
    void *holder;                      /* the control block whose running call exchanges on it (threads) */
    int32_t hold_count;                /* the holder's holds on it; written by the holder only */
    int32_t current_in;                /* how many threads have it current (threads) */
} connp;

/* Capability bits that the runtime tests: byte index and mask. */
#define CONN_CAP(conn, byte, mask) (((conn)->capabilities[(byte)] & (mask)) != 0)

#ifdef __cplusplus
}
#endif

#endif
