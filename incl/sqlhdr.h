/*
 * What a C program needs to run SQL through the embedded-SQL runtime: the statement records it owns, the
 * statement, dynamic-SQL, DESCRIBE and cursor entry points, and the application-settable globals.
 *
 * Every entry point records its outcome in sqlca, SQLCODE and SQLSTATE (sqlca.h) and returns SQLCODE
 * (0 success, 100 no rows, a statement type for DESCRIBE of a statement other than SELECT, negative an
 * error), or -1 without touching sqlca when the runtime's control block cannot be made. The first int
 * argument of the entry points that have one is an interface version word and is not read.
 */
#ifndef TSN_INCL_SQLHDR_H
#define TSN_INCL_SQLHDR_H

#include <stddef.h>
#include <stdint.h>

#include "sqlca.h"
#include "sqlda.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record of a static statement run by sqli_stmt: all zero before its first run; afterwards the type
 * the server reported and the server's statement id (-1 when the server holds no prepared copy). */
typedef struct sqstmt {
    int16_t stmt_type;
    int16_t stmt_id;
} sqstmt;

struct sqcoldesc; /* column description of a described statement (runtime-private) */

/*
 * The record of a prepared statement or cursor. Records of prepared statements and declared cursors are
 * made and owned by the runtime (sqli_prep, sqli_curs_locate); a program that runs a singleton SELECT or
 * EXECUTE PROCEDURE through sqli_slct or sqli_proc_exec passes a record of its own, zeroed before first
 * use, and does not touch its fields.
 */
typedef struct sqcursor {
    struct sqcursor *_SQCcursptr;    /* the linked record (cursor <-> prepared statement) */
    int16_t stmt_type;               /* 0 unused, -1 after reset */
    int16_t stmt_id;                 /* -1 none */
    int16_t ncols;                   /* items of col_desc */
    int16_t nin;                     /* items of in_vars */
    int16_t nout;                    /* items of out_vars */
    int16_t nrettype;                /* items of _SQCrettype */
    int16_t row_count;               /* rows in the fetch buffer (or room / pending rows of an insert buffer) */
    int16_t row_size;                /* 0 for rows of variable length */
    int32_t buffer_size;
    uint32_t flags;                  /* SQC_* (sqli/statement/sqcursor.h) */
    int32_t first_row;               /* numbers of the first and last buffered rows */
    int32_t last_row;
    struct sqlvar_struct *in_vars;   /* host-variable lists recorded at DECLARE */
    struct sqlvar_struct *out_vars;
    struct sqlvar_struct *_SQCrettype;
    struct sqcoldesc *col_desc;
    struct sqlda *in_desc;           /* input descriptions */
    char **cmd_text;                 /* NULL-terminated array of text pieces, owned */
    char *name_area;                 /* column names of the describe reply, NUL-terminated names */
    char *buf_start;                 /* fetch or insert buffer */
    char *buf_pos;                   /* fill (or read) position in it */
    char *_SQCname;                  /* owned */
    char *name_area_dbapi;           /* name_area translated by the DBAPICODE table */
    int32_t coll_marker;             /* 1 while the statement works on a collection host variable */
    void *coll_handle;               /* collection statements: the value and its cursor */
    void *coll_pos;
    int32_t *_SQCcl_tupleinfo;       /* lengths of variable-length rows */
    int16_t var_col_count;           /* non-zero: variable-row mode */
    int16_t defer_open_state;        /* 0 not opened, 1 open deferred, 2 opened by FETCH now, 3 opened */
    char *saved_in_desc_name;        /* owned copies kept for a deferred open */
    struct sqlda *saved_in_vars;
    int32_t row_counter;             /* rows done by a variable-row INSERT */
    int32_t name_area_len;           /* bytes of name_area, its last byte a terminator */
    void *cl_literals;               /* collection statements: working literal values, */
    void *cl_literal_template;       /* the untouched copy, */
    char *cl_colnames;               /* the column name list */
    int32_t cl_listpos;              /* and the LIST insert position */
    void *old_copy;                  /* old-layout copy of this record */
    void *fp_call;                   /* scratch record of a routine call: the exchange under way */
} sqcursor;

/* Process-wide settings read by DESCRIBE and FETCH: the least fetch-buffer size (defaults 4096), the
 * fetch-array size (0: none), and the deferral of replies (OPTMSG; 1 on). */
extern int16_t FetBufSize;
extern int32_t BigFetBufSize;
extern int16_t FetArrSize;
extern int32_t OptMsg;

/* Statements that are not cursors. The collection arguments (literal values, column names, cursor record,
 * statement type, LIST position) are read only when the collection flag is set. */
int sqli_stmt(int version, sqstmt *record, char **texts, int count, struct sqlvar_struct *items,
              val_t *values, void *literals, char *colnames, sqcursor *cursor, int stmt_type, int listpos,
              int collflag);
int sqli_slct(int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
              int outcount, struct sqlvar_struct *outitems, int convert, int unused, char *colnames,
              int collflag);
/* Singleton SELECT with value records as its inputs (host-language runtimes). */
int sqli_slct_values(int version, sqcursor *record, char **texts, int count, val_t *values, int outcount,
                     struct sqlvar_struct *outitems, int convert, int unused);
int sqli_db_open(const char *name, int mode);
int sqli_db_close(void);
int sqli_proc_create(const char *filename);
int sqli_proc_exec(int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
                   int outcount, struct sqlvar_struct *outitems, int convert, int closeflag);
int sqli_proc_exec_2(int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
                     int outcount, struct sqlvar_struct *outitems, int named, int convert, int closeflag);

/* Statement and cursor records. Flags of sqli_curs_locate: kind in the low bits (0 cursor, 1 statement,
 * 2 either), 0x100 the name is taken as given (not checked as an identifier), 0x200 its case is kept. */
#define SQLI_LOCATE_CURSOR    0
#define SQLI_LOCATE_STATEMENT 1
#define SQLI_LOCATE_EITHER    2
#define SQLI_LOCATE_CHECKED   0x100
#define SQLI_LOCATE_KEEPCASE  0x200
sqcursor *sqli_curs_locate(int version, const char *name, int flags);
/* Option bits of DECLARE: SCROLL and WITH HOLD. */
#define SQLI_DECL_SCROLL 0x20
#define SQLI_DECL_HOLD   0x1000
int sqli_curs_decl_stat(int version, sqcursor *record, const char *name, char **texts, struct sqlda *in,
                        struct sqlda *out, int options, void *literals, char *colnames, int stmt_type,
                        int listpos, int collflag);
int sqli_curs_decl_dynm(int version, sqcursor *cursor, const char *name, sqcursor *stmt, int options,
                        int collflag);
/* Modes: 2 automatic free on for all cursors, 3 off for all, 1 on for this cursor, 0 off for it. In the
 * XA-style cursor library every other mode names the cursor, and the first argument chooses: not 0 on,
 * 0 off. */
int sqli_autofree_set(int version, sqcursor *record, int mode);
int sqli_defprep_set(int version, int value);

/* Dynamic SQL. */
sqcursor *sqli_prep(int version, const char *name, const char *text, void *literals, char *colnames,
                    int stmt_type, int listpos, int collflag);
int sqli_exec(int version, sqcursor *record, struct sqlda *in, const char *indesc, val_t *values,
              struct sqlda *out, const char *outdesc, int singleton);
int sqli_exec_immed(int version, const char *text);
/* DESCRIBE into a new sqlda (*result; free it with free()) or into the system descriptor named descname. */
int sqli_describe_stmt(int version, sqcursor *record, struct sqlda **result, const char *descname);
int sqli_describe_input_stmt(int version, sqcursor *record, struct sqlda **result, const char *descname);
int sqli_describe_output_stmt(int version, sqcursor *record, struct sqlda **result, const char *descname);
/* Older forms of EXECUTE and DESCRIBE. */
int _iqxecute(sqcursor *record, int count, struct sqlvar_struct *items, val_t *values);
int _iqdscribe(sqcursor *record, struct sqlda **result, const char *descname);
int _iqdscribeinput(sqcursor *record, struct sqlda **result, const char *descname);

/*
 * Named system descriptors (ALLOCATE, DEALLOCATE, GET and SET DESCRIPTOR). A descriptor has the layout of
 * an sqlda whose items own their data; names are 1 to 128 bytes (trailing blanks do not count). GET and
 * SET take a list of entries, ended by an entry whose item code is 0; item number -1 with COUNT asks for
 * (or sets) the item count through the first entry, which then has item code 0. With xopen non-zero TYPE
 * and the indicator type use the X/Open type codes. Each returns SQLCODE.
 */
enum {
    SQLDESC_TYPE = 1,
    SQLDESC_LENGTH = 2,
    SQLDESC_PRECISION = 3,
    SQLDESC_NULLABLE = 4,
    SQLDESC_INDICATOR = 5,
    SQLDESC_DATA = 6,
    SQLDESC_NAME = 7,
    SQLDESC_SCALE = 8,
    SQLDESC_ILEN = 9,
    SQLDESC_ITYPE = 10,
    SQLDESC_IDATA = 11,
    SQLDESC_EXTYPEID = 12,
    SQLDESC_EXTYPENAME = 13,
    SQLDESC_EXTYPENAMELEN = 14,
    SQLDESC_EXTYPEOWNERLEN = 15,
    SQLDESC_EXTYPEOWNERNAME = 16,
    SQLDESC_SOURCETYPE = 17,
    SQLDESC_SOURCEID = 18
};
/* One entry of a GET or SET DESCRIPTOR list: the host variable, the item, the host variable's C host type
 * and length, and the qualifier of a DATETIME or INTERVAL host value given as text. */
struct sqldesc_item {
    void *hostvar;
    int16_t item;
    int16_t hosttype;
    int32_t hostlen;
    int16_t qualifier;
    char reserved[38];
};
int sqli_desc_alloc(const char *name, int count);
int sqli_desc_dealloc(const char *name);
int sqli_desc_get(const char *name, int itemno, struct sqldesc_item *items, int xopen);
int sqli_desc_set(const char *name, int itemno, struct sqldesc_item *items, int xopen);
/* Frees the data buffer a descriptor item owns. */
void tsn_free_sqldata(struct sqlvar_struct *item);

/* The server-driven file operation whose FILE reply code (98) the caller has just read from the current
 * connection; the answer is sent at once. */
struct sqlitcb;
void pl_sqli_file_to_file(struct sqlitcb *block);

/* Cursors. Open kinds: 0 and 1 as generated, 2 the open performed by the first FETCH. */
int sqli_curs_open(int version, sqcursor *cursor, struct sqlda *in, const char *indesc, val_t *values,
                   int kind, int reoptimise);
int sqli_curs_close(int version, sqcursor *cursor);
int sqli_curs_flush(int version, sqcursor *cursor);
int sqli_curs_free(int version, sqcursor *record);

/* FETCH. Kinds of a fetch target; a cursor declared without SCROLL takes NEXT only. */
#define SQLI_FETCH_NEXT     1
#define SQLI_FETCH_PRIOR    2
#define SQLI_FETCH_FIRST    3
#define SQLI_FETCH_LAST     4
#define SQLI_FETCH_CURRENT  5
#define SQLI_FETCH_ABSOLUTE 6
#define SQLI_FETCH_RELATIVE 7
/* What is fetched: the position of ABSOLUTE and RELATIVE, the kind, and whether a NULL fetched into a
 * host variable without indicator is an error (-467). */
typedef struct sqfetchspec {
    int32_t position;
    int32_t kind;
    int32_t need_indicator;
} sqfetchspec;
/* The next (or specified) row into the output list, the named descriptor outdesc, or the host variables
 * recorded at DECLARE; position, when it has an item, gives the ABSOLUTE or RELATIVE position. SQLCODE:
 * 100 when there is no such row. With FetArrSize above 0 one call fills arrays of host variables with
 * a whole batch of rows (sqlca.sqlerrd[2]: rows delivered). */
int sqli_curs_fetch(int version, sqcursor *cursor, struct sqlda *position, struct sqlda *out, const char *outdesc,
                    sqfetchspec *spec);
/* The same with the lists given as counts and items. */
int _iqnftch(sqcursor *cursor, int poscount, struct sqlvar_struct *positems, int outcount,
             struct sqlvar_struct *outitems, int kind, int32_t position, int need_indicator);

/* PUT of one row into an insert cursor: the row is buffered and the buffered rows go to the server when
 * the buffer is full, when the row holds a BYTE or TEXT value, and at FLUSH, CLOSE and COMMIT. The row is
 * taken from in, the named descriptor indesc, or the host variables recorded at DECLARE. After a value
 * that cannot be converted the rows buffered before it are sent and sqlca.sqlerrd[2] says how many.
 * SQLCODE. */
int sqli_curs_put(int version, sqcursor *cursor, struct sqlda *in, const char *indesc);
/* The same with the row as count items (or, without items, value records). */
int _iqinsput(sqcursor *cursor, int count, struct sqlvar_struct *items, val_t *values);
/* The SERIAL8 value of the last insert on this process's connections into *value. */
void tsn_getserial8(tsn_int8_t *value);

#ifdef __cplusplus
}
static_assert(sizeof(struct sqldesc_item) == 56, "descriptor item list layout");
static_assert(offsetof(struct sqldesc_item, hostlen) == 12, "descriptor item list layout");
static_assert(offsetof(struct sqldesc_item, qualifier) == 16, "descriptor item list layout");
#else
_Static_assert(sizeof(struct sqldesc_item) == 56, "descriptor item list layout");
#endif

#endif
