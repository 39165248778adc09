/*
 * Named system descriptors inside the runtime: the owned data buffers of their items, and the string
 * helpers of GET and SET DESCRIPTOR. The entry points are public (sqlhdr.h).
 *
 * A descriptor is one zeroed allocation: the sqlda header, the items, then one 16-bit indicator per item
 * (each item's indicator pointer points at its own). The header's name is the given name cut to the old
 * 18-character limit; the name table (sqli/hostvars/hostvar.h) holds the full name.
 */
#ifndef TSN_SQLI_SQLDESC_H
#define TSN_SQLI_SQLDESC_H

#include <stdint.h>

#include "sqlhdr.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives an item an owned data buffer for its type word (flags included), length and source type: a
 * zeroed variable-length value record for variable user-defined types, else a zeroed buffer of the
 * type's memory size (character types get one byte more, for the terminator their conversions write).
 * 0, -486 for a type without a size, -406 out of memory. The old buffer is not freed. */
int _sqadjustbuf(char **data, int type, int length, int srctype, sqlitcb *block);
/* Delivers a string (empty for NULL) into the entry's host variable as a char value: 0 or the error
 * (-477, after delivering the string cut, when the host length is shorter than the string). */
int getdchstr(const char *string, const struct sqldesc_item *entry);
/* Replaces *string by a new copy of the entry's host value as a char string (host length + 1 bytes):
 * 0, -406 or a conversion error. The old string is not freed. */
int setdchstr(char **string, const struct sqldesc_item *entry, sqlitcb *block);

#ifdef __cplusplus
}

namespace sqdesc {

// The descriptor of a name (trailing blanks do not count), or nullptr.
struct sqlda *find(const char *name, sqlitcb *block);

// The start of GET and SET DESCRIPTOR: the runtime set up, sqlca cleared and the named descriptor found.
// 0 with block and descriptor set; else what the statement returns: -1 without a runtime, the clearing's
// result, or -469 (recorded) for an unknown name.
int open_for_statement(const char *name, sqlitcb *&block, struct sqlda *&descriptor);

// X/Open codes of the types that have one: the X/Open code of an SQL type, or of an X/Open code its SQL
// type; -1 when there is none.
int to_xopen(int type);
int from_xopen(int code);

// The type the item's data buffer is laid out as: BOOLEAN for a BOOLEAN-based user-defined type,
// LVARCHAR for an LVARCHAR-based one, the source type of a distinct type, else the low byte.
int buffer_type(int type, int srctype);

}  // namespace sqdesc
#endif

#endif
