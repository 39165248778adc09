/*
 * Statements on a program's collection and ROW host variables, carried out on the client: the literal
 * engine that turns a statement's literal records into elements (collvar_check.cpp, collvar_value.cpp,
 * collvar_build.cpp, collvar_update.cpp) and binds elements to output items (collvar_bind.cpp), and the
 * checks of collection values that are about to be sent to a server.
 */
#ifndef TSN_SQLI_COLLVAR_H
#define TSN_SQLI_COLLVAR_H

#include <vector>

#include "collection.h"
#include "sqlcoll.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

struct sqlvar_struct;

namespace clvar {

// The record array of a statement and a read position in it.
struct Records {
    const tsn_literal *lit = nullptr;
    int pos = 0;
    const tsn_literal &cur() const { return lit[pos]; }
    bool atEnd() const { return isEnd(lit[pos]); }
    static bool isEnd(const tsn_literal &r)
    {
        return r.lit_value == nullptr && r.lit_kind == 0 && r.lit_len == 0 && r.lit_flags == 0;
    }
};

// A collection cursor of a statement record (kept behind coll_pos while the record lives).
struct ClCursor {
    coll_cursor cursor{};
    coll_t *value = nullptr;      // the value it is open on, or null when closed
    char *current = nullptr;      // the current element (after a FETCH)
    int currentLen = 0;
};

inline bool isConstructor(int kind) { return kind >= SQLT_SET && kind <= SQLT_ROW; }
inline bool isNestedEntry(int type) { int low = type & SQLT_TYPEMASK; return low >= SQLT_SET && low <= SQLT_COLLECTION; }

// The description in use (the program's when its selector is set), or null.
coll_typeinfo *descriptionOf(const coll_t *value);
// Entry i of a description, or null.
coll_typeentry *entryAt(const coll_typeinfo *ti, int i);
// Whether entry 0 of the value's description is a ROW at level 0.
bool isRowValue(const coll_t *value);
// The next entry at e's level after e's subtree, or -1 when e is the last one of its parent.
int nextSibling(const coll_typeinfo *ti, int e);
// The entry of a field name among the entries at `level`, or -1.
int fieldByName(const coll_typeinfo *ti, const char *name, int level);
// Entry of field k (from 1) of a ROW description (the entries one level below entry 0), or -1; and the
// field number of field entry f.
int fieldEntry(const coll_typeinfo *ti, int k);
int fieldOrdinal(const coll_typeinfo *ti, int f);
// Names of a column name list.
std::vector<const char *> namesOf(const char *colnames);
// Index of a name in the column name list (trailing blanks do not count), or -1.
int nameSlot(const char *colnames, const char *name, int len);

// The type check of one record kind against an entry type: 0 or -1818.
int chktypes(int entrytype, int kind);
// Checks the records from r.pos against the entries from e: 0, -1818 or -1819.
int typecheck(const coll_typeinfo *ti, Records r, int e, bool row);
// The records up to and including the end record.
std::vector<tsn_literal> copyRecords(const tsn_literal *lit);
// The top-level value spans of records [from, end): each a whole constructor or a single record.
struct Span {
    int first, end;
};
std::vector<Span> valueSpans(const std::vector<tsn_literal> &recs, int from, int end);

// A converted element: its stored bytes.
struct Element {
    std::vector<char> bytes;
    int len = 0;
};
// Bytes of the stored form of an element of the type word and length just written at bytes.
int storedLength(int type, int length, const char *bytes);
// The room a stored element of the type word and length (and a value of valueLen bytes) may need.
int elementRoom(int type, int length, int valueLen);
// Converts one scalar literal to the element type of entry e: 0 or an error.
int setvalptr(const tsn_literal &lit, const coll_typeentry &entry, bool programTyped, Element &out);

// A temporary value over entry e's subtree of ti, owning its description (typed: the program's).
int tempValue(const coll_typeinfo *ti, int e, int typed, coll_t &out);
// The nested-collection reference of a value in ref (32 bytes, 8-aligned), its data rebuilt first.
int nestedRef(coll_t *value, char *ref);

// Builds members from r.pos into target (described by ti, starting on entry e) up to the closing record
// or the end; the closing record is consumed. 0 or an error.
int rowinsert(coll_t *target, const coll_typeinfo *ti, Records &r, int e, bool row, int listpos);
// The element bytes of one value span landing on entry e (scalar, NULL, host value or constructor).
int spanElement(const coll_typeinfo *ti, int e, bool typed, const std::vector<tsn_literal> &recs, Span span,
                Element &out);

// Whether a host or SQL type word is a collection or ROW value's.
bool clientCollectionType(int type);
// The coll_t of a statement's collection value: 0, -1817 not a collection, -1814 none, -1815 no
// description (*value is set for the last).
int collectionValue(const struct sqlvar_struct *item, coll_t **value);
// A malloc'd copy of a record array with its end record (an empty array for NULL), or NULL.
tsn_literal *heapRecords(const tsn_literal *from);
// Marks the records that refer to the data of a NULL value among count values as NULL, and those of a
// character host value as coming from a host variable.
void setlitnull(int count, const struct sqlvar_struct *items, std::vector<tsn_literal> &recs);
// Fills the working records' placeholders from count values: 0, -236 (INSERT) or -505.
int conv_desc2lit(sqcursor *record, int count, const struct sqlvar_struct *items);

// Checks a description against another: same entry count, types, lengths and names. 0 or -1818.
int check_typeinfo(const coll_typeinfo *want, const coll_typeinfo *got);
// Loads a stored form (ldcollection_n's arguments) into a program's collection host value. A value with
// a description of its own takes only a value of that type: the incoming description is compared first,
// and on -1818 the value is left as it was.
int loadHostCollection(const char *src, int size, coll_t *value, int has_length, int long_names);

} // namespace clvar

extern "C" {
int tsn_rc_construct(coll_t *value, char *colnames, tsn_literal *records, int listpos);
int tsn_rc_updcur(coll_t *value, char *colnames, tsn_literal *records, sqcursor *cursor);
int tsn_rc_setall(coll_t *value, char *colnames, tsn_literal *records);
int tsn_rc_get(coll_t *value, coll_cursor *cursor, char *data, int len, char *colnames, int outcount,
               struct sqlvar_struct *outitems, int copy, sqlitcb *block);

int32_t validate_cl_types(int count, struct sqlvar_struct *items, sqlitcb *block);
int32_t validate_cl_idents(int count, struct sqlvar_struct *items, sqlitcb *block);
/* Forgets the collection state of a statement record: its collection cursor (closed on its value first)
 * and its literal records. */
void free_cl_cursor(sqcursor *record);
}

#endif
