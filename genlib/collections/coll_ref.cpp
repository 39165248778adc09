/*
 * coll_ref.cpp: the nested-collection reference, the form a SET, MULTISET, LIST or ROW value takes
 * inside a row, inside another collection's data and in change-log entries. Its padding depends on the
 * address it is written at, so that the flag word lies on a multiple of 8. References kept in a
 * collection's own storage are always inline; references that point into memory (an embedded object or
 * a data pointer) come only from the program.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

constexpr int kObjectSize = static_cast<int>(sizeof(coll_t));
// With either bit set, readRef takes the data to be the bytes behind the head instead of following
// an address.
constexpr uint32_t kDataKinds = TSN_REF_INLINE | TSN_REF_NODATA;

// L is a signed 2-byte number. With the flag word at 8 it leaves room for 32767 - 14 = 32753 bytes
// of data.
bool fitsLength(int l) { return l >= 0 && l <= SHRT_MAX; }

// Writes the head of a non-NULL reference at buf: L, the NULL byte, the padding, kind and hash.
int writeHead(char *buf, int datalen, uint32_t kind, uint32_t hash)
{
    const int pos = refPos(buf);
    // L leaves out its own two bytes but counts the NULL byte, the padding, the 8 bytes of kind
    // and hash, and the data: position 8 and 10 bytes of data give 24.
    const int l = pos + 6 + datalen;
    if (!fitsLength(l))
        return errnum::kCollectionBadReference;
    stint(l, buf);
    buf[2] = 0;
    // Clears the padding, so that old contents of the buffer do not travel with the value.
    std::memset(buf + 3, 0, static_cast<size_t>(pos - 3));
    stlong(static_cast<int32_t>(kind), buf + pos);
    stlong(static_cast<int32_t>(hash), buf + pos + 4);
    return pos;
}

// Borrowed data is only let go, not freed. The lengths are left for the caller to set.
void freeOwnedData(coll_t *coll)
{
    forgetIndex(coll); // new data may come to lie where the old lay
    if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
        std::free(coll->cl_data);
    coll->cl_data = nullptr;
    coll->cl_flags &= ~static_cast<uint32_t>(TSN_COLL_OWNDATA);
}

// Gives the object a private copy of len bytes (none for 0).
int takeCopy(coll_t *coll, const char *data, int len)
{
    // The old data goes first, so the source bytes must not lie in it. If the allocation then
    // fails, the object is left without data.
    freeOwnedData(coll);
    if (len <= 0)
        return 0;
    auto *copy = static_cast<char *>(std::malloc(static_cast<size_t>(len)));
    if (copy == nullptr)
        return errnum::kCollectionNoMemory;
    std::memcpy(copy, data, static_cast<size_t>(len));
    coll->cl_data = copy;
    coll->cl_flags |= TSN_COLL_OWNDATA;
    return 0;
}

} // namespace

int refPos(const void *address)
{
    // Gives a position from 3 to 10. At address 16 the flag word is 8 bytes on, at 21 it is 3 on,
    // both at 24; at 22 it is 10 on, at 32. A reference moved to an address with another remainder
    // by 8 can no longer be read, so it has to be moved with collcopy.
    const auto third = (reinterpret_cast<uintptr_t>(address) + 3) % 8;
    return third == 0 ? 3 : static_cast<int>(11 - third);
}

// A negative size means that the caller knows no bound, and the lengths in the reference are then
// taken as they are. With a size, each part is checked before it is read.
int readRef(const char *ref, int size, RefView &view, bool fromProgram)
{
    view = RefView{};
    const bool bounded = size >= 0;
    if (bounded && size < kRefNullSize)
        return errnum::kCollectionBadReference;
    if (ref[2] == 1)
        return 0;
    view.null = false;
    view.pos = refPos(ref);
    if (bounded && view.pos + 8 > size)
        return errnum::kCollectionBadReference;
    view.kind = static_cast<uint32_t>(ldlong(ref + view.pos));
    view.hash = static_cast<uint32_t>(ldlong(ref + view.pos + 4));
    // Undoes the sum in writeHead: L of 24 with the flag word at 8 gives 10.
    view.datalen = ldint(ref) - view.pos - 6;
    view.inlineBytes = ref + view.pos + 8;
    if (view.datalen < 0)
        return errnum::kCollectionBadReference;
    // TSN_REF_OPAQUE alone has its bytes inline; together with another bit it only marks the
    // value, and the other bit decides the form.
    if ((view.kind & kDataKinds) != 0 || view.kind == TSN_REF_OPAQUE) {
        if (bounded && view.pos + 8 + view.datalen > size)
            return errnum::kCollectionBadReference;
        view.data = view.inlineBytes;
        return 0;
    }
    // Memory references are the program's own; inside stored data they would be addresses from outside.
    if (!fromProgram)
        return errnum::kCollectionBadReference;
    if ((view.kind & TSN_REF_OBJECT) != 0) {
        if (bounded && view.pos + 8 + kObjectSize > size)
            return errnum::kCollectionBadReference;
        coll_t object;
        std::memcpy(&object, view.inlineBytes, sizeof object);
        view.data = object.cl_data;
        // L counted the embedded object here, so the length of the data comes from the object
        // itself.
        view.datalen = object.cl_len;
        return 0;
    }
    if ((view.kind & TSN_REF_POINTER) != 0) {
        // The bound covers the pointer alone, because datalen is the length of what it points at
        // and those bytes lie elsewhere.
        if (bounded && view.pos + 8 + static_cast<int>(sizeof view.data) > size)
            return errnum::kCollectionBadReference;
        std::memcpy(&view.data, view.inlineBytes, sizeof view.data);
        return 0;
    }
    return errnum::kCollectionBadReference;
}

int refCopyLength(const RefView &view) { return view.null ? 0 : view.datalen; }

// Adds the two bytes of L itself, so L of 24 gives 26. For a pointer reference this counts the
// data pointed at, not the pointer.
int refTotalSize(const char *ref) { return ref[2] == 1 ? kRefNullSize : ldint(ref) + 2; }

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

char *tsn_coll_null(char *buf)
{
    if (buf != nullptr) {
        // L is 1, for the NULL byte alone. No padding follows, so this form can be moved to any
        // address.
        buf[0] = 0;
        buf[1] = 1;
        buf[2] = 1;
    }
    return buf;
}

int tsn_coll_set_nested_coll(coll_t *coll, char *buf)
{
    if (coll == nullptr || buf == nullptr)
        return 0;
    if (isNull(coll)) {
        tsn_coll_null(buf);
        return 0;
    }
    // The head carries the hash, so it has to be current before writeHead takes it.
    if (tsn_coll_hash(coll) != 0)
        return -1;
    const uint32_t kind = TSN_REF_POINTER | ((coll->cl_flags & TSN_COLL_OPAQUE) != 0 ? TSN_REF_OPAQUE : 0);
    const int pos = writeHead(buf, coll->cl_datalen, kind, coll->cl_hashvalue);
    if (pos < 0)
        return -1;
    // Only the address is stored, so the reference holds just as long as the object keeps this
    // data; a rebuild by tsn_coll_tuple replaces it.
    std::memcpy(buf + pos + 8, &coll->cl_data, sizeof coll->cl_data);
    return 0;
}

int tsn_coll_put_coll(coll_t *coll, char *ref)
{
    if (coll == nullptr || ref == nullptr)
        return 0;
    // A NULL value keeps the object's description but drops its data, and its hash of 0 counts as
    // known.
    if (ref[2] == 1) {
        freeOwnedData(coll);
        rewindCursors(coll);
        coll->cl_len = coll->cl_datalen = coll->cl_cardinality = 0;
        coll->cl_hashvalue = 0;
        coll->cl_flags |= TSN_COLL_HASHED | TSN_COLL_ISNULL;
        return 0;
    }
    if (const int rc = tsn_coll_hash(coll); rc != 0)
        return rc;
    RefView view;
    // Read before the lengths, flags and cursors change, so a bad reference does not leave them
    // half replaced.
    if (const int rc = readRef(ref, -1, view, true); rc != 0)
        return rc;
    rewindCursors(coll);
    coll->cl_flags &= ~static_cast<uint32_t>(TSN_COLL_ISNULL);
    if ((view.kind & TSN_REF_OPAQUE) != 0)
        coll->cl_flags |= TSN_COLL_OPAQUE;
    coll->cl_len = coll->cl_datalen = view.datalen;
    coll->cl_hashvalue = view.hash;
    // Must be 0 here, because tsn_coll_set_cardinality leaves the count alone when there is no
    // data.
    coll->cl_cardinality = 0;
    if ((view.kind & kDataKinds) == TSN_REF_NODATA) {
        // Nothing taken: the object keeps no data that the new lengths would not describe.
        freeOwnedData(coll);
        coll->cl_flags |= TSN_COLL_NODATA;
        return 0;
    }
    if ((view.kind & (TSN_REF_INLINE | TSN_REF_OBJECT)) != 0 || view.kind == TSN_REF_OPAQUE) {
        if (const int rc = takeCopy(coll, view.data, view.datalen); rc != 0)
            return rc;
        // Opaque bytes are kept but not counted, so the cardinality stays 0.
        if (view.kind == TSN_REF_OPAQUE)
            return 0;
    } else {
        freeOwnedData(coll);
        // The object borrows the program's data: it does not free it, and the program must keep it
        // alive.
        coll->cl_data = const_cast<char *>(view.data);
    }
    // Counts from the data and length set above, so it has to come after them.
    int rc = tsn_coll_set_cardinality(coll);
    if (rc == 0 && (Tsn_Debug & 0x1) != 0)
        tsn_dump(coll, "tsn_coll_put_col\n");
    return rc;
}

int tsn_coll_elem_is_null(char *data, int len, int type)
{
    // Returns 0 for NULL and -1 for a value. A nested reference shows it in its third byte; a
    // missing pointer is NULL for the other types but not for a nested one.
    if (isNestedType(type))
        return data != nullptr && len >= kRefNullSize && data[2] == 1 ? 0 : -1;
    if (data == nullptr)
        return 0;
    // Too few bytes for the type's reader: no value, and not the NULL one.
    if (!elementFits(lowType(type), data, len))
        return -1;
    val_t value{};
    value.v_type = static_cast<int16_t>(type);
    rdataval(data, type, len, &value);
    return value.v_ind == -1 ? 0 : -1;
}

int collcopy(char *src, char *dst, coll_typeinfo *typeinfo, int typed, int kind)
{
    // A NULL stays the short form whatever kind is asked for.
    if (src[2] == 1) {
        tsn_coll_null(dst);
        return kRefNullSize;
    }
    RefView from;
    if (Tsn_Debug != 0)
        std::printf("in collcopy: srctype = %x, destype = %x\n", ldlong(src + refPos(src)), kind);
    if (const int rc = readRef(src, -1, from, true); rc != 0) {
        if (Tsn_Debug != 0)
            std::printf("bad flag %d in collcopy\n", static_cast<int>(from.kind));
        return rc;
    }
    const bool objectToObject = (from.kind & TSN_REF_OBJECT) != 0 && (kind & TSN_REF_OBJECT) != 0 &&
                                (from.kind & kDataKinds) == 0;
    // The opaque mark goes along into whichever form is written.
    const uint32_t flagWord = static_cast<uint32_t>(kind) | (from.kind & TSN_REF_OPAQUE);
    // The forms are tried in the order data, object, pointer, so the first one that matches wins
    // when kind has several bits.
    if ((kind & kDataKinds) != 0) {
        const int pos = writeHead(dst, from.datalen, flagWord, from.hash);
        if (pos < 0)
            return pos;
        if (from.datalen > 0)
            std::memmove(dst + pos + 8, from.data, static_cast<size_t>(from.datalen));
        // The same size that refTotalSize reads back from dst; tsn_coll_tuple moves on by it.
        return pos + 6 + from.datalen + 2;
    }
    if ((kind & TSN_REF_OBJECT) != 0) {
        coll_t object;
        if (objectToObject) {
            // The struct is taken over as it is, so no description is needed, and the copy names
            // the same data as the source.
            std::memcpy(&object, from.inlineBytes, sizeof object);
        } else if (typeinfo != nullptr) {
            // Builds the object over the source's bytes without copying them, so the source must
            // outlive the new reference.
            if (const int rc = tsn_coll_init(&object, typeinfo, typed, const_cast<char *>(from.data), from.datalen);
                rc != 0)
                return rc;
        } else {
            if (Tsn_Debug != 0)
                std::printf("missing typeinfo in collcopy\n");
            return errnum::kCollectionBadReference;
        }
        const int pos = writeHead(dst, kObjectSize, flagWord, from.hash);
        if (pos < 0)
            return pos;
        std::memcpy(dst + pos + 8, &object, sizeof object);
        return pos + 6 + kObjectSize + 2;
    }
    if ((kind & TSN_REF_POINTER) != 0) {
        const int pos = writeHead(dst, from.datalen, flagWord, from.hash);
        if (pos < 0)
            return pos;
        // For an inline source this address lies inside src itself, which must then stay in place.
        std::memcpy(dst + pos + 8, &from.data, sizeof from.data);
        return pos + 6 + from.datalen + 2;
    }
    return errnum::kCollectionBadReference;
}

int colludtstore(coll_t *coll, char *data, char *buf, int len, int kind)
{
    const int pos = writeHead(buf, len, static_cast<uint32_t>(kind), coll->cl_hashvalue);
    // With TSN_COLL_NODATA the head still states len, but no bytes are written behind it.
    if (pos >= 0 && (coll->cl_flags & TSN_COLL_NODATA) == 0 && len > 0)
        std::memcpy(buf + pos + 8, data, static_cast<size_t>(len));
    return 0;
}

} // extern "C"
