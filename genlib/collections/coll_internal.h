/*
 * coll_internal.h: what the collection files share: error numbers, the description in use and its
 * entries, element sizes, the cursor walk and the nested-reference layout.
 */
#ifndef TSN_GENLIB_COLL_INTERNAL_H
#define TSN_GENLIB_COLL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "collection.h"
#include "errnums.h"
#include "oslib/storedforms/byteorder.h"

namespace tsn::coll {

constexpr int kNoMore = 100;
constexpr int kEqualOp = 46;

enum Whence { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

inline int lowType(int type) { return type & SQLT_TYPEMASK; }
inline bool isNestedType(int type) { return lowType(type) >= SQLT_SET && lowType(type) <= SQLT_COLLECTION; }
inline bool isVarUdtType(int low) { return low == SQLT_UDTVAR || low == SQLT_UDTFIXED || low == SQLT_LVARCHAR || low == SQLT_BOOLEAN; }
inline bool isPacked(int low)
{
    return low == SQLT_DECIMAL || low == SQLT_MONEY || low == SQLT_DATETIME || low == SQLT_INTERVAL;
}
inline bool isNull(const coll_t *coll) { return (coll->cl_flags & TSN_COLL_ISNULL) != 0; }

// Bytes of the packed form of a DECIMAL, MONEY, DATETIME or INTERVAL of this precision word.
int packedSize(int length);
// The fewest bytes the stored-form reader of a type reads (for packed types, of any precision).
int leastBytes(int low);
// Whether the stored-form reader of a scalar type reads no more than the len bytes given.
bool elementFits(int low, const char *bytes, int len);
// Bytes of one element of this entry's type in the contiguous data.
int elementSize(const coll_typeentry &entry);

// The description in use (cl_typed chooses), and the one the writers and counts take.
coll_typeinfo *typeinfoInUse(const coll_t *coll);
coll_typeinfo *typeinfoToWrite(const coll_t *coll);
// Entry i of a description, or null.
coll_typeentry *entryOf(const coll_typeinfo *ti, int i);
bool isRowValue(const coll_t *coll);
// The entry index of field n (1-based) of a ROW description, or -1.
int rowFieldIndex(const coll_typeinfo *ti, int n);
// Top-level fields of a ROW value.
int rowFields(const coll_t *coll);
// The entry that describes element n: the field for a ROW, else the element entry. Null when none.
coll_typeentry *elementEntry(const coll_t *coll, int n);

// Element bytes as a value record of the entry's type; -9986 when the bytes are too few for the type.
int elementValue(const coll_typeentry &entry, char *bytes, int len, val_t &value);
// Equality of two values of an extended element type (isVarUdtType), which the comparison callback does
// not compare: neither NULL and the same bytes of their stored forms, which each type writes one way.
bool sameExtendedValue(const val_t &a, const val_t &b);
// Whether a comparison result means equal.
inline bool isTrue(const val_t &result) { return result.v_ind >= 0 && result.v_int != 0; }

// Frees every change-log entry.
void freeLog(coll_t *coll);
// Initialises work as an empty object described by element or field n of coll, owning the description.
int elementObject(coll_t *coll, int n, coll_t &work);

// The SET duplicate test by the index of a large SET (coll_setindex.cpp): kCollectionFound, 0, or
// kScanDecides when the index cannot answer and tsn_coll_inpred must. skipsOne: an update, whose scan
// leaves the element it replaces out.
constexpr int kScanDecides = 1;
int indexedMembership(coll_t *coll, char *data, int len, bool skipsOne);
// The SET took entry as a new element after indexedMembership found it absent.
void indexInserted(coll_t *coll, const changelog *entry);
// The object changed otherwise, or is freed or made anew: its index is gone.
void forgetIndex(coll_t *coll);

// Visits the elements in order with a cursor of its own: visit(n, bytes, len) returns 0 to go on.
// Returns 0 after the last element, or the first nonzero result of the visit or of the walk.
using ElementVisitor = std::function<int(int n, char *bytes, int len)>;
int eachElement(coll_t *coll, const ElementVisitor &visit);

// The cursor walk.
int cursorSeek(coll_cursor *cursor, int n, Whence whence);
int cursorFetch(coll_cursor *cursor, char **data, int *len);
// Seeks element n again after a change; a cursor that finds nothing is left to walk from the start.
void reseek(coll_cursor *cursor, int n);
// Copies the object's 120 bytes into every cursor's object that is another copy of it.
void shareObject(coll_t *coll);
// The object holds a new value: every open cursor forgets its place (in data and change-log entries
// that are gone) and walks the new value from the start.
void rewindCursors(coll_t *coll);

// Opens a cursor that the operation closes on every return.
class TempCursor {
public:
    explicit TempCursor(coll_t *coll);
    ~TempCursor();
    TempCursor(const TempCursor &) = delete;
    TempCursor &operator=(const TempCursor &) = delete;
    coll_cursor *get() { return &cursor_; }

private:
    coll_t *coll_;
    coll_cursor cursor_{};
    bool open_ = false;
};

// Nested-collection references.
constexpr int kRefNullSize = 3;
// Offset of the flag word of a reference written at address.
int refPos(const void *address);
struct RefView {
    bool null = true;
    int pos = 0;
    uint32_t kind = 0;
    uint32_t hash = 0;
    const char *data = nullptr; // the data the reference carries (inline, or referenced)
    int datalen = 0;
    const char *inlineBytes = nullptr; // bytes at pos + 8
};
// Reads a reference. With size >= 0 the reference must lie within size bytes. Only the program's own
// references (fromProgram) may point into memory; those read from a collection's storage must be
// inline. -9875 for a malformed one.
int readRef(const char *ref, int size, RefView &view, bool fromProgram);
// Bytes that a reference's copy into the inline kind transfers.
int refCopyLength(const RefView &view);
// Contribution of an entry or element to cl_len.
int refTotalSize(const char *ref);

} // namespace tsn::coll

#endif /* TSN_GENLIB_COLL_INTERNAL_H */
