/*
 * The statement or cursor record (sqcursor) and its list node (sqcurnode) on a connection's statement
 * list. The reply loop fills rows, row ids and flags into it; PREPARE, DESCRIBE, OPEN, FETCH and PUT keep
 * the rest. Only the record lives here; the code that manages records lives with the statement code.
 */
#ifndef TSN_SQLI_SQCURSOR_H
#define TSN_SQLI_SQCURSOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sqlvar_struct;
struct sqlda;

/* Flags of a statement record. */
enum {
    SQC_STATIC = 0x1,             /* declared on a static statement text */
    SQC_OPEN = 0x2,
    SQC_DONE = 0x4,               /* done reply received */
    SQC_HASID = 0x8,              /* known to the server by id */
    SQC_NONAME = 0x10,            /* do not send the cursor name */
    SQC_SCROLL = 0x20,
    SQC_IDVALID = 0x40,
    SQC_SCROLLUNSURE = 0x80,      /* scroll position uncertain after a failed scroll fetch */
    SQC_LINKED = 0x100,           /* statement has a cursor declared on it */
    SQC_TEMPORARY = 0x200,        /* temporary record of a one-shot statement */
    SQC_NOAUTOFREE = 0x400,
    SQC_AUTOFREE = 0x800,
    SQC_HOLD = 0x1000,
    SQC_RETTYPE1 = 0x2000,
    SQC_RETTYPE2 = 0x4000,
    SQC_RETTYPE3 = 0x8000,
    SQC_CLOSEDONCE = 0x10000,
    SQC_PREPARED = 0x20000,
    SQC_AUTOFREE_NOW = 0x40000,
    SQC_DEFPREP = 0x80000,        /* PREPARE sent without waiting for its reply */
    SQC_REOPT = 0x100000,
    SQC_SERVERCLOSED = 0x200000,  /* closed by the server */
    SQC_XA_UNPREPARED = 0x400000,
    SQC_XA_PREPARED = 0x800000,
    SQC_XA_STALE = 0x2000000
};

/* Statement types of the describe reply that the runtime tests. */
enum { SQ_STMT_SELECT = 2, SQ_STMT_INSERT = 6, SQ_STMT_EXECPROC = 56 };

/* Tuple-length list of variable-length rows: header words, then capacity + 1 row lengths. */
enum { SQ_TUPINFO_INDEX = 0, SQ_TUPINFO_TOTAL = 1, SQ_TUPINFO_CAPACITY = 2, SQ_TUPINFO_ROWS = 3,
       SQ_TUPINFO_STEP = 10 };

typedef struct sqcursor {
    struct sqcursor *_SQCcursptr;    /* the linked record */
    int16_t stmt_type;               /* 0 unused, -1 after reset */
    int16_t stmt_id;                 /* -1 none */
    int16_t ncols;
    int16_t nin;
    int16_t nout;
    int16_t nrettype;
    int16_t row_count;               /* rows in the fetch buffer (or pending rows of an insert buffer) */
    int16_t row_size;                /* 0 for rows of variable length */
    int32_t buffer_size;
    uint32_t flags;                  /* SQC_* */
    int32_t first_row;               /* numbers of the first and last buffered rows */
    int32_t last_row;
    struct sqlvar_struct *in_vars;
    struct sqlvar_struct *out_vars;
    void *_SQCrettype;
    void *col_desc;
    void *in_desc;
    char **cmd_text;                 /* NULL-terminated array of text pieces, owned */
    char *name_area;
    char *buf_start;                 /* fetch or insert buffer */
    char *buf_pos;                   /* fill (or read) position in it */
    char *_SQCname;
    char *name_area_dbapi;
    int32_t coll_marker;
    void *coll_handle;
    void *coll_pos;
    int32_t *_SQCcl_tupleinfo;       /* SQ_TUPINFO_* words, then the row lengths */
    int16_t var_col_count;           /* non-zero: variable-row mode */
    int16_t defer_open_state;
    char *saved_in_desc_name;
    struct sqlda *saved_in_vars;
    int32_t row_counter;             /* rows done by a variable-row INSERT */
} sqcursor;

/* Row-warning bitmap record of a statement: one bit per buffered row. */
typedef struct sqdrw_store {
    unsigned char *bitmap;
    int32_t state;                   /* 1 once bits have been set for the current buffer */
    int32_t capacity;                /* rows */
    int32_t sized;
} sqdrw_store;

typedef struct sqcurnode {
    uint32_t kind;                   /* 0 cursor, 1 prepared statement */
    sqcursor cursor;
    sqdrw_store drw;
    void *xa_xid;                    /* NULL, or a copy of the transaction id */
    struct sqcurnode *next;
} sqcurnode;

#ifdef __cplusplus
}
#endif

#endif
