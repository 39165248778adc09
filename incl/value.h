/*
 * The value record val_t and the conversions built on it.
 *
 * A val_t carries one typed value between the row buffers, the host variables and the expression
 * evaluator: an SQL type word, a NULL indicator, a precision word or qualifier and a 128-byte value area.
 * Records are copied whole between layers, so its size and field order are fixed. This header also holds
 * the stored (row-buffer) form readers and writers, the host-variable conversions, the display text and
 * the typed conversions of a value to each target type. Every conversion clears the library's last
 * conversion error (get_toerrno) at its start and leaves its failure there.
 */
#ifndef TSN_VALUE_H
#define TSN_VALUE_H

#include <stddef.h>
#include <stdint.h>

#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "sqltypes.h"
#include "tblob.h"

#ifdef __cplusplus
extern "C" {
#endif

struct coll_cursor;
struct changelog;
struct coll_typeinfo;

/* A client-side collection or ROW value. Host variables and value records hold it by value (120 bytes). */
typedef struct coll {
    uint32_t cl_marker;              /* 0xdbdbdbdb once initialised */
    int32_t cl_handle;               /* the server's handle of the value; 0 for a client-built one */
    struct coll_cursor *cl_curs;     /* first open cursor */
    int32_t cl_len;                  /* length of the data after the next rebuild */
    int32_t cl_cardinality;
    int16_t cl_isfixed;
    int32_t cl_elsize;
    uint32_t cl_flags;               /* TSN_COLL_* bits */
    struct changelog *cl_lastlog;
    struct changelog *cl_log;
    char *cl_data;
    uint32_t cl_hashvalue;
    int32_t cl_datalen;
    int16_t cl_typed;                /* nonzero: cl_typeinfo is the description in use */
    int32_t cl_typelen;
    struct coll_typeinfo *cl_svr_typeinfo;
    struct coll_typeinfo *cl_typeinfo;
    char cl_reserved1[8];
    struct changelog *cl_spare;
    char cl_reserved2[8];
} coll_t;

#define TSN_COLL_ISNULL     0x4
#define TSN_COLL_OWNTYPE    0x1000000 /* the object owns its type description(s) */
#define TSN_COLL_OWNDATA    0x2000000 /* the object owns cl_data */

/* Flags of a character value (v_flags). */
#define TSN_VAL_NULPAD      0x20 /* pad a stored CHAR with NUL bytes instead of blanks */

/* The value record, 144 bytes; the value area starts at byte 16. */
typedef struct value {
    int16_t v_type;   /* SQL type word; 116 for values made from host type 116 */
    int16_t v_ind;    /* negative: NULL */
    int32_t v_xid;    /* extended type id */
    int16_t v_prec;   /* precision word (digits << 8 | scale), qualifier, or 0 */
    char v_reserved[6];
    union {
        int32_t v_int;        /* SMALLINT (widened), INTEGER, SERIAL, DATE */
        float v_float;        /* SMALLFLOAT */
        double v_double;      /* FLOAT */
        dec_t v_dec;          /* DECIMAL, MONEY, and the fields of DATETIME and INTERVAL */
        tsn_int8_t v_int8;    /* INT8, SERIAL8 */
        struct {              /* character types, BOOLEAN, UDT codes 40/41, 116 */
            char *v_data;     /* not owned, not NUL-terminated */
            int32_t v_len;
            int16_t v_flags;
            int16_t v_align;  /* alignment of a UDT or collection element value */
        };
        tblob v_blob;         /* BYTE, TEXT */
        void *v_locp;         /* BYTE, TEXT made from a locator host variable: the loc_t */
        coll_t v_coll;        /* SET, MULTISET, LIST, COLLECTION, ROW */
        char v_area[128];
    };
} val_t;

/* Display precision settings: digits shown for FLOAT (16) and SMALLFLOAT (-1: as FLOAT). */
extern int dbfltprec;
extern int dbsmfltprec;

/* Host variable to value record and back. */
int rcvarval(char *host, int ctype, val_t *val, int len, int16_t *ind);
int rvalcvar(val_t *val, char *host, int ctype, int len, int16_t *ind);

/* Value record to and from the stored (row-buffer) form of a column of type word coltype and length
   word collen. */
int rvaldata(val_t *val, char *buf, int coltype, int collen);
int rdataval(char *data, int coltype, int collen, val_t *val);
/* Display text: n = 0 the whole text NUL-terminated; n > 0 exactly n characters, blank padded. */
int rvalstr(val_t *val, char *dst, int n, int leftjust);
int rvalstr_16prec(val_t *val, char *dst, int n, int leftjust);
int rdatastr(char *data, int coltype, int collen, char *dst, int n, int leftjust);
void nullblobval(val_t *val, int coltype);
void nullcollval(val_t *val, int coltype);

/* Stored form of a variable-length value (LVARCHAR, UDT, BOOLEAN): flag byte (1 NULL), 4-byte
   big-endian length (0 for NULL), the bytes. */
void studt(char *out, const char *data, int len, int isnull);
void ldudt(char *src, int unused, val_t *val);

/* Typed conversions of a value. */
int toint(val_t *val);
int32_t tolong(val_t *val);
int32_t todate(val_t *val);
int toint8(val_t *val, tsn_int8_t *out);
double todouble(val_t *val);
double todblnull(val_t *val, int *isnull);
double atodub(val_t *val);
int todecimal(val_t *val, dec_t *out);
int todecimalmon(val_t *val, dec_t *out);
int dotodecimal(val_t *val, dec_t *out, int plain);
int todatetime(val_t *val, dtime_t *out, int qual);
int tointerval(val_t *val, intrvl_t *out, int qual);
int tocbool(val_t *val, char *out);
int _chk_qual(int interval, int qual);
int todate1(val_t *val, int16_t mdy[3]);
void dtunpack_datetime(dec_t *dec, int qual, unsigned char *digits);

#ifdef __cplusplus
}
static_assert(sizeof(coll_t) == 120, "coll_t is 120 bytes");
static_assert(sizeof(val_t) == 144, "val_t is 144 bytes");
static_assert(offsetof(val_t, v_int) == 16, "the value area starts at byte 16");
#else
_Static_assert(sizeof(coll_t) == 120, "coll_t is 120 bytes");
_Static_assert(sizeof(val_t) == 144, "val_t is 144 bytes");
#endif

#endif /* TSN_VALUE_H */
