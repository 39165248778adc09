/*
 * FETCH inside the runtime: the sequential and scroll fetch cores, the decision whether a scroll position
 * lies in the fetch buffer, the return-type exchange and its checks, the unpacking of one buffered row
 * into host variables or a descriptor, and the size rules of the fields of a row image. The public
 * entry points (sqli_curs_fetch, _iqnftch) and the application-settable FetBufSize, BigFetBufSize and
 * FetArrSize are in sqlhdr.h.
 *
 * The fetch buffer holds the rows of the last batch one after the other: rows of the record's row size,
 * or, when the statement has variable-length columns, rows whose lengths are in the record's row table
 * (_SQCcl_tupleinfo). While rows are served the table's index word is the index of the row at the
 * buffer position, and the record's row count is the number of rows not yet delivered.
 */
#ifndef TSN_SQLI_FETCH_H
#define TSN_SQLI_FETCH_H

#include <stdint.h>

#include "sqlhdr.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mode bits of _iqupdtargs. */
enum {
    SQ_UPD_COUNTSEEN = 0x1,   /* the item count differs from the column count (warned already) */
    SQ_UPD_DESCRIPTOR = 0x2,  /* the items are those of a named system descriptor */
    SQ_UPD_NEEDIND = 0x4,     /* a NULL without indicator is an error (-467) */
    SQ_UPD_ARRAY = 0x8,       /* fetch array: BYTE/TEXT values are received after all rows */
    SQ_UPD_NEXTROW = 0x10     /* fetch array, not the first row: every pointer steps one element */
};

/* Option bits that FETCH passes to sendrettype (the request builder's SQ_RT_* bits): write, a word of 1,
 * save and check qualifiers; plus a named descriptor; plus the LVARCHAR length rule for an output list. */
enum { SQ_RT_FETCH = 29, SQ_RT_FETCH_DESCRIPTOR = 32, SQ_RT_FETCH_LIST = 64, SQ_RT_PUT = 26 };

/* Sequential fetch of the next row: SQLCODE (100 after the last row). out is the output list (NULL: the
 * recorded one), descriptor non-zero when out is the named descriptor descname. */
int _iqftch(sqcursor *cursor, struct sqlda *out, int descriptor, int need_indicator, const char *descname);
/* Scroll fetch by the target; the position comes from the first item of position when it has one:
 * SQLCODE. */
int _iqsftch(sqcursor *cursor, struct sqlda *position, struct sqlda *out, int descriptor, sqfetchspec *spec,
             const char *descname);
/* Whether the wanted scroll row is in the buffer: 0 it is (the buffer position is on it), 1 the server is
 * to be asked (kind and position may be changed to what is to be asked), -1 an error or 100 is recorded. */
int sqli_tuple_check(sqcursor *cursor, int *kind, int32_t *position);

/* Unpacks the row at the buffer position into the items (outlist's when given, else count items). Errors
 * are recorded; the row's remaining columns are then left alone. */
void _iqupdtargs(sqcursor *cursor, int count, struct sqlvar_struct *items, struct sqlda *outlist, int mode,
                 sqlitcb *block);
/* The row at the buffer position into count items as _iqupdtargs delivers it, for a row whose delivery
 * records nothing: 1 when delivered; 0 when the row needs _iqupdtargs (its plan is not made or does not
 * hold, or a value would record a warning or an error), with nothing recorded and only items written that
 * _iqupdtargs writes the same again. mode: SQ_UPD_NEEDIND or 0. */
int _sqdeliver_planned(sqcursor *cursor, int count, struct sqlvar_struct *items, int mode, sqlitcb *block);
/* Bytes the field of column (0-based) takes at p, with left bytes left in the row, as _iqupdtargs reads
 * it into item: the host variable and the column's return-type entry may ask for another form than the
 * column description's. -1 when the field does not fit. */
int64_t _sqfieldsize(sqcursor *cursor, int column, const struct sqlvar_struct *item, const char *p, int64_t left,
                     sqlitcb *block);

/* Sends (options bit 0x1) or only records the return types of count items: 0 or the error. Count 0 frees
 * the record's return types. Bit 0x1 marks them sent (SQC_RETTYPE1), bit 0x8 saved (SQC_RETTYPE3); when
 * nothing needs to be asked of the server the record keeps none. */
int sendrettype(sqcursor *cursor, sqlitcb *block, int count, struct sqlvar_struct *items, int options);
/* An item against its return-type entry: type word, and for extended types owner and type names. 0 or
 * -1820. */
int chkrettype(const struct sqlvar_struct *item, const struct sqlvar_struct *entry, sqlitcb *block);
/* chkrettype and the length rules of a fetched item; coltype is the column's SQL type. 0 or -1820. */
int chkrtype_fetch(const struct sqlvar_struct *item, const struct sqlvar_struct *entry, int coltype,
                   sqlitcb *block);

/* Bytes of a fixed-form field of a column in a row image (0 for the kinds whose fields carry their own
 * length: variable and fixed user-defined types, LVARCHAR, BOOLEAN). */
int gettupsize(int type, int length);
/* Memory size of one array element of a host or SQL type: the length for the character types, else
 * rtypmsize (0 when the type has none). */
int afrtypmsize(int type, int length);

/* A user-defined form field (flag byte, int32 length, bytes) into a host variable of a user-defined,
 * LVARCHAR or BOOLEAN kind: 0 with *indicator set, or the error (recorded). */
int ldudt2host(const char *field, int32_t length, struct sqlvar_struct *item, int16_t *indicator, sqlitcb *block);
/* Converts n bytes of a character field from the database code set into capacity bytes of out, padded
 * with fill (0: terminated instead) to capacity; a cut output puts the input bytes left over (at most
 * 32767) into *indicator. Bytes written, or -1 with -23103 or -23113 recorded. */
int gcv_tuple(const char *in, int32_t n, char *out, int32_t capacity, char fill, int16_t *indicator);

/* The effective fetch-array size of a row size: FetArrSize, or fewer rows when FetArrSize rows would
 * pass 32767 bytes (FetArrSize itself is the application's and stays as it is); 0 without arrays. */
int32_t _sqfetarrsize(int32_t row_size);
/* Buffer size asked for when no describe reply has sized the buffer yet (deferred prepare). */
int32_t _sqdefprepbufsize(sqlitcb *block, int scroll);

#ifdef __cplusplus
}
#endif

#endif
