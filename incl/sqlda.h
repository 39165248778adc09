/*
 * The dynamic-SQL descriptor: an sqlda header and its sqlvar items. DESCRIBE builds one (header, items
 * and all names in one allocation, freed with one free()); the application builds its own for OPEN,
 * EXECUTE, FETCH and PUT. A named system descriptor (ALLOCATE DESCRIPTOR) has the same layout.
 */
#ifndef TSN_INCL_SQLDA_H
#define TSN_INCL_SQLDA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags in the high bits of sqltype. */
#define SQLNONULL    0x0100  /* the column is NOT NULL */
#define SQLDISTINCT  0x0800  /* a distinct type */
#define SQLTYPE1000  0x1000
#define SQLDLVARCHAR 0x2000  /* LVARCHAR-based */
#define SQLDBOOLEAN  0x4000  /* BOOLEAN-based */

/* Bits of sqlflags. */
#define SQLVAR_OWNDATA     0x01  /* sqldata is owned by the runtime */
#define SQLVAR_OWNIDATA    0x02  /* sqlidata is owned by the runtime */
#define SQLVAR_OWNNAME     0x04  /* sqlname is owned by the runtime */
#define SQLVAR_OWNOWNER    0x08  /* sqlownername is owned by the runtime */
#define SQLVAR_OWNTYPENAME 0x10  /* sqltypename is owned by the runtime */
#define SQLVAR_RTALLOC     0x20  /* first item of a host list: the array was allocated by the runtime;
                                    item of a system descriptor: the length is provisional */
#define SQLVAR_INUSE       0x40  /* the item array is in use */
#define SQLVAR_LVARPTR     0x80  /* sqldata is a variable-length value record */

struct sqlvar_struct {
    int16_t sqltype;        /* SQL or C host type code in the low byte, flags above */
    int32_t sqllen;
    char *sqldata;
    int16_t *sqlind;
    char *sqlname;
    char *sqlformat;
    int16_t sqlitype;       /* indicator variable: type and length */
    int16_t sqlilen;
    char *sqlidata;
    int32_t sqlxid;         /* extended type id */
    char *sqltypename;
    int16_t sqltypelen;
    int16_t sqlownerlen;
    int16_t sqlsourcetype;
    char *sqlownername;
    int32_t sqlsourceid;
    char *sqlilongdata;
    uint32_t sqlflags;      /* SQLVAR_* */
    void *sqlreserved;
};
typedef struct sqlvar_struct sqlvar_struct;

/* Room of a system descriptor's name: 18 characters and a terminator. */
#define SQLDA_NAMELEN 19

struct sqlda {
    int16_t sqld;                      /* item count */
    struct sqlvar_struct *sqlvar;      /* the first item */
    char desc_name[SQLDA_NAMELEN];     /* a system descriptor's name */
    int16_t desc_occ;                  /* maximum item count (system descriptors) */
    struct sqlda *desc_next;           /* link word, 0 */
};
typedef struct sqlda sqlda;

#ifdef __cplusplus
}
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
#define TSN_SQLDA_ASSERT static_assert
#else
#define TSN_SQLDA_ASSERT _Static_assert
#endif
TSN_SQLDA_ASSERT(sizeof(struct sqlvar_struct) == 120, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqllen) == 4, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqldata) == 8, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlitype) == 40, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlidata) == 48, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlxid) == 56, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqltypelen) == 72, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlsourcetype) == 76, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlownername) == 80, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlsourceid) == 88, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlflags) == 104, "sqlvar layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlvar_struct, sqlreserved) == 112, "sqlvar layout");
TSN_SQLDA_ASSERT(sizeof(struct sqlda) == 48, "sqlda layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlda, sqlvar) == 8, "sqlda layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlda, desc_name) == 16, "sqlda layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlda, desc_occ) == 36, "sqlda layout");
TSN_SQLDA_ASSERT(offsetof(struct sqlda, desc_next) == 40, "sqlda layout");
#undef TSN_SQLDA_ASSERT
#endif

#endif
