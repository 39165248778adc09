/*
 * The runtime's connections inside the library: the process-wide connection list (conlist), making,
 * finding, switching and closing connection records, the implicit default connection that a statement
 * makes when it needs a server, the open-transaction check, the session set-up that follows an opened
 * association (versions and capabilities, PAM, the second environment list, the server-information
 * query), the association requests made through ASF_Call, reassociation after a DATABASE statement and
 * the listing of databases.
 *
 * The public entry points are in incl/sqlconnect.h; the record is in sqli/connection/connrec.h.
 */
#ifndef TSN_SQLI_CONNECTION_H
#define TSN_SQLI_CONNECTION_H

#include <stdint.h>

#include "asf.h"
#include "envtable.h"
#include "sqlconnect.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of the default connection and states of the list. */
enum { SQ_DEFCONN_NONE = 0, SQ_DEFCONN_IMPLICIT = 1, SQ_DEFCONN_EXPLICIT = 2 };
enum { SQ_LIST_EMPTY = 0, SQ_LIST_IMPLICIT = 1, SQ_LIST_EXPLICIT = 2 };

/* The connections of the process. */
typedef struct sq_conlist {
    connp *head;        /* named connections, most recent first */
    connp *def;         /* the default connection (never in the named list) */
    int32_t def_kind;   /* SQ_DEFCONN_* */
    int32_t state;      /* SQ_LIST_*: none yet or all closed; only the implicit one; explicit ones */
    void *mutex;        /* the thread-safe build's lock of the list (tsnOS_mutex_t); unused otherwise */
} sq_conlist;

/* The list of the process (made on first use). */
sq_conlist *_sqconlist(void);
/* Changes the list's state, under the list lock. A statement that looks for a connection reads the state
 * without the lock (sq_list_state); what it decides is checked again under the lock when it connects. */
void sq_set_list_state(sq_conlist *list, int32_t state);
int32_t sq_list_state(void);

/* Name of an archive-tool connection given without target or name. */
#define SQ_ARCHIVE_NONAME "__NULL_QUELMA__"

/* ---- Records and the list ---------------------------------------------------------------------- */

/* A new record with copies of target, name and the credentials; NULL (-406 recorded) out of memory. */
connp *alloc_connp(const char *target, const char *name, const tsn_conn_cred *credentials,
                   int32_t concurrent);
/* Frees the record and everything it owns (the password wiped first). NULL is ignored. */
void free_connp(connp *conn);
/* The records freed so far in the process: a record known by its address is still the same record while
 * this count has not moved, since only a freed record's address can be given to another. */
uint64_t sqli_conn_records_freed(void);
/* The listed connection named exactly name, or NULL (the default connection is not searched). */
connp *srch_connection(const char *name);
/* srch_connection under the list lock; NULL also when the lock failed (-1812 recorded). */
connp *getconnection(const char *name);
/* Unlinks and frees a listed connection: 0, or -1 when it is not listed (it is then left alone). */
int32_t del_conn_list(connp *conn);
/* The dormant setting that new connections take (1: a connection in use by one thread cannot be made
 * current by another); the last value given to sqli_setdormant. Read and written atomically. */
extern int16_t disable_dormant;
/* The XA rollback routine that XA support stores, called (block, 0) for a thread that ends inside an XA
 * transaction; NULL when none is stored. */
typedef int32_t (*sq_xarollback_func)(sqlitcb *block, int32_t flags);
extern sq_xarollback_func func_xarollback;
/* In-use mark: -1802 when the connection checks for dormancy and is already marked, else 0. */
int32_t _sqMarkConnection(connp *conn);
int32_t _sqUnmarkConnection(connp *conn);
/* The hold on a connection's server exchange. In the thread-safe build, where threads may share a
 * connection (the dormant setting off), an entry call that exchanges with the server holds its current
 * connection until it returns, so that no two calls' requests and replies interleave; the ordinary build
 * has one thread and these do nothing (holds succeed). Holds are counted per holder.
 * _sqHoldConnection: 0 when block holds conn now, else -1802 (not recorded): another block holds it.
 * _sqWaitConnection: the same, waiting until the other block's call lets it go.
 * _sqLetConnection: gives back one hold of block's (nothing when block does not hold conn).
 * _sqKeepCallHold: conn, held by block, becomes the connection the running call holds; the call's hold on
 *   the one before is given back.
 * _sqCurrentElsewhere: non-zero when a thread other than block's has conn current. */
int32_t _sqHoldConnection(connp *conn, sqlitcb *block);
void _sqWaitConnection(connp *conn, sqlitcb *block);
void _sqLetConnection(connp *conn, sqlitcb *block);
void _sqKeepCallHold(connp *conn, sqlitcb *block);
int32_t _sqCurrentElsewhere(const connp *conn, const sqlitcb *block);
/* For set_cur_conn and free_connp: counts conn current in one thread more (change 1) or fewer (-1); and
 * the running call of the block that holds a connection being freed no longer holds it. */
void _sqCountCurrent(connp *conn, int32_t change);
void _sqForgetHold(connp *conn);
/* Places where the thread-safe build locks the list and the one-time initialisation: 0 (that build: 0, or
 * the lock's failure with -1812 recorded). */
int32_t _sqLockList(void);
int32_t _sqUnlockList(void);
int32_t _sqLockGlobal(void);
int32_t _sqUnlockGlobal(void);
/* Gives back the current connection of a thread that ends (rolling back its open transaction); the
 * ordinary build has no such threads and returns block. */
sqlitcb *_sqThreadCleanup(sqlitcb *block);

/* ---- The current connection --------------------------------------------------------------------- */

/* Makes conn current (NULL: none), moving the request-under-way flag and XA words with it. */
void set_cur_conn(connp *conn, sqlitcb *block);
/* Makes conn current, starts its message stream and takes the sqlca warning flags into it: 0, or
 * SQLCODE (no connection is then current). */
int32_t set_conn_globals(connp *conn, sqlitcb *block);
/* Non-zero (error recorded) when conn has an open transaction; 0 when not; -1 on a protocol error. */
int32_t tx_active(connp *conn, int32_t error, sqlitcb *block);
/* Server name, host name and kind letter of the current connection: 0, or -1 without one. */
int32_t _sqcurconninfo(char **server, char **host, char *kind);
/* The current connection's float-as-DECIMAL flag; 0 without a connection. */
int32_t _iqftodflag(sqlitcb *block);
/* 1 when the current connection is the default connection and that one is implicit; -1 when the list
 * lock failed (-1812 recorded). */
int32_t _imp_def_conn(sqlitcb *block);
/* After the version exchange of a new connection: a server that cannot tell its transaction state gets
 * floats as DECIMAL, and sqlca says so (sqlwarn4). */
void mark_old_server(connp *conn, sqlitcb *block);

/* ---- Statements' entry into connections --------------------------------------------------------- */

/* Makes the implicit default connection when a statement needs one: SQLCODE. */
int32_t _sqs_(int32_t unused, sqlitcb *block);
/* Makes the implicit default connection: SQLCODE. */
int32_t _sqfork(sqlitcb *block);
/* ROLLBACK WORK: SQLCODE. */
int32_t _sqrollback(sqlitcb *block);
/* DISCONNECT CURRENT in abort mode keeping sqlca, when the current association is gone: 0 or SQLCODE. */
int _sqchkdiscon(void);

/* A connection whose association failed is closed inside the reply loop (_sqchkdiscon), and so is one
 * whose server ends the session in a reply; the connection's statement and cursor records are freed with
 * it. A caller that goes on with the connection or such a record after a call that can run the reply loop
 * takes a mark before that call and asks _sqconn_lost after it; a lost connection means the call's records
 * are gone and its outcome is in sqlca. Counts, not flags: a loss in a nested exchange (a DISCONNECT ALL
 * asking each connection) is told to each level once. */
typedef struct sq_loss_mark {
    uint16_t lost;
    uint16_t ended;
} sq_loss_mark;
static inline sq_loss_mark _sqloss_mark(const sqlitcb *block)
{
    sq_loss_mark mark = {block->lost_connections, block->ended_sessions};
    return mark;
}
static inline int _sqconn_lost(const sqlitcb *block, sq_loss_mark mark) { return block->lost_connections != mark.lost; }
/* Lost because its association failed, not ended by its server: no transaction of it is left on the
 * server, so a CONNECT or SET CONNECTION that found it so goes on; a session the server ended answers them
 * with its error as before. */
static inline int _sqconn_lost_in_transport(const sqlitcb *block, sq_loss_mark mark)
{
    return block->lost_connections - block->ended_sessions != mark.lost - mark.ended;
}
/* Counts a connection closed as lost (_sqchkdiscon, the XA close of the reply loop). */
static inline void _sqconn_note_lost(sqlitcb *block) { ++block->lost_connections; }
/* Counts a connection its server ended (the EXIT in a reply). */
static inline void _sqconn_note_ended(sqlitcb *block)
{
    ++block->lost_connections;
    ++block->ended_sessions;
}
/* True when the association layer has found the connection's association unusable (its caller status
 * byte): nothing more can be sent on it, and only an abort gives it back. */
static inline int _sqassoc_gone(const struct connp *conn) { return conn->caller_ctx.status != 0; }

/* ---- Session set-up ----------------------------------------------------------------------------- */

/* The version and capability exchange at protocol level level: 0, or -1 after a protocol error. */
int32_t _sqverifyver(sqlitcb *block, unsigned char *capabilities, int32_t level);
/* Records the protocol level in the wire trace. */
void wrtintversion(int32_t level, sqlitcb *block);
/* "9." and level in four digits into out (at least 12 bytes); returns out. */
char *_sq_mkintverstr(int32_t level, char *out);
/* Normalises a server version text in place; *text may move forward. */
void _sq_filter(char **text);
/* The PAM exchange with the program's callback: 0, or -1. */
int32_t _sqpamverify(sqlitcb *block, void *unused1, void *unused2);
/* Sends the second environment list when the connection can take it: 0, or the error. */
int32_t send_secondary_env_list(connp *conn, sqlitcb *block);
/* Sends one environment list and reads the end of the reply: SQLCODE. */
int32_t _sqs_env(evlist *list, sqlitcb *block);
/* Writes the environment list item (INFO with sub-code 6) of the set entries: 0, 1 when there is nothing
 * to send (nothing written), or -406 when a count does not fit 16 bits. The ODBC driver's session writes
 * its list with it too. */
int32_t put_env_list(const evlist *list, struct currpipe *pipe);
/* Writes the server-information request (with flag: words 1, 0, 0) and flushes it. */
void _sqs_info(int32_t flag, sqlitcb *block);
/* Reads the server information of the current connection into info: 0, or -1. */
int32_t _sqr_info(tsn_srvinfo_rec *info, sqlitcb *block);
int32_t _iqsrvinfo(tsn_srvinfo_rec *info);
/* The client's own information: 0, -1 without a record. */
int32_t _iqinfo(tsn_srvinfo_rec *info);

/* ---- Association requests ----------------------------------------------------------------------- */

/* Once per process: initialises the association layer; 0 or -1 (error recorded). */
int32_t asf_init(sqlitcb *block);
/* Opens the association of conn (reassoc: the record of a reassociating connect, or NULL): 0 or -1. */
int32_t asf_connect(connp *conn, struct sq_reassoc *reassoc, int32_t implicit, sqlitcb *block,
                    int32_t archive);
/* Takes the server's verdict from its connect answer: 0, or -1 with the error recorded. */
int32_t proc_srvrresp(const asfConKind *answer, sqlitcb *block);
/* The DBPATH text for a server (caller frees), or NULL with the error recorded. */
char *asf_dbpath(void);
/* Server name and host name (owned copies for the caller) and kind letter of an association: 0 or -1. */
int32_t asf_getattribute(void *ascid, char **server, char **host, char *kind);
/* Orderly release (an abort when it fails, then -1); 0. */
int32_t asf_disconnect(void *ascid);
/* Abort in mode 1, 2 or 3 (anything else as 1): 0 or -1. */
int32_t asf_abort(void *ascid, int32_t mode);
/* Interrupts the request under way: 0 or -1 (error recorded). */
int32_t asf_resync(void *ascid, sqlitcb *block);
void asf_term(void);

/* ---- Reassociation and database lists ----------------------------------------------------------- */

/* Carries out a pending reassociation after a DATABASE-type statement: 0, -1 or SQLCODE. */
int32_t _sqreassoc(sqlitcb *block);
/* "database@server", or database alone without a server, into *out (caller frees): 0 or -406. */
int32_t make_dbenv(const char *server, const char *database, char **out);

/*
 * Database lists. names receives up to max addresses of names stored at *position, each followed by
 * suffix and a NUL; *space is what is left there; *count is raised for each name kept.
 */
int32_t _sqr_dblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                    const char *suffix, sqlitcb *block);
int32_t _sqg_dblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                    const char *suffix, sqlitcb *block);
/* DBLIST on the current connection, names from first on sorted by the locale's collation: SQLCODE. */
int32_t _getdblist(int32_t *count, char **names, int32_t max, char **position, int32_t *space,
                   const char *suffix, int32_t first, sqlitcb *block);
/* Databases of every server of DBPATH into buffer: SQLCODE. */
int32_t _asf_dblist(int32_t *count, char **names, int32_t max, char *buffer, int32_t space,
                    sqlitcb *block);
/* The servers named in the DBPATH text, each once, sorted; a NULL-terminated array to free with
 * free_srv_list, or NULL (-406 recorded) out of memory. */
char **get_srv_list(void);
void free_srv_list(char **servers);

#ifdef __cplusplus
}
#endif

#endif
