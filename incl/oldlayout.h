/*
 * Records in the shorter layouts of programs built against the runtime's older declarations, and their
 * conversion to and from the current records of sqlhdr.h, sqlda.h and value.h: an old record is turned
 * into a current one before a runtime call and copied back after it.
 *
 * A current statement record keeps a pointer to its old-layout copy (getcur7fr9), and a process-wide
 * list maps each such copy back to its current record (getcur9fr7, getcur9). Nothing here talks to a
 * server. Functions that fail record -406 (out of memory) and return NULL or -1.
 */
#ifndef TSN_INCL_OLDLAYOUT_H
#define TSN_INCL_OLDLAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "sqlda.h"
#include "sqlhdr.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlitcb;

/* Old statement or cursor record. */
typedef struct sqcursor7 {
    struct sqcursor *linked;
    int16_t stmt_type;
    int16_t stmt_id;
    uint16_t flags;                   /* the low 16 bits of the current flags */
    int16_t ncols;
    int16_t nin;
    int16_t nout;
    int16_t row_count;
    int16_t row_size;
    int16_t buffer_size;
    struct sqlvar_struct *in_vars;
    struct sqlvar_struct *out_vars;
    char **cmd_text;
    struct sqcoldesc *col_desc;
    char *name_area;
    char *buf_start;
    char *buf_pos;
    char *name;
    struct sqlda *in_desc;
    int32_t first_row;
    int32_t last_row;
    char *name_area_dbapi;
    int16_t defer_open_state;
    char *saved_in_desc_name;
    struct sqlda *saved_in_vars;
    uint16_t options;                 /* SQ7_OPT_* */
} sqcursor7;

/* Option bits of the old record; each stands for one bit of the current flags. */
#define SQ7_OPT_REOPT        0x0001  /* open with re-optimisation */
#define SQ7_OPT_SERVERCLOSED 0x0002  /* closed by the server */
#define SQ7_OPT_CLOSEDONCE   0x0004  /* closed at least once */
#define SQ7_OPT_PREPARED     0x0008  /* made by PREPARE */
#define SQ7_OPT_AUTOFREE_NOW 0x0010  /* automatic free requested at this OPEN */
#define SQ7_OPT_DEFPREP      0x0100  /* PREPARE sent without waiting */

/* Old sqlvar item. */
typedef struct sqlvar7 {
    int16_t sqltype;
    int16_t sqllen;
    int32_t reserved1;       /* not converted */
    char *sqldata;
    int16_t *sqlind;
    char *sqlname;
    char reserved2[8];       /* not converted */
    int16_t sqlitype;
    int16_t sqlilen;
    char *sqlidata;
} sqlvar7;

/* Old sqlda. */
#define SQLDA7_NAMELEN 20
typedef struct sqlda7 {
    int16_t sqld;
    struct sqlvar7 *sqlvar;
    char desc_name[SQLDA7_NAMELEN];
    int16_t desc_occ;
} sqlda7;

/* Old value record: the value area starts on an 8-byte boundary. */
typedef struct val7 {
    int16_t v_type;
    int16_t v_ind;
    int16_t v_prec;
    union {
        char v_area[56];
        double v_align;
    };
} val7_t;

/* Old host-variable list record; a list ends with a record whose length and type fields are 0. */
typedef struct hostvar7 {
    void *data;
    int16_t length;
    int16_t type;
    int16_t qualifier;
    int16_t flags;
} hostvar7;

/* Current host-variable list record; a list ends with an all-zero record. */
typedef struct hostvar9 {
    void *data;
    int16_t length;
    int16_t type;
    int32_t qualifier;
    int16_t flags;
    int16_t reserved1;
    int32_t reserved2;
    void *reserved3;
} hostvar9;

/* Statement records. */
sqcursor7 *getcur7fr9(sqcursor *current);
sqcursor *getcur9fr7(sqcursor7 *old, int *created);
sqcursor *getcur9(sqcursor7 *old);
void updatecur7(sqcursor7 *old, sqcursor *current, int free_current, struct sqlitcb *block);
void copycurs7to9(const sqcursor7 *old, sqcursor *current);
void copycurs9to7(const sqcursor *current, sqcursor7 *old);

/* Descriptors and items. input chooses the control block's slot (1 input, 0 output). */
struct sqlda *getda9fr7(sqlda7 *old, int input, struct sqlitcb *block);
void updateda7(struct sqlda *current, sqlda7 *old, int input, int copy_back, struct sqlitcb *block);
struct sqlvar_struct *getvar9fr7(sqlvar7 *old, int count, int input, struct sqlitcb *block);
int copyda7to9(const sqlda7 *old, struct sqlda *current, int allocate);
int copyda9to7(const struct sqlda *current, sqlda7 *old, int allocate);
void copysvar7to9(const sqlvar7 *old, struct sqlvar_struct *current, int count);
void copysvar9to7(const struct sqlvar_struct *current, sqlvar7 *old, int count);
void freesqlvar(struct sqlvar_struct *items, struct sqlvar_struct *keep);

/* Value records and host-variable lists. */
val_t *getval9fr7(const val7_t *old, int count);
void copyval7to9(const val7_t *old, val_t *current, int count);
int copyhvar7to9(const hostvar7 *old, hostvar9 **out);

/* The list of old-layout copies: insert (0, or -1 with -406), look up, delete (the table goes with its
 * last entry); each returns or takes the old record's address. */
int add2curlist(void *old, sqcursor *current);
sqcursor *findfrcurlist(void *old);
void *delfrcurlist(void *old);

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define TSN_OLD_ASSERT static_assert
#else
#define TSN_OLD_ASSERT _Static_assert
#endif
TSN_OLD_ASSERT(sizeof(sqcursor7) == 152, "old record layout");
TSN_OLD_ASSERT(offsetof(sqcursor7, buffer_size) == 24, "old record layout");
TSN_OLD_ASSERT(offsetof(sqcursor7, in_vars) == 32, "old record layout");
TSN_OLD_ASSERT(offsetof(sqcursor7, first_row) == 104, "old record layout");
TSN_OLD_ASSERT(offsetof(sqcursor7, defer_open_state) == 120, "old record layout");
TSN_OLD_ASSERT(offsetof(sqcursor7, options) == 144, "old record layout");
TSN_OLD_ASSERT(sizeof(sqlvar7) == 56, "old sqlvar layout");
TSN_OLD_ASSERT(offsetof(sqlvar7, sqldata) == 8, "old sqlvar layout");
TSN_OLD_ASSERT(offsetof(sqlvar7, sqlitype) == 40, "old sqlvar layout");
TSN_OLD_ASSERT(offsetof(sqlvar7, sqlidata) == 48, "old sqlvar layout");
TSN_OLD_ASSERT(sizeof(sqlda7) == 40, "old sqlda layout");
TSN_OLD_ASSERT(offsetof(sqlda7, desc_name) == 16, "old sqlda layout");
TSN_OLD_ASSERT(offsetof(sqlda7, desc_occ) == 36, "old sqlda layout");
TSN_OLD_ASSERT(sizeof(val7_t) == 64, "old value layout");
TSN_OLD_ASSERT(offsetof(val7_t, v_area) == 8, "old value layout");
TSN_OLD_ASSERT(sizeof(hostvar7) == 16, "old host-variable record layout");
TSN_OLD_ASSERT(sizeof(hostvar9) == 32, "host-variable record layout");
TSN_OLD_ASSERT(offsetof(hostvar9, qualifier) == 12, "host-variable record layout");
TSN_OLD_ASSERT(offsetof(sqcursor, buffer_size) == 24, "statement record layout");
TSN_OLD_ASSERT(offsetof(sqcursor, old_copy) == 224, "statement record layout");
#undef TSN_OLD_ASSERT
#endif

#endif
