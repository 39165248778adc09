/*
 * Collection and ROW host variables of a program: allocating and releasing their values, and the
 * literal records through which a compiled statement on such a variable hands over its values.
 *
 * A statement whose table is a collection or ROW host variable (INSERT INTO TABLE(:v), UPDATE, DELETE,
 * SELECT, a cursor over it) never reaches the server: the runtime carries it out on the value held in
 * the program (the entry points of sqlhdr.h with their collection flag set).
 */
#ifndef TSN_INCL_SQLCOLL_H
#define TSN_INCL_SQLCOLL_H

#include <stdint.h>

#include "collection.h"
#include "value.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One literal record. An array of them ends with a record whose value pointer, kind, length and flags
 * are all zero. Kinds: an SQL type code or a C host code (a constant whose value the pointer addresses in
 * that type's host form), 19 to 22 a SET, MULTISET, LIST or ROW constructor whose members follow up to a
 * record of kind TSN_LIT_CLOSE, 23 a collection host value and 123 a ROW host value (the pointer
 * addresses its coll_t), and the negative kinds below.
 */
typedef struct tsn_literal {
    void *lit_value;
    int16_t lit_kind;
    int16_t lit_len;
    int16_t lit_flags;   /* the qualifier of a DATETIME or INTERVAL text, or TSN_LIT_FROMHOST */
    int16_t lit_text;    /* 1: the constant is text to convert to the element's type; on a constructor,
                            a constructor written in the statement */
} tsn_literal;

#define TSN_LIT_CLOSE       (-1) /* end of the innermost open constructor */
#define TSN_LIT_NULL        (-2)
#define TSN_LIT_PLACEHOLDER (-3) /* an input placeholder, filled from the statement's values */
#define TSN_LIT_NEXTFIELD   (-4) /* the next member goes to the next field of the ROW being built */
#define TSN_LIT_SEPARATOR   (-5) /* a comma between members as written in the statement */
#define TSN_LIT_HOSTCOLL    23
#define TSN_LIT_HOSTROW     123
#define TSN_LIT_FROMHOST    0x1000 /* a character value that came from a host variable */

/* Column names of a statement: slots of this many bytes, each a NUL-terminated name; a slot that starts
 * with a NUL byte ends the list. */
#define TSN_CL_NAMESLOT 150

/* One entry of a type description as a program gives it to tsn_cl_alloc; an array of them ends with an
 * entry whose position is 0. Positions count from 1 (the value itself), levels from 0. */
typedef struct tsn_cl_coldesc {
    int16_t position;
    int16_t level;
    int16_t parent;
    int16_t name_len;
    char name[18];
    int16_t field_no;
    int16_t type;
    int16_t length;
    int64_t xid;
    int16_t flags;
    int16_t typename_len;
    char type_name[18];
    int16_t owner_len;
    char owner[18];
    int16_t align;
    int64_t source_type;
} tsn_cl_coldesc;

/* A new zeroed value in *value, described by the entries (coll_typeentry, ended by an entry whose seqno
 * is 0) as the program's own description, or without description for NULL. SQLCODE (-406). The first
 * argument is not read. */
int sqli_cl_alloc(int unused, coll_t **value, coll_typeentry *entries);
/* The same from the program's form of the entries. */
int tsn_cl_alloc(coll_t **value, tsn_cl_coldesc *entries);
/* Releases a value (a value the server holds is released there too) and sets *value to NULL. SQLCODE. */
int tsn_cl_dealloc(coll_t **value);
/* The element count of a value; *isnull 1 for a NULL value. -1814 for a NULL pointer. */
int tsn_cl_card(coll_t *value, int *isnull);
/* The type name of a value as a new string the caller frees: a named ROW's name, else the type's SQL
 * text. NULL when it cannot be made. */
char *tsn_cl_get_row_xtype(coll_t *value);

#ifdef __cplusplus
}
static_assert(sizeof(tsn_literal) == 16, "literal record layout");
static_assert(sizeof(tsn_cl_coldesc) == 96, "column description layout");
#endif

#endif
