/*
 * The runtime's process-wide control block and the routines through which every error of the runtime is
 * recorded in sqlca, SQLCODE, SQLSTATE and the diagnostics area.
 *
 * The block is made by the first CheckGlobInit() and lives until exit; code reaches it only through
 * CheckGlobInit() or getsqlitcb(), and reaches sqlca, SQLCODE and SQLSTATE through the block's three
 * pointers (the thread-safe build gives each thread its own block and its own status records, made with
 * the thread's record and freed when the thread ends).
 */
#ifndef TSN_SQLI_SQLITCB_H
#define TSN_SQLI_SQLITCB_H

#include <stdint.h>

#include "int8.h"
#include "oslib/control/codeplace.h"
#include "sqlca.h"

#ifdef __cplusplus
extern "C" {
#endif

struct connp;
struct sqli_diagarea; /* the diagnostics area: exception records, defined with the diagnostics code */

/* Option flags of the control block (sqlitcb.options). */
enum {
    SQ_OPT_DBSTMT = 0x0001,          /* a database-level statement is running */
    SQ_OPT_AUTOFREE = 0x0002,        /* cursors are freed when closed */
    SQ_OPT_NOAUTOFREE = 0x0004,      /* cursors are never freed automatically */
    SQ_OPT_DEFPREP = 0x0008,         /* PREPARE is deferred to the first OPEN/EXECUTE */
    SQ_OPT_ROWWARN_SQLCA = 0x0010,   /* row warnings go straight to sqlca */
    SQ_OPT_OLDCOPY_FREED = 0x0020,   /* an old-layout copy of a cursor has been freed */
    SQ_OPT_REVOKE = 0x0040,          /* a REVOKE statement is running */
    SQ_OPT_CLEARED = 0x0080,         /* sqlca freshly cleared: no code recorded since */
    SQ_OPT_BLANKS_NOT_NULL = 0x0100, /* an all-blank CHAR fetched into a string keeps one blank */
    SQ_OPT_NODIAG = 0x0200           /* outcomes are not recorded in the diagnostics area for now */
};

/* Reassociation record filled from a reassociation reply and consumed after database statements. */
struct sq_reassoc {
    int32_t kind;
    int32_t value;
    char *text[4];
    int16_t pending;
};

/* XA transaction id: format -1 means none. */
struct sq_xid {
    int32_t format_id;
    int32_t gtrid_length;
    int32_t bqual_length;
    char data[128];
};

/* The application's PAM challenge handler: (challenge text, 512-byte response buffer, challenge type). */
typedef int (*sq_pam_callback)(char *challenge, char *response, int16_t type);

/* The last row a FETCH delivered alone (fetch.cpp): its cursor and host items, and the block's call
 * count it left. While no other call has reached the block since, the cursor, its connection, the
 * diagnostics area and the unpacking plan stand as that FETCH left them. */
struct sq_alone_route {
    uint64_t calls;
    const void *cursor;
    const void *items;
    void *row_warnings;  /* the cursor's row-warning store */
    const void *plan;    /* the unpacking plan of the rows left in the cursor's buffer */
    int32_t count;
    int32_t mode;
};

typedef struct sqlitcb {
    /* The fields every statement reads or writes come first, so that they share a few cache lines; the
     * large buffers and the rarely used fields follow. */
    /* Counts the calls that reached the block through CheckGlobInit or getsqlitcb: every call of the
     * runtime does before it changes anything of the block, its connections or its records. */
    uint64_t calls;
    int32_t ansiwarn_unread;         /* 1 until DBANSIWARN is consulted */
    int32_t blob_input_count;        /* non-NULL BYTE/TEXT inputs of the statement being built */
    int16_t request_under_way;       /* per connection: 1 from flush until the first reply code */
    uint16_t options;                /* SQ_OPT_* */
    int16_t conn_stmt;               /* set while a CONNECT-family statement runs */
    uint16_t lost_connections;       /* counts connections closed as lost (_sqchkdiscon); see connection.h */
    uint16_t ended_sessions;         /* of those, the ones the server ended itself (its EXIT in a reply) */
    struct connp *current_conn;      /* NULL when there is none */
    int32_t locale_error_guard;      /* 1 only while a locale start-up error is being recorded */
    int32_t xa_mode;                 /* per connection */
    uint64_t locale_ready;           /* RirEnvChanges() when the locale library was last found started */
    struct sqli_diagarea *diag_area;
    int32_t diag_capacity;
    int32_t first_error_saved;       /* 1 while first_error holds the first error of the reply */
    struct sqlca_s *sqlca_ptr;       /* &sqlca */
    int32_t *sqlcode_ptr;            /* &SQLCODE */
    char *sqlstate_ptr;              /* SQLSTATE */
    char full_error_text[500];       /* whole text of the last error reply, NUL-terminated */
    struct sq_alone_route alone_route;
    unsigned char *blob_segbuf;      /* 1028 bytes, made on the first BYTE/TEXT transfer */
    unsigned char *blob_convbuf;     /* 4101 bytes, made with the previous one */
    struct {
        int32_t capacity;
        char *data;
    } convbuf;                       /* output buffer of code-set conversion of request texts */
    struct sq_reassoc reassoc;
    uint32_t signal_flags;
    void *descriptor_table;          /* named system descriptors of ALLOCATE DESCRIPTOR */
    char diag_server[256];
    char diag_connection[256];       /* also the name under which a lost XA connection is closed */
    char *api_buf;                   /* work buffer of the DBAPICODE translation */
    int32_t api_bufsize;
    int32_t xa_handle;               /* -1 when none */
    struct sq_xid xa_xid;
    uint16_t xa_options;             /* bit 0: a lost XA connection is closed by its name */
    uint64_t xa_word;                /* per connection */
    tsn_int8_t last_serial;          /* serial of the last insert-done reply */
    char transfer_file[500];         /* server-driven file transfer */
    struct {
        tsn_int8_t offset;
        int32_t position;
        int32_t fd;                  /* -1 none */
    } transfer;
    struct sqlca_s first_error;
    void *old_in_items;              /* item arrays of old-layout descriptors */
    void *old_out_items;
    sq_pam_callback pam_callback;
    int32_t lvar_alloc;              /* lvarchar-allocation flag of tsn_lvar_alloc */
    char first_error_state[6];       /* SQLSTATE of the first error of the reply */
    void *owner;                     /* the thread's record (Alltcb); set by the thread-safe build only */
    struct connp *held_conn;         /* the connection the running entry call holds (thread-safe build) */
    int32_t call_depth;              /* entry calls running on the block (thread-safe build) */
} sqlitcb;

/* The block, made on first use (NULL when it cannot be made or a start-up check failed this call). */
sqlitcb *CheckGlobInit(void);
#ifndef TSN_THREADSAFE
/* The block once the first CheckGlobInit has begun its start-up checks (NULL before): the checks run once. */
extern sqlitcb *sq_started_block;
#endif
/* A new block filled by globfill, or NULL when out of memory. */
sqlitcb *GlobInit(void);
void globfill(sqlitcb *block);
/* The first call's checks and the option flags of the configuration, run once for a new block: 0, or
 * the error (recorded). */
int globstart(sqlitcb *block);
/* The block without making it: NULL before the first CheckGlobInit. */
sqlitcb *getsqlitcb(void);
int checkSqliApi(void);
int chkAPIerr(int code, sqlitcb *block);

/* Start of every public call: resets sqlca, SQLSTATE and the diagnostics; returns SQLCODE afterwards. */
int32_t _sqclrca(sqlitcb *block);

/* Record an error (see the control block's rules); both return code. Rare: a path that records an error
 * is laid out away from the ones that do not. */
TSN_RARE int32_t _iqseterr(int32_t code);
TSN_RARE int32_t _iqset2err(int32_t code, int32_t isam, const char *text);
/* Records n - 400. */
TSN_RARE int32_t _sqseterr(int32_t n);
void setisamerr(int32_t isam, sqlitcb *block);

/* First error of a reply: saved by _iqseterr, restored at the reply's end. */
void save_first_sqlca(struct sqlca_s *ca, sqlitcb *block);
void restore_sqlca(struct sqlca_s *ca, sqlitcb *block);

/* The WHENEVER STOP dump on the standard error stream. */
void sqli_stop_whenever(void);
/* Stores flag in the current connection's reparse word; returns flag. */
int32_t sqlreparse(int32_t flag);

/* A new block of size bytes after freeing buffer (contents are not kept); NULL when out of memory. */
void *_sqrealloc(void *buffer, int32_t size);
/* buffer when capacity >= needed (a new block of capacity bytes when there is none), else _sqrealloc. */
void *_sqchkrealloc(void *buffer, int32_t capacity, int32_t needed);

/* Convenience views of the block's status records. */
static inline struct sqlca_s *sq_ca(sqlitcb *block) { return block->sqlca_ptr; }
static inline int32_t sq_code(const sqlitcb *block) { return *block->sqlcode_ptr; }

#ifdef __cplusplus
}
#endif

#include "sqli/hostvars/dbapicode.h"

#endif
