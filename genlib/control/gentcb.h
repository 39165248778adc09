/*
 * gentcb.h: the data-type and message library's control block, its error words, and the small utilities
 * that other subsystems call: a chained hash table keyed by strings, the six-bit printable encoding of
 * bytes, and a blank-string test.
 *
 * The control block is created on first use by CheckGenInit and lives until the process ends; it is
 * reached only through CheckGenInit and the accessors below, so that a thread-safe build can give each
 * thread its own block.
 */
#ifndef TSN_GENLIB_GENTCB_H
#define TSN_GENLIB_GENTCB_H

#include <stdint.h>
#include <stdio.h>

#include "datetime.h"
#include "oslib/control/ostcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Bits of gentcb.flags. */
#define GEN_TODAY_FIXED      0x1   /* today fixed by the caller */
#define GEN_DBTODAY_BUSY     0x2   /* DBTODAY being evaluated */
#define GEN_DBTODAY_VALID    0x4   /* DBTODAY offset valid */
#define GEN_DBTODAY_NONE     0x8   /* DBTODAY absent or unusable */
#define GEN_NEW_DBVER        0x10  /* the server uses the newer stored forms */
#define GEN_USEDTENV_READ    0x20
#define GEN_USEDTENV_ON      0x40
#define GEN_PREC16_ON        0x80  /* TSN_USE_PREC_16 is "1" */
#define GEN_PREC16_READ      0x100

#define GEN_PATH_MAX 260

/* The library's per-process working state. All zero at creation except msg_fd (-1). */
typedef struct gentcb {
    dec_t *dt_current;          /* fixed current DATETIME (YEAR TO FRACTION(5) digits), or NULL */
    int32_t today_slot;         /* quarter-hour slot in which today was computed; 0 none */
    int64_t today_until;        /* second since the epoch at which the cached today ends (local midnight) */
    uint32_t today_tz;          /* hash of TZ when today was computed */
    intrvl_t dbtoday_offset;    /* DBTODAY minus the current time, DAY(9) TO SECOND */
    int32_t today;              /* cached or fixed DATE of today */
    int32_t dbtoday_date;       /* today shifted by DBTODAY */
    int32_t toerrno;            /* last conversion error: 0 or a negative error number */
    char *dec_text;             /* growable buffer of decimal-to-text results */
    int32_t dec_text_size;
    int16_t esc_misuse;         /* 1 after a LIKE/MATCHES escape stood before an ordinary character */
    int32_t flags;              /* GEN_* bits */
    int32_t init_status;        /* initialisation status, 0 */
    int32_t glserror;           /* last locale-library error: 0 or -231xx */
    char cv_pending[8];         /* converted bytes not yet handed out by gcvgetc */
    int32_t cv_pending_pos;
    int32_t cv_pending_len;
    char *tessaran_dir;         /* cached RIRAVAROVIR, or the default directory */
    char msg_file_override[GEN_PATH_MAX]; /* message-file path fixed by _setmsgfile; empty: search */
    FILE *msg_stream;
    int32_t msg_fd;             /* open message file, -1 none */
    int32_t msg_count;          /* index entries of the open message file */
    char msg_leaf[GEN_PATH_MAX];
    char msg_path[GEN_PATH_MAX];
    int32_t msgtext_num;        /* message held in msgtext_buf, 0 none */
    int16_t msg_wide;           /* 0: 8-byte index entries; 1: 10-byte entries */
    int32_t msg_chunk_count;
    int16_t msg_entry_size;
    char *msg_chunk;            /* 80-byte copy of the last index chunk read */
    char *msgtext_buf;          /* 160-byte text buffer of mmsgtext */
    int32_t float_type;         /* float wire format of the current connection: 0, 1 or 2 */
    int32_t decimal_calc;       /* decimal calculation mode of value expressions */
    void *owner;                /* the thread's record (Alltcb); set by the thread-safe build only */
} gentcb;

/* Nonzero while the current database is ANSI-compliant. */
extern TSN_PER_THREAD int ansidb;
/* The ISAM error word. */
extern TSN_PER_THREAD int iserrno;

/* The control block, created on first use; NULL when memory runs out (the next call tries again). */
gentcb *CheckGenInit(void);
/* A new block filled by genfill; NULL on no memory. */
gentcb *gentcb_alloc(void);
/* Zeroes the block and sets msg_fd to -1; returns it. */
gentcb *genfill(gentcb *block);
/* The initialisation check; 0. */
int checkGenApi(void);
/* init_status; 0 without a block. */
int getgenerr(void);

/* The last conversion error (-406 when the block cannot be made) and its setter. */
int get_toerrno(void);
void set_toerrno(int code);
/* The last locale-library error (-406 without a block) and its setter (returns code, or -406). */
int get_glserror(void);
int set_glserror(int code);

/* Connection facts handed down by the runtime. */
int gen_setansidb(int flag);
int tsnGEN_setFloatType(int type);
int tsnGEN_getFloatType(void);   /* -1 without a block */
int gset_dbver(int x);
int gget_dbver(void);           /* GEN_NEW_DBVER or 0 */

/* Chained hash table keyed by strings. An entry belongs to the caller; its first field is a pointer to
 * its key string. */
typedef struct ghash_node {
    struct ghash_node *next;
    void *entry;
} ghash_node;

typedef struct ghash_table {
    int32_t nbuckets;
    ghash_node **buckets;
} ghash_table;

/* A table of n empty buckets; NULL when n <= 0 or memory runs out. */
ghash_table *ghashcreat(int n);
/* Puts entry at the head of its bucket: 1, or 0 for a NULL table or no memory. */
int ghashins(ghash_table *table, void *entry);
/* The newest entry with exactly that key, or NULL. */
void *ghashlook(ghash_table *table, const char *key);
/* Unlinks and returns the newest entry with that key, or NULL. */
void *ghashdel(ghash_table *table, const char *key);
/* Frees the table and its nodes; the entries stay with the caller. */
void ghashremove(ghash_table *table);
/* Bucket index of key in a table of n buckets (16-bit PJW hash). */
int hashpjw(const char *key, int n);

/* Six-bit printable text: Base64 bit order over the alphabet A-Z a-z 0-9 . _, no padding and no
 * terminator. Both return in. */
const char *conbinto6(const char *in, char *out, int n);
const char *con6tobin(const char *in, char *out, int n);

/* 1 if every character of s is white space (an empty string included), else 0. */
int strisblank(const char *s);

#ifdef __cplusplus
}
#endif

#endif /* TSN_GENLIB_GENTCB_H */
