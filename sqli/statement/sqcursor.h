/*
 * Statement and cursor records inside the runtime: the record's flags, its list node (sqcurnode) on the
 * connection's statement list, the column descriptions of a described statement, and the operations that
 * find, link, reset, release and remove records. The record itself (sqcursor) is public (sqlhdr.h).
 *
 * A record lives on the list of the connection on which it was located, most recently located first, from
 * locate (PREPARE, DECLARE) to FREE, automatic free, CLOSE DATABASE or the end of the connection. A cursor
 * declared on a prepared statement points to the statement's record and, while the statement has exactly
 * this cursor, the statement points back (SQC_LINKED on the statement).
 */
#ifndef TSN_SQLI_SQCURSOR_H
#define TSN_SQLI_SQCURSOR_H

#include <stdint.h>
#include <stdio.h>

#include "sqlhdr.h"
#include "sqli/connection/connrec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlitcb;
struct connp;

/* Flags of a statement record. */
enum {
    SQC_STATIC = 0x1,             /* declared on a static statement text */
    SQC_OPEN = 0x2,
    SQC_DONE = 0x4,               /* done reply received */
    SQC_HASID = 0x8,              /* known to the server by id: prepared, or declared on a prepared statement */
    SQC_NONAME = 0x10,            /* do not send the cursor name */
    SQC_SCROLL = 0x20,
    SQC_IDVALID = 0x40,           /* the statement id is valid for this cursor */
    SQC_SCROLLUNSURE = 0x80,      /* scroll position uncertain after a failed scroll fetch */
    SQC_LINKED = 0x100,           /* statement has a cursor declared on it */
    SQC_TEMPORARY = 0x200,        /* temporary record of a one-shot statement */
    SQC_NOAUTOFREE = 0x400,
    SQC_AUTOFREE = 0x800,
    SQC_HOLD = 0x1000,
    SQC_RETTYPE1 = 0x2000,        /* return types sent */
    SQC_RETTYPE2 = 0x4000,        /* return types decide the variable-column count */
    SQC_RETTYPE3 = 0x8000,        /* return types of PUT values sent */
    SQC_CLOSEDONCE = 0x10000,
    SQC_PREPARED = 0x20000,       /* made by PREPARE */
    SQC_AUTOFREE_NOW = 0x40000,   /* automatic free requested at this OPEN */
    SQC_DEFPREP = 0x80000,        /* PREPARE sent (or only recorded) without waiting for its reply */
    SQC_REOPT = 0x100000,         /* open with re-optimisation */
    SQC_SERVERCLOSED = 0x200000,  /* closed by the server */
    SQC_XA_UNPREPARED = 0x400000, /* XA copy, not yet prepared in this transaction */
    SQC_XA_PREPARED = 0x800000,   /* XA copy prepared in this transaction */
    SQC_XA_STALE = 0x2000000,     /* XA copy that must be prepared again */
    SQC_TYPESASKED = 0x4000000    /* the server may still hold output types an execution asked for */
};
enum { SQC_RETTYPE_BITS = SQC_RETTYPE1 | SQC_RETTYPE2 | SQC_RETTYPE3 };

/* Statement types the runtime tests. */
enum {
    SQ_STMT_DATABASE = 1,
    SQ_STMT_SELECT = 2,
    SQ_STMT_SELECT_INTO = 3,
    SQ_STMT_INSERT = 6,
    SQ_STMT_CREATEDB = 12,
    SQ_STMT_DROPDB = 13,
    SQ_STMT_REVOKE = 19,
    SQ_STMT_CLOSEDB = 31,
    SQ_STMT_COMMIT = 35,
    SQ_STMT_ROLLBACK = 36,
    SQ_STMT_STARTDB = 38,
    SQ_STMT_EXECPROC = 56
};

/* Deferred-open states. */
enum { SQ_DEFER_NONE = 0, SQ_DEFER_PENDING = 1, SQ_DEFER_OPENING = 2, SQ_DEFER_OPENED = 3 };

/* Tuple-length list of variable-length rows: header words, then capacity + 1 row lengths. */
enum { SQ_TUPINFO_INDEX = 0, SQ_TUPINFO_TOTAL = 1, SQ_TUPINFO_CAPACITY = 2, SQ_TUPINFO_ROWS = 3,
       SQ_TUPINFO_STEP = 10 };

/* Flags of a column description. */
enum {
    SQD_NULLABLE = 0x1,
    SQD_DISTINCT = 0x2,
    SQD_LVARCHAR = 0x4,           /* LVARCHAR-based */
    SQD_BOOLEAN = 0x8,            /* BOOLEAN-based */
    SQD_BUILTIN_DISTINCT = 0x10,  /* distinct type over a built-in type */
    SQD_UDT1000 = 0x20,           /* user-defined type with wire flag 0x1000 */
    SQD_WIRE1000 = 0x40           /* wire flag 0x1000 */
};

/* One column of a described statement. */
typedef struct sqcoldesc {
    uint16_t name_offset;         /* into the record's name area */
    int16_t coltype;              /* SQL type code, or 40 for a distinct type over a built-in type */
    uint32_t colword;             /* second field of the column item, kept */
    uint32_t xid;                 /* extended type id */
    int16_t typename_len;
    int16_t ownername_len;
    char *type_name;              /* owned; extended describes only */
    char *owner_name;
    int16_t ext_words[2];         /* kept from the extended describe */
    uint32_t source_type;         /* built-in type of a distinct type over one */
    int32_t length;
    uint32_t base_length;         /* length of a distinct type over a built-in type */
    int16_t flags;                /* SQD_* */
    /* First column of a description read from a describe reply: a number no other description has had,
     * so that what was worked out from the columns is known to still hold without reading them again;
     * 0 for descriptions made any other way and while one is being read. */
    uint64_t serial;
} sqcoldesc;

/* Row-warning bitmap record of a statement: one bit per buffered row. */
typedef struct sqdrw_store {
    unsigned char *bitmap;
    int32_t state;                /* 1 once bits have been set for the current buffer */
    int32_t capacity;             /* rows */
    int32_t sized;
} sqdrw_store;

/* Kinds of list node; a search may also ask for either. */
enum { SQ_KIND_CURSOR = 0, SQ_KIND_STATEMENT = 1, SQ_KIND_EITHER = 2 };

typedef struct sqcurnode {
    uint32_t kind;                /* SQ_KIND_CURSOR or SQ_KIND_STATEMENT */
    sqcursor cursor;
    sqdrw_store drw;
    struct sq_xid *xa_xid;        /* NULL, or a copy of the transaction id current at locate */
    struct connp *held_on;        /* XA-style build: the connection whose server session knows the record's
                                   * statement (prepared or opened there), NULL before one does */
    struct sqcurnode *next;
} sqcurnode;

/* The list that holds a connection's records: its own, or in the XA-style build the process's one list
 * whatever the connection (in the ordinary build NULL without a connection). */
sqcurnode **_sqcurlist(struct connp *conn);
/* The address of the list head of the block's current connection, NULL without a connection. */
sqcurnode **_sqgetchlist(struct sqlitcb *block);
/* The list node of a record on the current connection's list, or NULL. */
sqcurnode *_sqcurnode_of(const sqcursor *record);
/* The row-warning bitmap record of a statement on the current connection's list, or NULL. */
sqdrw_store *_iqlocate_drw_store(sqcursor *record);
/* The same for a record on the list of the connection given, which the caller has at hand. */
sqdrw_store *_sqdrw_store_on(sqcursor *record, struct connp *conn);

/* Command texts: copy (0, or -1 out of memory: the record is then without text), compare (0 equal),
 * free. */
int _sqcopycmdtxt(sqcursor *record, char **texts);
int _sqcmpcmdtxt(char **first, char **second);
void _sqfrcmdtxt(char **texts);

/* Resets a record for its first use (only a record whose statement type is 0). */
void _sqsetup(sqcursor *record);
/* 1 when the record linked both ways with this one holds pointer among the memory they share. */
int _sqshared(const sqcursor *record, const void *pointer);
/* Frees the server-related memory of a record (descriptions, names, buffer, return types). */
void _sqfrcmem(sqcursor *record);
/* RELEASE of a record's server statement (when it has one of its own), then reset and unlink. */
void _sqrelease_cursor(sqcursor *record, struct sqlitcb *block);
/* Unlinks and frees a record; *record is cleared. */
void _sqremove_cursor(sqcursor **record, struct sqlitcb *block);
/* Automatic free of a record and of its linked record. */
void _sqautofree(sqcursor *record, struct sqlitcb *block);
/* Copies the server information of from (a prepared statement) into to (its cursor). */
void _sqstealinfo(sqcursor *to, sqcursor *from);
/* Frees a return-type array of count items and their strings. */
void freerettype(struct sqlvar_struct *items, int count);
/* Frees an input-description list. */
void free_desc(struct sqlda *desc);
/* A description serial not handed out before (never 0). */
uint64_t _sqnewdescserial(void);
/* Frees the column descriptions of count columns. */
void freedbfd(sqcoldesc *desc, int count);
/* The saved input copy of a deferred open: save (0, or -406 recorded), free. */
int save_idesc(sqcursor *cursor, const char *descname, struct sqlda *in, struct sqlitcb *block);
void free_idesc(sqcursor *cursor);

/* XA bookkeeping of prepared statements. */
int xa_cmp_xids(const struct sq_xid *first, const struct sq_xid *second);
int is_orig_declared(sqcursor *record);
/* 0, or -1 without a control block. */
int mark_xa_re_prep(const char *name);

/* The cursor is deferrable: OPTOFC connection that can defer, and not an INSERT. */
int _sqdeferrable(const sqcursor *cursor, struct sqlitcb *block);
/* The same on the connection given (NULL: not deferrable). Inline: every FETCH of a buffered row asks. */
static inline int sq_deferrable_on(const sqcursor *cursor, const struct connp *conn)
{
    enum { kCap0Defer = 0x80 };
    return cursor != NULL && conn != NULL && conn->optofc != 0 && (conn->capabilities[0] & kCap0Defer) != 0
           && cursor->stmt_type != SQ_STMT_INSERT;
}
/* Automatic free applies to the cursor (its own setting, or the global one). */
int _sqautofree_wanted(const sqcursor *cursor, struct sqlitcb *block);
/* The server keeps prepared statements across XA transactions (capability byte 2 bit 0x80 or 0x40). */
int _sqxa_keeps_statements(struct sqlitcb *block);

/* Close core shared by CLOSE and FREE (freeing 0 or 1); SQLCODE. */
int relcursor(sqcursor *cursor, int freeing, struct sqlitcb *block);
/* End of a transaction (kind 35 commit, others roll back): 0, or -1 when a flush failed. */
int _sqxclose(int kind, struct sqlitcb *block);
/* Closes every open cursor / frees every record of the current connection (the XA-style build: of the
 * process). */
void _sqclose_cursors(struct sqlitcb *block);
void _sqfree_cursors(struct sqlitcb *block);
/* The current connection's server session leaves its database or ends: closes its open cursors / frees
 * its records. In the XA-style build only the records whose statements that session knows; the others
 * stay on the process's list. */
void _sqclose_session_cursors(struct sqlitcb *block);
void _sqfree_session_cursors(struct sqlitcb *block);

/* Which server session knows a record's statement (the XA-style build, where records outlive the
 * connection current when they were made; the ordinary build keeps nothing and answers NULL): the current
 * connection's from now on; and the connection, other than the current one, whose session it is, or NULL
 * (then requests go to the current connection). A record whose connection is gone is taken for closed. */
void _sqcursor_held_here(sqcursor *record, struct sqlitcb *block);
struct connp *_sqcursor_holder(sqcursor *record, struct sqlitcb *block);

/* The cursor trace (CURSOR_TRACE): one line, flushed; nothing when trace is NULL. */
void _sqcurtrace_line(FILE *trace, const char *line);

#ifdef __cplusplus
}
#endif

#endif
