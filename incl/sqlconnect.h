/*
 * sqlconnect.h - connections of the embedded-SQL runtime, as a program calls them.
 *
 * CONNECT, SET CONNECTION and DISCONNECT; the session controls of the older interface (start, break,
 * detach, exit, break callbacks, signals); the credentials records of CONNECT ... USER; the PAM callback
 * with which a program answers a server's challenges; and what the runtime learnt about the server at
 * connect (version, information record, serial owner, transaction events).
 *
 * Outcomes are in sqlca, SQLCODE and SQLSTATE (sqlca.h); the entry points that return a number return
 * SQLCODE unless their comment says otherwise. Callable from C.
 */
#ifndef TSN_SQLCONNECT_H
#define TSN_SQLCONNECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Connection kinds of CONNECT. */
#define SQL_CONNECT_NAMED     0  /* CONNECT TO target [AS name] */
#define SQL_CONNECT_DEFAULT   1  /* CONNECT TO DEFAULT */
#define SQL_CONNECT_IMPLICIT  4  /* the implicit default connection */
#define SQL_CONNECT_ARCHIVE   5  /* a connection of the archive tool */

/* Kinds of DISCONNECT. */
#define SQL_DISCONNECT_NAMED    0
#define SQL_DISCONNECT_DEFAULT  1
#define SQL_DISCONNECT_ALL      2
#define SQL_DISCONNECT_CURRENT  3
#define SQL_DISCONNECT_DEFCONN  4  /* the default connection, used inside the runtime */
#define SQL_DISCONNECT_ARCHIVE  5

/* Kinds of SET CONNECTION. */
#define SQL_SETCONN_NAMED    0
#define SQL_SETCONN_DEFAULT  1
#define SQL_SETCONN_CURRENT  3  /* only with DORMANT */

/* Modes of DISCONNECT: orderly, or an abort of the association (three strengths). */
#define SQL_DISCONNECT_ORDERLY  0
#define SQL_DISCONNECT_ABORT    1
#define SQL_DISCONNECT_ABORT2   2
#define SQL_DISCONNECT_ABORT3   3

/* Kinds of a credentials record. */
#define SQL_CRED_NONE      0
#define SQL_CRED_USER      1  /* value points to a tsn_conn_userpass */
#define SQL_CRED_HANDLE    2  /* value is a credentials handle */

/* Credentials of CONNECT ... USER, made by tsn_alloc_conn_user or tsn_alloc_conn_cred. */
typedef struct tsn_conn_cred {
    int32_t kind;
    void *value;
} tsn_conn_cred;

/* User name and password of a kind-1 record; the texts are the caller's (not copied). */
typedef struct tsn_conn_userpass {
    char *user;
    char *password;
} tsn_conn_userpass;

/* What tsn_srvinfo reports about the current server; cleared first. */
typedef struct tsn_srvinfo_rec {
    int32_t value;
    int32_t flags_a;
    int32_t flags_b;
    char text[84];
} tsn_srvinfo_rec;

/* A transaction event that the server reported. */
typedef struct tsn_xactevent_rec {
    int16_t event[3];
} tsn_xactevent_rec;

/* The program's answer to a PAM challenge: the challenge text, a response buffer of
 * TSN_PAM_RESPONSE_MAX bytes to fill with a NUL-terminated answer, and the challenge type. 0 success. */
#define TSN_PAM_RESPONSE_MAX 512
typedef int (*tsn_pam_func)(char *challenge, char *response, int16_t type);

/* Break callbacks: called with 1 when a wait for the server begins, 2 each time its time-out passes
 * and the wait goes on, 0 when it ends. */
typedef void (*tsn_break_func)(int32_t kind);
typedef void (*tsn_break_func_arg)(int32_t kind, void *argument);

/* CONNECT. The first argument is not used; kind is a SQL_CONNECT_* value; target and name may be NULL;
 * credentials NULL means none; concurrent non-zero allows leaving the connection with an open
 * transaction. Returns SQLCODE. */
int sqli_connect_open(int32_t unused, int32_t kind, const char *target, const char *name,
                      const tsn_conn_cred *credentials, int32_t concurrent);
/* DISCONNECT; with keep_sqlca non-zero sqlca is not cleared first. Returns SQLCODE. */
int sqli_connect_close(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca);
/* SET CONNECTION [DORMANT]. Returns SQLCODE. */
int sqli_connect_set(int32_t kind, const char *name, int32_t dormant);

/* Session controls of the older interface; -1 when the runtime cannot start. */
int32_t sqlstart(void);
int32_t sqlbreak(void);
int32_t sqldetach(void);
int32_t sqlexit(void);
/* -439 while a request is under way on the current connection, else 0. */
int32_t sqldone(void);
/* timeout in milliseconds; -1 with no callback removes the callback. */
int32_t sqlbreakcallback(int32_t timeout, tsn_break_func callback);
int32_t sqlbreakcallback_withparams(int32_t timeout, tsn_break_func_arg callback, void *argument);
/* Child-signal handling of local engines: mode 0 or 2 before the first connection asks for reaping. */
int32_t sqlsignal(int32_t unused1, void *unused2, int32_t mode);
/* Sets whether a connection in use is kept from being made current twice (for new connections and the
 * current one); 0, -1 when the runtime cannot start. */
int32_t sqli_setdormant(int32_t value);

/* The current connection (an opaque record) and its name; NULL without one. */
void *tsn_getcur_conn(void);
char *tsn_getcur_conn_name(void);

int32_t tsn_lvar_alloc(int32_t flag);
/* Registers the program's PAM callback for later connections; 0. */
int32_t tsn_pam_callback(tsn_pam_func callback);
/* Owner of SERIAL values of the current server into owner (129 bytes). */
int32_t tsn_getserowner(char *owner);
int32_t tsn_xactevent(tsn_xactevent_rec *event);

/* Credentials records; NULL (with -406) when memory runs out. The free routines clear *record. */
tsn_conn_cred *tsn_alloc_conn_user(char *user, char *password);
void tsn_free_conn_user(tsn_conn_cred **record);
tsn_conn_cred *tsn_alloc_conn_cred(void *handle);
void tsn_free_conn_cred(tsn_conn_cred **record);

/* Server information of the current connection: 0, or -1 (-1803 without a connection). */
int32_t tsn_srvinfo(tsn_srvinfo_rec *info);
/* 9 when the current server has the newer server features, else 0; -1 without a connection. */
int32_t tsn_iszrv(void);
/* The current server's version text, or NULL. */
char *sqli_server_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_SQLCONNECT_H */
