/*
 * coll_rebuild.cpp: merging the contiguous data and the change log into new contiguous data
 * (tsn_coll_tuple), done when a value leaves the client, and the private copy of a rebuilt value.
 */
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

// Every open cursor walks to its element again (the entries it stood on are gone).
void reseekAll(coll_t *coll)
{
    for (coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
        // The flags are put back afterwards, so that the walk to the element leaves no change in
        // them.
        const int16_t flags = c->cur_flags;
        if (c->cur_elem != 0)
            reseek(c, c->cur_elem);
        c->cur_flags = flags;
    }
}

// Whether element n is held as a nested reference; -9969 when its description entry is missing.
int nestedElement(const coll_t *coll, int n, bool &nested)
{
    const coll_typeentry *e = elementEntry(coll, n);
    if (e == nullptr)
        return errnum::kNoCollectionDescription;
    // The flag makes an entry nested even when its type alone would not.
    nested = isNestedType(e->type) || (e->flags & TSN_TI_NESTREF) != 0;
    return 0;
}

// Size of a reference rewritten at offset `at` of an 8-aligned buffer.
int refSizeAt(const char *ref, int64_t at)
{
    // A NULL reference has no padding, so its size is the same at any offset.
    if (ref[2] == 1)
        return kRefNullSize;
    const int old = refPos(ref);
    // The rule of refPos applied to the offset, which works because the buffer starts on a
    // multiple of 8. A reference of 26 bytes with its flag word at 8 shrinks to 26 - 8 + 3 = 21 at
    // offset 5.
    const auto third = static_cast<int>((at + 3) % 8);
    const int pos = third == 0 ? 3 : 11 - third;
    return refTotalSize(ref) - old + pos;
}

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

int tsn_coll_tuple(coll_t *coll)
{
    if (isNull(coll))
        return errnum::kCollectionNull;
    // Without a log the contiguous data is already the whole value.
    if (coll->cl_log == nullptr)
        return 0;
    // When every element is gone no buffer is built: data and log are dropped, and the hash is 0
    // and marked as known.
    if (coll->cl_cardinality == 0) {
        if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
            std::free(coll->cl_data);
        freeLog(coll);
        coll->cl_data = nullptr;
        coll->cl_datalen = coll->cl_len = 0;
        coll->cl_hashvalue = 0;
        coll->cl_flags = (coll->cl_flags | TSN_COLL_HASHED) & ~static_cast<uint32_t>(TSN_COLL_MARK | TSN_COLL_OWNDATA);
        reseekAll(coll);
        return 0;
    }
    const bool row = isRowValue(coll);
    // A row is built only with all its fields: two values in a row of three fields fail here.
    if (row && rowFields(coll) != coll->cl_cardinality)
        return errnum::kCollectionRowFields;
    // Elements of a collection share one description entry, looked up once; the fields of a row
    // are looked up one by one.
    bool nestedAll = false;
    if (!row) {
        if (const int rc = nestedElement(coll, 0, nestedAll); rc != 0)
            return rc;
    }
    auto nestedAt = [&](int n, bool &nested) { return row ? nestedElement(coll, n, nested) : (nested = nestedAll, 0); };

    const bool fixed = coll->cl_isfixed != 0;
    int64_t length = coll->cl_len;
    if (!fixed) {
        // This first pass only measures. It meets the elements in the order of the writing pass,
        // so each reference gets the same offset, and thus the same padding, in both.
        int64_t at = 0;
        const int rc = eachElement(coll, [&](int n, char *bytes, int len) {
            bool nested = false;
            if (const int err = nestedAt(n, nested); err != 0)
                return err;
            at += nested ? refSizeAt(bytes, at) : len;
            return 0;
        });
        if (rc != 0)
            return rc;
        // One offset for each element and the closing -1: three elements of 30 bytes together need
        // 30 + 12 + 4 = 46.
        length = at + 4 * int64_t{coll->cl_cardinality} + 4;
    }
    // The sum is kept in 64 bits so that a value too long for the 32-bit lengths is caught before
    // the cast.
    if (length < 0 || length > INT32_MAX)
        return errnum::kCollectionInconsistent;
    // The extra byte keeps the request above zero. The zeros fill the gap behind a fixed element
    // shorter than cl_elsize.
    auto *buffer = static_cast<char *>(std::calloc(1, static_cast<size_t>(length) + 1));
    if (buffer == nullptr)
        return errnum::kCollectionNoMemory;
    const int64_t dataEnd = fixed ? length : length - 4 * (int64_t{coll->cl_cardinality} + 1);
    int64_t at = 0;
    const int rc = eachElement(coll, [&](int n, char *bytes, int len) {
        bool nested = false;
        if (const int err = nestedAt(n, nested); err != 0)
            return err;
        // Element 1 has its offset in the last 4 bytes, element 2 in the 4 before them.
        const int64_t table = length - 4 * int64_t{n};
        if (!fixed)
            stlong(static_cast<int32_t>(at), buffer + table);
        const int64_t room = dataEnd - at;
        int size = len;
        if (nested) {
            if (refSizeAt(bytes, at) > room)
                return errnum::kCollectionInconsistent;
            // A plain byte copy would keep the padding of the old address. collcopy lays the
            // reference out for the new one and returns the bytes it wrote, or a negative error.
            size = collcopy(bytes, buffer + at, nullptr, 0, TSN_REF_INLINE);
            if (size < 0)
                return size;
        } else {
            if (len > room)
                return errnum::kCollectionInconsistent;
            if (len > 0)
                std::memcpy(buffer + at, bytes, static_cast<size_t>(len));
        }
        // Fixed elements lie cl_elsize apart even when fewer bytes were copied.
        at += fixed ? coll->cl_elsize : size;
        return 0;
    });
    // The object has not been touched yet, so after a failure it still has its old data and log.
    if (rc != 0) {
        std::free(buffer);
        return rc;
    }
    if (!fixed)
        stlong(-1, buffer + length - 4 * (int64_t{coll->cl_cardinality} + 1));
    // Only now can the old data and log go, since the bytes copied above came from them.
    if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
        std::free(coll->cl_data);
    freeLog(coll);
    coll->cl_data = buffer;
    coll->cl_datalen = coll->cl_len = static_cast<int32_t>(length);
    coll->cl_flags = (coll->cl_flags | TSN_COLL_OWNDATA) & ~static_cast<uint32_t>(TSN_COLL_HASHED);
    // Needs the new data in place and the log gone, because the cursors walk over both.
    reseekAll(coll);
    return tsn_coll_hash(coll);
}

int tsn_coll_copy(coll_t *dst, coll_t *src)
{
    // Folds the source's log into its data first, so that copying the data takes the whole value.
    // This changes the source, and a NULL source is an error.
    if (const int rc = tsn_coll_tuple(src); rc != 0)
        return rc;
    char *data = nullptr;
    // Allocated before dst is touched, so that running out of memory leaves dst as it was.
    if (src->cl_data != nullptr && src->cl_datalen > 0) {
        data = static_cast<char *>(std::malloc(static_cast<size_t>(src->cl_datalen)));
        if (data == nullptr)
            return errnum::kCollectionNoMemory;
        std::memcpy(data, src->cl_data, static_cast<size_t>(src->cl_datalen));
    }
    if ((dst->cl_flags & TSN_COLL_OWNDATA) != 0)
        std::free(dst->cl_data);
    freeLog(dst);
    dst->cl_marker = src->cl_marker;
    dst->cl_len = src->cl_len;
    dst->cl_cardinality = src->cl_cardinality;
    dst->cl_isfixed = src->cl_isfixed;
    dst->cl_elsize = src->cl_elsize;
    dst->cl_hashvalue = src->cl_hashvalue;
    dst->cl_datalen = src->cl_datalen;
    dst->cl_typelen = src->cl_typelen;
    dst->cl_data = data;
    constexpr uint32_t kCopied = TSN_COLL_HASHED | TSN_COLL_OWNDATA;
    // Ownership follows the new copy and not the source, whose data may be borrowed. The other
    // flags of dst stay, as does its description.
    dst->cl_flags = (dst->cl_flags & ~kCopied) | (src->cl_flags & TSN_COLL_HASHED) | (data != nullptr ? TSN_COLL_OWNDATA : 0);
    rewindCursors(dst);
    return 0;
}

} // extern "C"
