/*
 * SQL type codes and C host type codes.
 *
 * Every column, parameter and host variable of the client is described by a small integer: an SQL type
 * code (what the server stores; a 16-bit word whose low byte is the type and whose high byte holds flags)
 * or a C host type code (what the application's variable is). This header names both code sets and
 * declares the functions that are pure functions of a code: names, display widths, memory sizes,
 * alignments, the mapping between the two sets and the NULL patterns.
 */
#ifndef TSN_SQLTYPES_H
#define TSN_SQLTYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* SQL type codes: the low byte of a type word. */
#define SQLT_CHAR        0
#define SQLT_SMALLINT    1
#define SQLT_INTEGER     2
#define SQLT_FLOAT       3
#define SQLT_SMALLFLOAT  4
#define SQLT_DECIMAL     5
#define SQLT_SERIAL      6
#define SQLT_DATE        7
#define SQLT_MONEY       8
#define SQLT_NULL        9
#define SQLT_DATETIME    10
#define SQLT_BYTE        11
#define SQLT_TEXT        12
#define SQLT_VARCHAR     13
#define SQLT_INTERVAL    14
#define SQLT_NCHAR       15
#define SQLT_NVARCHAR    16
#define SQLT_INT8        17
#define SQLT_SERIAL8     18
#define SQLT_SET         19
#define SQLT_MULTISET    20
#define SQLT_LIST        21
#define SQLT_ROW         22
#define SQLT_COLLECTION  23
#define SQLT_UDTVAR      40  /* variable-length user-defined type */
#define SQLT_UDTFIXED    41  /* fixed-length user-defined type */
#define SQLT_REFSERIAL8  42  /* unnamed built-in code treated like SERIAL8 by the host mapping */
#define SQLT_LVARCHAR    43
#define SQLT_SENDRECV    44
#define SQLT_BOOLEAN     45
#define SQLT_IMPEXP      46
#define SQLT_IMPEXPBIN   47
#define SQLT_DBSENDRECV  49
#define SQLT_SRVSENDRECV 50
#define SQLT_MAXTYPE     51  /* highest code with an entry in the type tables */
#define SQLT_NTYPES      52  /* number of entries in the tables indexed by SQL type */

/* Flags in the high byte of an SQL type word. */
#define SQLT_NONULL      0x0100 /* column is NOT NULL */
#define SQLT_DISTINCT    0x0800 /* value carries an extended type id */
#define SQLT_NAMEDROW    0x1000
#define SQLT_DISTLVARCHAR 0x2000 /* distinct type over LVARCHAR */
#define SQLT_DISTBOOLEAN 0x4000 /* distinct type over BOOLEAN */
#define SQLT_CLIENTCOLL  0x8000

#define SQLT_TYPEMASK    0x00FF
#define SQLT_BASETYPE(t) ((t) & SQLT_TYPEMASK)

/* Character types: their values are byte strings. */
#define SQLT_ISCHAR(t) \
    (SQLT_BASETYPE(t) == SQLT_CHAR || SQLT_BASETYPE(t) == SQLT_NCHAR || SQLT_BASETYPE(t) == SQLT_VARCHAR || \
     SQLT_BASETYPE(t) == SQLT_NVARCHAR || SQLT_BASETYPE(t) == SQLT_LVARCHAR)
#define SQLT_ISBLOB(t)  (SQLT_BASETYPE(t) == SQLT_BYTE || SQLT_BASETYPE(t) == SQLT_TEXT)
#define SQLT_ISCOLL(t) \
    (SQLT_BASETYPE(t) == SQLT_SET || SQLT_BASETYPE(t) == SQLT_MULTISET || SQLT_BASETYPE(t) == SQLT_LIST || \
     SQLT_BASETYPE(t) == SQLT_COLLECTION)
#define SQLT_ISCOLLORROW(t) (SQLT_ISCOLL(t) || SQLT_BASETYPE(t) == SQLT_ROW)

/* C host type codes. Codes of 200 and above belong to non-C host languages and are unknown here. */
#define CTYPE_CHAR        100 /* char array; output blank-padded to its length less one, then NUL */
#define CTYPE_SHORT       101
#define CTYPE_INT         102 /* 4-byte int */
#define CTYPE_LONG        103 /* 8-byte long */
#define CTYPE_FLOAT       104
#define CTYPE_DOUBLE      105
#define CTYPE_NONE        106
#define CTYPE_DECIMAL     107 /* dec_t */
#define CTYPE_FIXCHAR     108 /* blank padded, no terminator */
#define CTYPE_STRING      109 /* NUL-terminated, trailing blanks removed */
#define CTYPE_DATE        110 /* 4-byte day number */
#define CTYPE_MONEY       111 /* dec_t */
#define CTYPE_DTIME       112 /* dtime_t */
#define CTYPE_LOCATOR     113 /* loc_t */
#define CTYPE_VARCHAR     114 /* NUL-terminated */
#define CTYPE_INTERVAL    115 /* intrvl_t */
#define CTYPE_FILE        116 /* character host variable sent as BYTE */
#define CTYPE_INT8        117 /* tsn_int8_t */
#define CTYPE_COLLECTION  118 /* coll_t */
#define CTYPE_LVARCHAR    119 /* char array */
#define CTYPE_FIXBINARY   120
#define CTYPE_VARBINARY   121 /* var-binary descriptor */
#define CTYPE_BOOLEAN     122 /* one byte */
#define CTYPE_ROW         123 /* coll_t */
#define CTYPE_LVARCHARPTR 124 /* var-binary descriptor */
#define CTYPE_FIRST       100
#define CTYPE_LAST        124
#define CTYPE_COUNT       25

/* Memory sizes of the fixed-size host records. */
#define TSN_DECSIZE     22  /* dec_t */
#define TSN_DTIMESIZE   24  /* dtime_t, intrvl_t */
#define TSN_LOCSIZE     112 /* loc_t */
#define TSN_INT8SIZE    12  /* tsn_int8_t */
#define TSN_COLLSIZE    120 /* coll_t */

/* SQL type of each host code (host code - 100); other parts of the system read it directly. The entry
   for 102 is SMALLINT for historical reasons; rtosqltype gives INTEGER for it. */
extern const int16_t sqlstype[CTYPE_COUNT];
/* Host code of each SQL type code 0..51. */
extern const int16_t sqlctype[SQLT_NTYPES];

/* Name of the low byte of type ("integer"); the empty string for codes without a name. Never NULL. */
const char *rtypname(int type);
/* Same text as rtypname(type); the extended type id does not change it. */
const char *tsn_typename(int type, int xid);
/* Display width in characters of an SQL type with a length word or qualifier; 0 for types without one. */
int rtypwidth(int type, int len);
/* Display width of a DATE in the current date format; 0 when it cannot be had. */
int _datdigits(void);
/* Memory size of a buffer of an SQL or host type; 0 for every other code. */
int rtypmsize(int type, int len);
/* offset rounded up to the alignment of the type (0 for codes 40, 41, 120, 121). */
int rtypalign(int offset, int type);
/* Upper-cases name in place and gives the SQL type whose keyword it is; -1 for none. */
int rstr2type(char *name);
/* SQL type of a host (or SQL) code; -1 for unknown codes. */
int rtosqltype(int ctype);
/* Host type of an SQL code; codes outside 0..51 come back unchanged. */
int rtoctype(int sqltype);
/* 1 when buf holds the NULL pattern of the SQL or host type, else 0. */
int risnull(int type, const char *buf);
/* Writes the NULL pattern of the SQL or host type into buf; always 0. */
int rsetnull(int type, char *buf);

#ifdef __cplusplus
}
#endif

#endif /* TSN_SQLTYPES_H */
