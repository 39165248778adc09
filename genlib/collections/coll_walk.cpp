/*
 * coll_walk.cpp: finding and reading elements. The current sequence of a value is its contiguous-data
 * elements interleaved with the change-log entries: an insert or update entry is the element at its
 * ch_rownum, a delete entry is no element and its ch_rownum is the position of the element that follows
 * it, and an entry marked CHANGELOG_WITH_DATA stands in the place of one data element. A cursor finds
 * its element by counting the runs of unchanged data elements between entries, so a seek costs the
 * entries it passes, not the elements.
 */
#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

bool isDelete(const changelog *e) { return e->ch_modtype == TSN_CH_DELETE; }

// Unchanged data elements after entry `from` and before entry `to` (either may be null).
int maxRun(const coll_t *coll, const changelog *from, const changelog *to)
{
    int run;
    if (from != nullptr && to != nullptr)
        run = to->ch_rownum - from->ch_rownum - 1 + (isDelete(from) ? 1 : 0);
    else if (from != nullptr)
        run = coll->cl_cardinality - from->ch_rownum + (isDelete(from) ? 1 : 0);
    else if (to != nullptr)
        run = to->ch_rownum - 1;
    else
        run = coll->cl_cardinality;
    if ((Tsn_Debug & 0x4) != 0) {
        std::printf("get_max_run(from 0x%lx, to 0x%lx, cl_cardinality %d)\n",
                    static_cast<unsigned long>(from != nullptr ? from->ch_rownum : 0),
                    static_cast<unsigned long>(to != nullptr ? to->ch_rownum : 0), coll->cl_cardinality);
        std::printf("\t returns data_elem_run: %d\n", run);
    }
    return run;
}

// The data location `skip` data elements after loc (before the first element when loc is null).
int dataLocation(const coll_t *coll, char *loc, int skip, char **out)
{
    *out = nullptr;
    if ((Tsn_Debug & 0x4) != 0)
        std::printf("get_cldata_loc(cldata: 0x%lx, skip_n_elems: %d)\n", reinterpret_cast<unsigned long>(loc), skip);
    if (coll->cl_data == nullptr)
        return loc != nullptr || skip > 0 ? kNoMore : 0;
    if (loc == nullptr && skip <= 0)
        return 0;
    int64_t at;
    if (loc != nullptr)
        at = loc - coll->cl_data;
    else
        at = coll->cl_isfixed != 0 ? -static_cast<int64_t>(coll->cl_elsize) : coll->cl_datalen;
    at += coll->cl_isfixed != 0 ? static_cast<int64_t>(coll->cl_elsize) * skip : -4 * static_cast<int64_t>(skip);
    if (at < 0 || at >= coll->cl_datalen)
        return kNoMore;
    *out = coll->cl_data + at;
    return 0;
}

const char *whenceName(Whence whence)
{
    static const char *const names[] = {"CSEEK_SET", "CSEEK_CUR", "CSEEK_END"};
    return names[whence];
}

// The bytes of the data element at loc, checked against the data's bounds.
int dataElement(const coll_t *coll, const char *loc, char **data, int *len)
{
    const int64_t at = loc - coll->cl_data;
    if (coll->cl_isfixed != 0) {
        if (coll->cl_elsize <= 0 || at < 0 || at + coll->cl_elsize > coll->cl_datalen)
            return errnum::kCollectionInconsistent;
        *data = const_cast<char *>(loc);
        *len = coll->cl_elsize;
        return 0;
    }
    // The slot of the next element is the word before this one; it must lie inside the data as well.
    if (at < 4 || at + 4 > coll->cl_datalen)
        return errnum::kCollectionInconsistent;
    const int64_t start = ldlong(loc);
    const int32_t next = ldlong(loc - 4);
    const int64_t end = next == -1 ? at - 4 : next;
    if (start < 0 || start > end || end > at - 4)
        return errnum::kCollectionInconsistent;
    *data = coll->cl_data + start;
    *len = static_cast<int>(end - start);
    return 0;
}

bool isNestedElement(const coll_typeentry *e)
{
    return e != nullptr && (isNestedType(e->type) || (e->flags & TSN_TI_NESTREF) != 0);
}

} // namespace

int cursorSeek(coll_cursor *cursor, int n, Whence whence)
{
    coll_t *coll = cursor->cur_coll;
    if ((Tsn_Debug & 0x4) != 0)
        std::printf("cursor_seek( n_elems: %d, %s), cardinality: %d\n", n, whenceName(whence), coll->cl_cardinality);
    if (coll->cl_cardinality == 0)
        return kNoMore;
    // A cursor without a place to walk from (never positioned, or left so by a change) walks from the start.
    const bool fromHere =
        whence == kSeekCur && n >= 0 && (cursor->cur_log != nullptr || cursor->cur_run != 0);
    int64_t target = whence == kSeekSet ? n : whence == kSeekEnd ? int64_t{n} + coll->cl_cardinality
                                                                 : int64_t{cursor->cur_elem} + n;
    if (target < 1 || target > coll->cl_cardinality)
        return kNoMore;
    changelog *at = fromHere ? cursor->cur_log : nullptr;
    int offset = fromHere ? cursor->cur_run : 0;
    char *loc = fromHere ? cursor->cur_loc : nullptr;
    int64_t steps = fromHere ? n : target;
    int64_t skip = 0;
    while (steps > 0) {
        changelog *next = at != nullptr ? at->ch_next : coll->cl_log;
        const int run = maxRun(coll, at, next);
        const int64_t unused = int64_t{run < 0 ? 0 : run} - offset;
        if (unused >= steps) {
            offset += static_cast<int>(steps);
            skip += steps;
            break;
        }
        if (next == nullptr)
            return kNoMore;
        if (unused > 0) {
            steps -= unused;
            skip += unused;
        }
        at = next;
        if (!isDelete(at))
            --steps;
        offset = 0;
        if ((at->ch_flag & CHANGELOG_WITH_DATA) != 0)
            ++skip;
    }
    char *where = nullptr;
    if (const int rc = dataLocation(coll, loc, static_cast<int>(skip), &where); rc != 0)
        return rc;
    cursor->cur_elem = static_cast<int32_t>(target);
    cursor->cur_run = offset;
    cursor->cur_log = at;
    cursor->cur_flags &= ~TSN_CUR_AFTERDEL;
    cursor->cur_loc = where;
    return 0;
}

void reseek(coll_cursor *cursor, int n)
{
    if (cursorSeek(cursor, n, kSeekSet) != 0) {
        cursor->cur_elem = n;
        cursor->cur_log = nullptr;
        cursor->cur_run = 0;
        cursor->cur_loc = nullptr;
    }
}

int cursorFetch(coll_cursor *cursor, char **data, int *len)
{
    coll_t *coll = cursor->cur_coll;
    if (cursor->cur_elem < 1 || cursor->cur_elem > coll->cl_cardinality)
        return kNoMore;
    char *bytes = nullptr;
    int size = 0;
    if (cursor->cur_run < 1) {
        const changelog *e = cursor->cur_log;
        if (e == nullptr || isDelete(e))
            return errnum::kCollectionInconsistent;
        bytes = e->ch_newrow;
        size = e->ch_newrowlen;
    } else if (const int rc = dataElement(coll, cursor->cur_loc, &bytes, &size); rc != 0) {
        return rc;
    }
    const coll_typeentry *entry = elementEntry(coll, cursor->cur_elem);
    if (isNestedElement(entry)) {
        RefView view;
        if (const int rc = readRef(bytes, size, view, false); rc != 0)
            return rc;
    }
    *len = size;
    if (*data == nullptr) {
        *data = bytes;
        return 0;
    }
    if (entry != nullptr && isNestedType(entry->type)) {
        const int rc = collcopy(bytes, *data, nullptr, 0, TSN_REF_POINTER);
        return rc < 0 ? rc : 0;
    }
    if (size > 0)
        std::memcpy(*data, bytes, static_cast<size_t>(size));
    return 0;
}

int eachElement(coll_t *coll, const ElementVisitor &visit)
{
    TempCursor temp(coll);
    coll_cursor *cursor = temp.get();
    for (int rc = cursorSeek(cursor, 1, kSeekSet);; rc = cursorSeek(cursor, 1, kSeekCur)) {
        char *bytes = nullptr;
        int len = 0;
        if (rc == 0)
            rc = cursorFetch(cursor, &bytes, &len);
        if (rc == 0)
            rc = visit(cursor->cur_elem, bytes, len);
        if (rc != 0)
            return rc == kNoMore ? 0 : rc;
    }
}

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

int tsn_coll_next(coll_t *coll, coll_cursor *cursor, char **data, int *len)
{
    *len = 0;
    if (isNull(coll))
        return errnum::kCollectionNull;
    int rc = 0;
    if (cursor->cur_elem == 0)
        rc = cursorSeek(cursor, 1, kSeekSet);
    else if ((cursor->cur_flags & TSN_CUR_AFTERDEL) != 0)
        cursor->cur_flags &= ~TSN_CUR_AFTERDEL;
    else
        rc = cursorSeek(cursor, 1, kSeekCur);
    if (rc != 0)
        return rc;
    if (isRowValue(coll) && cursor->cur_elem > coll->cl_cardinality)
        return kNoMore;
    rc = cursorFetch(cursor, data, len);
    if (rc == 0 && (Tsn_Debug & 0x1) != 0) {
        std::printf("tsn_coll_next returns data:\n");
        tsn_hex_dump(*len, *data);
    }
    return rc;
}

int tsn_coll_pos(coll_t *coll, coll_cursor *cursor, int n)
{
    if (isNull(coll))
        return errnum::kCollectionNull;
    if ((coll->cl_flags & TSN_COLL_SEQUENTIAL) != 0) {
        if (n != cursor->cur_elem + 1)
            return errnum::kCollectionSequential;
        // No seek: the number moves and the next walk starts from the beginning.
        cursor->cur_elem = n;
        cursor->cur_log = nullptr;
        cursor->cur_run = 0;
        cursor->cur_loc = nullptr;
        return 0;
    }
    const int rc = cursorSeek(cursor, n, kSeekSet);
    if (rc != 0)
        reseek(cursor, n); // nothing there: the cursor keeps the number and walks from the start next
    return rc;
}

} // extern "C"
