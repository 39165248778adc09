/*
 * Client-side SET, MULTISET, LIST, COLLECTION and ROW values.
 *
 * A coll_t (value.h) holds a value's type description, its contiguous data as it came from the server or
 * was last rebuilt, and a change log of the program's inserts, deletes and updates since. Programs walk
 * and change the elements with caller-owned cursors; tsn_coll_tuple merges data and change log into new
 * contiguous data. Operations return 0, 100 when there is no (further) element, or a negative error.
 * The records below are shared with programs and the server's forms, so their sizes are fixed.
 */
#ifndef TSN_COLLECTION_H
#define TSN_COLLECTION_H

#include <stdint.h>

#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a type description: entry 0 the collection or row type itself, then its subtree. */
typedef struct coll_typeentry {
    int16_t seqno;
    int16_t level_no;        /* nesting level */
    int16_t parent_no;       /* seqno of the parent entry */
    int16_t fieldnmlen;
    char fieldname[128];     /* ROW field name */
    int16_t field_no;
    int16_t type;            /* SQL type word; SQLT_NONULL for NOT NULL */
    int16_t length;          /* precision word, qualifier, or length in bytes */
    int32_t xid;             /* extended type id */
    int16_t flags;           /* TSN_TI_* */
    int16_t xtype_nm_len;
    char xtype_name[128];
    int16_t xtype_owner_len;
    char xtype_owner_name[128];
    int16_t align;
    int32_t srctype;
} coll_typeentry;

#define TSN_TI_PAIRWISE  0x2    /* collections of this UDT are compared element by element */
#define TSN_TI_NESTREF   0x8000 /* the field's values are held as nested references */

/* The head of a type description; ti_count entries follow it. */
typedef struct coll_typeinfo {
    char ti_reserved[168];
    int32_t ti_typeid;
    int16_t ti_word;
    char ti_typename[128];
    int16_t ti_count;
} coll_typeinfo;

static inline coll_typeentry *tsn_ti_entry(const coll_typeinfo *ti, int i)
{
    return (coll_typeentry *)((char *)(uintptr_t)ti + sizeof(coll_typeinfo)) + i;
}

/* A change-log entry; the element bytes follow the head in the same allocation. */
typedef struct changelog {
    int32_t ch_rownum;       /* element number in the current sequence */
    int32_t ch_modtype;      /* TSN_CH_INSERT, TSN_CH_UPDATE, TSN_CH_DELETE */
    char *ch_newrow;
    int32_t ch_newrowlen;
    uint32_t ch_flag;        /* CHANGELOG_* */
    struct changelog *ch_next;
    int32_t ch_capacity;     /* bytes reserved for the element */
} changelog;

#define TSN_CH_INSERT 0
#define TSN_CH_UPDATE 1
#define TSN_CH_DELETE 2
#define CHANGELOG_WITH_DATA 0x1  /* stands in the place of one element of the contiguous data */
#define CHANGELOG_CREATED   0x10

/* A cursor on a collection, owned by the caller. */
typedef struct coll_cursor {
    int32_t cur_elem;            /* element number; 0 before the first positioning */
    char *cur_loc;               /* the element in cl_data, or its slot in the offset table */
    void *cur_unused;
    coll_t *cur_coll;
    struct changelog *cur_log;   /* last change-log entry at or before the position */
    int16_t cur_flags;           /* TSN_CUR_* */
    struct coll_cursor *cur_next;
    int32_t cur_run;             /* 0: on cur_log; k: on the k-th data element after it */
} coll_cursor;

#define TSN_CUR_ALLOWDEL 0x2 /* set by the caller: a delete is allowed right after a delete */
#define TSN_CUR_AFTERDEL 0x4 /* on the element that followed a deleted one */

/* cl_flags bits beyond those of value.h. */
#define TSN_COLL_NODATA     0x10      /* a reference without data was attached */
#define TSN_COLL_OPAQUE     0x20      /* the data is opaque and is written back so */
#define TSN_COLL_SEQUENTIAL 0x40
#define TSN_COLL_HASHED     0x100     /* cl_hashvalue is valid */
#define TSN_COLL_MARK       0x4000000 /* carried from the stored form */

#define TSN_COLL_MARKER 0xdbdbdbdbu

/* Kinds of a nested-collection reference. */
#define TSN_REF_INLINE   0x1
#define TSN_REF_NODATA   0x2
#define TSN_REF_OBJECT   0x4
#define TSN_REF_POINTER  0x8
#define TSN_REF_OPAQUE   0x10

/* Debug switch: 0x1 dumps, 0x2 description entries, 0x4 seek traces, 0x8 new nested entries. */
extern uint32_t Tsn_Debug;
int tsn_set_debug(int value);

/* The object as a whole. */
int tsn_coll_init(coll_t *coll, coll_typeinfo *typeinfo, int typed, char *data, int datalen);
int tsn_coll_free(coll_t *coll);
int tsn_coll_open(coll_t *coll, coll_cursor *cursor);
int tsn_coll_open_with_options(coll_t *coll, coll_cursor *cursor, int options);
int tsn_coll_close(coll_t *coll, coll_cursor *cursor);
int tsn_coll_set_cardinality(coll_t *coll);
int tsn_coll_elem_typeinfo(coll_t *coll, coll_typeinfo **typeinfo, int n);
int tsn_coll_elem_coll(coll_t *coll, coll_t *nested, char *data, int n);

/* Questions to the description; n = 0 the element, n > 0 field n of a ROW. */
int tsn_coll_get_row_typeinfo(coll_t *coll, int n, coll_typeentry **entry);
int tsn_coll_elem_type_nonull(coll_t *coll, int n, int *type, int *notnull, int *size, int *length);
int tsn_coll_elem_type(coll_t *coll);
int tsn_coll_row_elem_type(coll_t *coll, int n);
int tsn_coll_elem_xid(coll_t *coll, int n, int32_t *xid);
int tsn_coll_elem_align(coll_t *coll, int n, int *flags);
int tsn_coll_elem_len(coll_t *coll);
int tsn_get_row_xid(coll_t *coll, int *count);
char *tsn_get_row_extended_name(coll_t *coll);
void tsn_coll_rowp_to_val(coll_typeentry *entry, val_t *value);

/* Debug dumps to the standard output. */
void tsn_dump(coll_t *coll, const char *label);
void tsn_coll_dump(coll_t *coll);
void tsn_coll_dump_typeinfo(coll_typeinfo *ti);
void tsn_coll_dump_changelog(changelog *entry, int one);
void tsn_hex_dump(int size, const char *data);

/* Elements through cursors. */
int tsn_coll_insert(coll_t *coll, char *data, int len, int pos);
int tsn_coll_delete(coll_t *coll, coll_cursor *cursor, int flags);
int tsn_coll_update(coll_t *coll, coll_cursor *cursor, char *data, int len);
int tsn_coll_update_pos(coll_t *coll, int n, char *data, int len);
int tsn_coll_next(coll_t *coll, coll_cursor *cursor, char **data, int *len);
int tsn_coll_pos(coll_t *coll, coll_cursor *cursor, int n);
int tsn_coll_tuple(coll_t *coll);
int tsn_coll_copy(coll_t *dst, coll_t *src);

/* Hashing, equality and the IN test. A comparison function evaluates opcode 46 (equality) on two
   values into result; equal when the result is not NULL and its integer is nonzero. */
typedef int (*tsn_coll_cmp)(int opcode, val_t *left, val_t *right, int arg, val_t *result);
int tsn_coll_hash(coll_t *coll);
int tsn_hashpjw(const char *data, int len);
void tsn_calc_hval(const char *data, int len, uint32_t *h);
int tsn_coll_equal(coll_t *a, coll_t *b);
int mi_tsn_coll_equal(coll_t *a, coll_t *b, tsn_coll_cmp cmp, int *isnull);
int collelmtcmp(int opcode, val_t *left, val_t *right, int arg, val_t *result);
int tsn_call_equal_func(int type, coll_t *coll_a, char *data_a, int len_a, coll_t *coll_b, char *data_b, int len_b,
                        tsn_coll_cmp cmp, int arg);
/* Sorts comparison records lo..hi (key uint32, element reference, length int32) by key. */
void tsn_coll_qsort(void *records, int lo, int hi);
int tsn_coll_type_equal(coll_typeinfo *a, coll_typeinfo *b);
int tsn_coll_inpred(coll_t *coll, char *data, int len, int skip, tsn_coll_cmp cmp, int arg);
int tsn_coll_valuet_inpred(coll_t *coll, val_t *value, int skip, tsn_coll_cmp cmp, int arg);
int tsn_coll_nested_inpred(int type, coll_t *coll, val_t *value, int skip, tsn_coll_cmp cmp, int arg);

/* Nested-collection references. */
char *tsn_coll_null(char *buf);
int tsn_coll_set_nested_coll(coll_t *coll, char *buf);
int tsn_coll_put_coll(coll_t *coll, char *ref);
int tsn_coll_elem_is_null(char *data, int len, int type);
int collcopy(char *src, char *dst, coll_typeinfo *typeinfo, int typed, int kind);
int colludtstore(coll_t *coll, char *data, char *buf, int len, int kind);

/* Stored forms. long_names: identifiers of 128 bytes, else 18. The writer needs room for the total
   length plus 4; the caller hashes and rebuilds the value first. */
int stcollection(coll_t *coll, char *out, int long_names);
int ldcollection(char *src, coll_t *coll, int has_length, int long_names, int form, coll_typeinfo *typeinfo);
/* The same, reading no more than size bytes: an input that ends early is refused with -9986. */
int ldcollection_n(const char *src, int size, coll_t *coll, int has_length, int long_names, int form,
                   coll_typeinfo *typeinfo);
int udtstore(val_t *value, char *dst);
int udt_tup_off(val_t *value, char *address);

/* The SQL text of a type description, in a new buffer the caller frees. */
int tsn_cltypetostr(coll_typeinfo *typeinfo, int lvarchar_len, char **text);
int tsn_cltype2str(coll_typeinfo *typeinfo, int lvarchar_len, char **text, int suppress);

#ifdef __cplusplus
}
static_assert(sizeof(coll_typeentry) == 416, "a description entry is 416 bytes");
static_assert(sizeof(coll_typeinfo) == 304, "a description head is 304 bytes");
static_assert(sizeof(changelog) == 40, "a change-log head is 40 bytes");
static_assert(sizeof(coll_cursor) == 64, "a cursor is 64 bytes");
#endif

#endif /* TSN_COLLECTION_H */
