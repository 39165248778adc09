/*
 * Host variables of the runtime: conversion between the application's host variables (sqlvar items),
 * value records (val_t) and the stored forms of column values in a row image; the NULL and indicator
 * rules; the field-size rule of row images; the name table of system descriptors; the '?' count of a
 * statement text; the collection-host-variable check.
 *
 * NULL rule of a host variable: the indicator is the 16-bit value behind the item's indicator pointer,
 * or its indicator variable converted to 16 bits, or absent. Absent: NULL when the data holds its type's
 * NULL pattern. Negative: NULL. Positive: not NULL. Zero: not NULL for the character host types (char,
 * fixchar, string, varchar, lvarchar); for the others NULL when the data holds the NULL pattern.
 */
#ifndef TSN_SQLI_HOSTVAR_H
#define TSN_SQLI_HOSTVAR_H

#include <stdint.h>

#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqltypes.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlvar_struct;

/* Host variable into the stored form of a column at dest in a row image (an insert-cursor row). coltype
 * and collen describe the column; colmatch, matchtype and qual feed the field-size rule. 0, or -1 with the
 * error recorded on the statement record (or in sqlca without one). */
int _sqcvardata(sqcursor *record, struct sqlvar_struct *var, char *dest, int coltype, int collen,
                int colmatch, int matchtype, int qual, sqlitcb *block);
/* Fits a string of len bytes into capacity bytes, cutting at a whole character; an ANSI database
 * refuses a longer string with -1279. 0 with *outlen set, or SQLCODE after -1279. */
int truncchar(const char *string, int len, int capacity, int *outlen, sqlitcb *block);

/* Host variable to a value record: 0, the conversion's error, or -1 for host types above 199. */
int _sqhostval(struct sqlvar_struct *var, val_t *val);
/* Value record into the host variable: the conversion's result (also the value library's error). */
int _sqvalhost(val_t *val, struct sqlvar_struct *var, int16_t *ind);
/* Host value to host value through a value record: 0 or an error (-486 for an unsized or foreign
 * type), also stored as the value library's error. */
int _sqvar2var(char *src, int srctype, int srclen, char *dst, int dsttype, int dstlen);
/* Host value into the stored form of SQL type sqltype and length len; with emptystr a NULL character
 * value becomes the empty string. 0 or an error (also stored). */
int _sqvar2data(char *host, int hosttype, int hostlen, char *dst, int sqltype, int len, int emptystr);
/* Indicator variable of type indtype and length indlen to a 16-bit indicator: always 0. */
int _sqhostind(int indtype, char *inddata, int indlen, int16_t *ind);
/* 16-bit indicator into an indicator variable: 0, a conversion error, or -456 when it does not fit. */
int _sqindhost(int16_t ind, int indtype, char *inddata, int indlen);

/* Value record into a row field of column type coltype and length collen: 0 or an error (also stored as
 * the value library's error). */
int rvaltuple(val_t *val, char *dst, int coltype, int collen, int colmatch, int matchtype, int qual,
              int hostlen, sqlitcb *block);
/* Bytes a value takes in a row image; *outlen receives the length word to store. */
int getfieldsize(int colmatch, int coltype, int valtype, int collen, int vallen, int valqual, int *outlen);

/* Named system descriptors (ALLOCATE DESCRIPTOR): add (non-zero on success), locate, remove. */
int _iqdadd(const char *name, int length, void *descriptor, sqlitcb *block);
void *_iqdlocate(const char *name, sqlitcb *block);
void *_iqddelete(const char *name, sqlitcb *block);

/* '?' markers of a NULL-terminated list of text pieces, outside strings and comments. */
int _sqcmdqmarks(char **texts);
/* 1 when the statement's first input host variable is a collection or row, else -1 with -1817. */
int _sqclient_coltype(sqcursor *record, struct sqlvar_struct *inputs);
/* The SQL type of a host type of another host language: -1 in the ordinary runtime; the non-C variant
 * asks that language's runtime (cob_to_sql). */
int nonC_to_sql(int type);
#ifdef TSN_HOSTLANG_NONC
/* The non-C variant's conversions of a host variable of any language, by the 200 boundary: the other
 * language's runtime (rhlvarval, rvalhlvar) or the value library (rcvarval, rvalcvar). */
int sq_host_to_value(char *host, int type, val_t *val, int len, int16_t *ind);
int sq_value_to_host(val_t *val, char *host, int type, int len, int16_t *ind);
#endif
/* Frees the old return-type array and gives a zeroed one of newcount items (NULL when out of memory). */
struct sqlvar_struct *rtrealloc(struct sqlvar_struct *old, int oldcount, int newcount);

/* The C host type of a host variable whose type is an SQL code or a host code (low byte). */
int sq_hostctype(int type);
/* 1 when a host type's values are character strings for the NULL rule (char, fixchar, string, varchar,
 * lvarchar). */
int sq_ischarhost(int ctype);
/* 1 for the collection and row SQL type codes (set, multiset, list, row, collection), flag bits of the
 * type word (NOT NULL, a named row) aside, as SQLT_ISCOLLORROW. */
static inline int sq_iscollectiontype(int sqltype) { return SQLT_ISCOLLORROW(sqltype); }
/* 1 for the extended SQL types whose values carry their own length: opaque (variable and fixed),
 * lvarchar and boolean. */
static inline int sq_isudttype(int sqltype)
{
    return sqltype == SQLT_UDTVAR || sqltype == SQLT_UDTFIXED || sqltype == SQLT_LVARCHAR || sqltype == SQLT_BOOLEAN;
}
/* 1 for the host types that hold such values: those SQL types and the C types lvarchar, fixed and
 * variable binary, boolean and lvarchar pointer. */
static inline int sq_isudthost(int hosttype)
{
    return sq_isudttype(hosttype) || hosttype == CTYPE_LVARCHAR || hosttype == CTYPE_FIXBINARY
           || hosttype == CTYPE_VARBINARY || hosttype == CTYPE_BOOLEAN || hosttype == CTYPE_LVARCHARPTR;
}

#ifdef __cplusplus
}
#endif

#endif
