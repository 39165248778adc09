/*
 * coll_change.cpp: inserts, deletes and updates of elements. A change never rewrites the contiguous
 * data (except a fixed-size update in place): it becomes a change-log entry, and the log stays sorted by
 * element number. Every change keeps the open cursors on their elements and marks the hash stale.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

// Turns element changes into entries of a singly linked list, cl_log with its tail cl_lastlog, and
// keeps length, count, hash flag and cursors in step. tsn_coll_insert and tsn_coll_update first
// check the value against the description, NOT NULL and set membership, then hand over to
// cursorInsert or cursorUpdate; tsn_coll_delete ends in cursorDelete, and tsn_coll_update_pos goes
// straight to cursorUpdate. These workers build an entry, link it in, renumber the entries behind
// it where the count changes, and only then walk the cursors again, since a walk reads the log as
// it stands.
constexpr int kPlaceCursorFirst = -5999;

// Walks from the head, as entries have no back link. Gives null when ref is the first entry, but
// the last entry when ref is null, so insertBefore tests for a null ref itself.
changelog *predecessor(coll_t *coll, const changelog *ref)
{
    changelog *prev = nullptr;
    for (changelog *e = coll->cl_log; e != nullptr && e != ref; e = e->ch_next)
        prev = e;
    return prev;
}

// ref must be an entry of the log. The tail pointer moves along when ref was the last entry,
// because sortedInsert relies on it.
void insertAfter(coll_t *coll, changelog *entry, changelog *ref)
{
    entry->ch_next = ref->ch_next;
    ref->ch_next = entry;
    if (coll->cl_lastlog == ref)
        coll->cl_lastlog = entry;
}

// A null ref, or one that is the head, puts the entry at the front of the log.
void insertBefore(coll_t *coll, changelog *entry, changelog *ref)
{
    changelog *prev = ref != nullptr ? predecessor(coll, ref) : nullptr;
    if (prev != nullptr) {
        insertAfter(coll, entry, prev);
        return;
    }
    entry->ch_next = coll->cl_log;
    coll->cl_log = entry;
    if (coll->cl_lastlog == nullptr)
        coll->cl_lastlog = entry;
}

void sortedInsert(coll_t *coll, changelog *entry)
{
    changelog *last = coll->cl_lastlog;
    // An append has a number above the last entry's and is linked at the tail without a walk.
    if (last != nullptr && last->ch_rownum < entry->ch_rownum) {
        insertAfter(coll, entry, last);
        return;
    }
    changelog *e = coll->cl_log;
    // Stops at the first entry with an equal or higher number, so a tie goes in front: a new 5
    // into 2, 5, 7 gives 2, new 5, 5, 7.
    while (e != nullptr && e->ch_rownum < entry->ch_rownum)
        e = e->ch_next;
    insertBefore(coll, entry, e);
}

// Takes ref out without freeing it. Its ch_next is cleared, so a caller that needs the following
// entry must read it beforehand.
void unlink(coll_t *coll, changelog *ref)
{
    changelog *prev = predecessor(coll, ref);
    (prev != nullptr ? prev->ch_next : coll->cl_log) = ref->ch_next;
    if (coll->cl_lastlog == ref)
        coll->cl_lastlog = prev;
    ref->ch_next = nullptr;
}

// entry is linked behind ref before ref leaves, so it takes exactly ref's place. ref stays
// allocated: the callers still read its length and free it themselves.
void replace(coll_t *coll, changelog *entry, changelog *ref)
{
    insertAfter(coll, entry, ref);
    unlink(coll, ref);
}

void shiftFrom(changelog *e, int by)
{
    for (; e != nullptr; e = e->ch_next)
        e->ch_rownum += by;
}

// A new entry for element rownum; element n of the description decides whether the bytes are a
// nested reference, which is kept inline.
int newEntry(coll_t *coll, int rownum, int modtype, const char *src, int len, int n, changelog **out)
{
    *out = nullptr;
    const coll_typeentry *e = elementEntry(coll, n);
    const bool nested = src != nullptr && e != nullptr && isNestedType(e->type);
    int capacity = src != nullptr ? len : 0;
    if (nested) {
        RefView view;
        // A length that is not positive is passed as -1, so the reference is read without a given
        // byte count.
        if (const int rc = readRef(src, len > 0 ? len : -1, view, true); rc != 0)
            return rc;
        capacity = view.null ? kRefNullSize : 16 + refCopyLength(view);
    }
    // A negative length must stop here, before the cast to size_t would make it an enormous
    // allocation.
    if (capacity < 0)
        return errnum::kCollectionElementSize;
    // Room for the largest padding a reference can need, whatever the allocator's alignment.
    auto *entry = static_cast<changelog *>(std::calloc(1, sizeof(changelog) + static_cast<size_t>(capacity) + 8));
    if (entry == nullptr)
        return errnum::kCollectionNoMemory;
    entry->ch_rownum = rownum;
    entry->ch_modtype = modtype;
    entry->ch_flag = CHANGELOG_CREATED;
    entry->ch_capacity = capacity;
    // The bytes live in the same allocation, right behind the header, so one free releases both. A
    // deletion has no bytes and keeps a null pointer.
    entry->ch_newrow = src != nullptr ? reinterpret_cast<char *>(entry + 1) : nullptr;
    if (nested) {
        // The size stored is the one collcopy reports, not len, because the inline form may differ
        // in length from the source.
        const int size = collcopy(const_cast<char *>(src), entry->ch_newrow, nullptr, 0, TSN_REF_INLINE);
        if (size < 0) {
            std::free(entry);
            return size;
        }
        entry->ch_newrowlen = size;
        if ((Tsn_Debug & 0x8) != 0) {
            std::printf("new_changelog created\n");
            tsn_hex_dump(size, entry->ch_newrow);
        }
    } else if (src != nullptr) {
        if (len > 0)
            std::memcpy(entry->ch_newrow, src, static_cast<size_t>(len));
        entry->ch_newrowlen = len;
    }
    *out = entry;
    return 0;
}

// Element numbers start at 1; a cursor at 0 is not placed, and one above the cardinality is past
// the end.
bool onElement(const coll_cursor *cursor)
{
    return cursor->cur_elem >= 1 && cursor->cur_elem <= cursor->cur_coll->cl_cardinality;
}

// Another positioned cursor on element n.
bool otherCursorOn(const coll_t *coll, const coll_cursor *cursor, int n)
{
    for (const coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
        if (c != cursor && c->cur_elem == n)
            return true;
    }
    return false;
}

// Re-walks the cursor to its element so that its place in the log is current, keeping its flags.
void refresh(coll_cursor *cursor)
{
    const int16_t flags = cursor->cur_flags;
    reseek(cursor, cursor->cur_elem);
    cursor->cur_flags = flags;
}

// After a change at element `at` that moved the later elements by `moved`: every other cursor walks to
// its element again (entries it stood on may be gone), keeping its flags.
void followChange(coll_t *coll, const coll_cursor *actor, int at, int moved)
{
    shareObject(coll);
    for (coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
        if (c == actor || c->cur_elem == 0)
            continue;
        const int16_t flags = c->cur_flags;
        // An insert at 3 passes at 3 and moved 1, so a cursor on 3 goes to 4 and one on 2 stays. A
        // delete of 3 passes at 4 and moved -1, so a cursor on 4 goes to 3.
        reseek(c, c->cur_elem >= at ? c->cur_elem + moved : c->cur_elem);
        c->cur_flags = flags;
    }
}

// Clears only the flag; cl_hashvalue keeps its old number, which must not be used while the flag
// is off.
void markChanged(coll_t *coll) { coll->cl_flags &= ~static_cast<uint32_t>(TSN_COLL_HASHED); }

// A cursor that is closed right after the insert (placed == false) is not walked to the new element:
// that walk passes every change-log entry, and appending one element after another would cost their square.
int cursorInsert(coll_cursor *cursor, const char *data, int len, bool append, int field, bool placed,
                 changelog **made)
{
    coll_t *coll = cursor->cur_coll;
    // Without a current element there is nothing to insert in front of, so the new element goes to
    // the end even when append is false.
    const bool positional = !append && onElement(cursor);
    if (positional)
        refresh(cursor);
    const int rownum = positional ? cursor->cur_elem : coll->cl_cardinality + 1;
    changelog *entry = nullptr;
    // The entry is built before the log or the counts are touched, so a failure here leaves the
    // elements as they were.
    if (const int rc = newEntry(coll, rownum, TSN_CH_INSERT, data, len, field, &entry); rc != 0)
        return rc;
    if (!positional) {
        sortedInsert(coll, entry);
    } else {
        changelog *at = cursor->cur_log;
        // An entry with a lower number stays in front. One with the same number belongs to the
        // element being pushed up, so the new entry goes before it.
        if (at != nullptr && at->ch_rownum < rownum)
            insertAfter(coll, entry, at);
        else
            insertBefore(coll, entry, at);
        // Starts behind the new entry: with a new 3 in front of 3 and 5, the log becomes 3, 4, 6.
        shiftFrom(entry->ch_next, 1);
    }
    coll->cl_len += entry->ch_newrowlen;
    coll->cl_cardinality += 1;
    markChanged(coll);
    *made = entry;
    // An append changes no existing element's number, so the other cursors need no walk.
    if (!positional) {
        shareObject(coll);
        if (placed)
            cursorSeek(cursor, 0, kSeekEnd);
        return 0;
    }
    followChange(coll, cursor, rownum, 1);
    reseek(cursor, rownum);
    return 0;
}

// An element still read from the contiguous data (cur_run at least 1) is hidden by a delete entry.
// An element that lives in a log entry loses that entry, or has it replaced by a delete entry if
// data lies beneath it.
int cursorDelete(coll_cursor *cursor)
{
    coll_t *coll = cursor->cur_coll;
    if (!onElement(cursor))
        return kNoMore;
    forgetIndex(coll);
    // Another cursor on the same element would be left without it, so the delete is refused.
    if (otherCursorOn(coll, cursor, cursor->cur_elem))
        return errnum::kCollectionDeleteBusy;
    refresh(cursor);
    const int n = cursor->cur_elem;
    changelog *old = cursor->cur_log;
    changelog *after = nullptr; // the first entry whose number moves down
    if (cursor->cur_run >= 1) {
        char *bytes = nullptr;
        int len = 0;
        // The fetch is needed for the element's length, which varies when the collection is not
        // fixed-size.
        if (const int rc = cursorFetch(cursor, &bytes, &len); rc != 0)
            return rc;
        changelog *entry = nullptr;
        if (const int rc = newEntry(coll, n, TSN_CH_DELETE, nullptr, 0, n, &entry); rc != 0)
            return rc;
        // Marks that the entry stands over an element of the contiguous data, which later changes
        // must keep hidden.
        entry->ch_flag |= CHANGELOG_WITH_DATA;
        if (old != nullptr)
            insertAfter(coll, entry, old);
        else
            sortedInsert(coll, entry);
        coll->cl_len -= coll->cl_isfixed != 0 ? coll->cl_elsize : len;
        after = entry->ch_next;
    } else {
        if (old == nullptr)
            return errnum::kCollectionInconsistent;
        if (old->ch_modtype == TSN_CH_DELETE)
            return errnum::kCollectionNoCurrent;
        // The entry covers an element of the contiguous data. Just unlinking it would bring the
        // old value back, so a delete entry with the same flags takes its place.
        if ((old->ch_flag & CHANGELOG_WITH_DATA) != 0) {
            changelog *entry = nullptr;
            if (const int rc = newEntry(coll, n, TSN_CH_DELETE, nullptr, 0, n, &entry); rc != 0)
                return rc;
            entry->ch_flag = old->ch_flag;
            replace(coll, entry, old);
            after = entry->ch_next;
        } else {
            // Read before unlink clears the link. The element existed only in the log, so nothing
            // has to hide it.
            after = old->ch_next;
            unlink(coll, old);
        }
        // Right for updated data too: 10 bytes updated to 14 added 4 to cl_len, and taking off 14
        // now leaves 10 less than at the start.
        coll->cl_len -= old->ch_newrowlen;
        std::free(old);
        cursor->cur_log = nullptr;
    }
    // The delete entry keeps number n while those behind it move down: after deleting 3, entries 4
    // and 6 become 3 and 5.
    shiftFrom(after, -1);
    coll->cl_cardinality -= 1;
    markChanged(coll);
    followChange(coll, cursor, n + 1, -1);
    // Number n now belongs to the element that followed the deleted one. The flag set next lets
    // tsn_coll_delete refuse a second delete from here unless the cursor allows it.
    reseek(cursor, n);
    cursor->cur_flags |= TSN_CUR_AFTERDEL;
    return 0;
}

// Writes over the contiguous data when elements have a fixed size, adds an update entry over
// variable-size data, or replaces the entry that already holds the element.
int cursorUpdate(coll_cursor *cursor, const char *data, int len, int field)
{
    coll_t *coll = cursor->cur_coll;
    if (!onElement(cursor))
        return kNoMore;
    forgetIndex(coll);
    if (otherCursorOn(coll, cursor, cursor->cur_elem))
        return errnum::kCollectionUpdateBusy;
    refresh(cursor);
    const int n = cursor->cur_elem;
    changelog *entry = nullptr;
    if (const int rc = newEntry(coll, n, TSN_CH_UPDATE, data, len, field, &entry); rc != 0)
        return rc;
    changelog *old = cursor->cur_log;
    if (cursor->cur_run >= 1) {
        char *bytes = nullptr;
        int oldLen = 0;
        if (const int rc = cursorFetch(cursor, &bytes, &oldLen); rc != 0) {
            std::free(entry);
            return rc;
        }
        if (coll->cl_isfixed != 0) {
            // In place; an element of another size would not fit its slot.
            if (entry->ch_newrowlen != coll->cl_elsize) {
                std::free(entry);
                return errnum::kCollectionElementSize;
            }
            // bytes points into the collection's own data, so this is the update itself; cl_len
            // stays, as the size is equal.
            std::memcpy(bytes, entry->ch_newrow, static_cast<size_t>(coll->cl_elsize));
            std::free(entry);
        } else {
            entry->ch_flag |= CHANGELOG_WITH_DATA;
            if (old != nullptr)
                insertAfter(coll, entry, old);
            else
                sortedInsert(coll, entry);
            coll->cl_len += entry->ch_newrowlen - oldLen;
        }
    } else {
        if (old == nullptr || old->ch_modtype == TSN_CH_DELETE) {
            markChanged(coll);
            std::free(entry);
            return old == nullptr ? errnum::kCollectionInconsistent : errnum::kCollectionNoCurrent;
        }
        // A second update still covers the same data and inherits the flags. A replaced insert
        // must remain an insert, since no data element lies under it.
        if (old->ch_modtype == TSN_CH_UPDATE)
            entry->ch_flag = old->ch_flag;
        else
            entry->ch_modtype = TSN_CH_INSERT;
        replace(coll, entry, old);
        // old is already out of the log but not yet freed, so its length can still be read.
        coll->cl_len += entry->ch_newrowlen - old->ch_newrowlen;
        std::free(old);
        cursor->cur_log = entry;
    }
    markChanged(coll);
    // No number moves; the walk only renews the other cursors' places in the log, as the old entry
    // may be gone.
    followChange(coll, cursor, n + 1, 0);
    reseek(cursor, n);
    return 0;
}

// Entry 0 of the description holds the collection's own type; -1 means there is no description.
int collectionKind(const coll_t *coll)
{
    const coll_typeentry *head = entryOf(typeinfoInUse(coll), 0);
    return head != nullptr ? lowType(head->type) : -1;
}

struct ElementRules {
    int type = -1;
    bool notnull = false;
    int len = 0;
    int32_t xid = 0;
};

// The element's type, NOT NULL bit and size by the description, with the fixed-size check.
int elementRules(coll_t *coll, int field, int len, ElementRules &rules)
{
    const coll_typeentry *e = elementEntry(coll, field);
    if (e == nullptr)
        return errnum::kNoCollectionDescription;
    rules.type = e->type & 0x78FF;
    rules.notnull = (e->type & SQLT_NONULL) != 0;
    rules.xid = e->xid;
    const int low = lowType(e->type);
    // A packed type's size comes from its description; other types take the length the caller
    // gives.
    const int size = isPacked(low) ? packedSize(e->length) : len;
    // The packed size replaces the length given, but never reaches past the bytes given.
    if (size > len)
        return errnum::kCollectionElementSize;
    // Row fields may differ in size from each other, so they are not held to cl_elsize.
    if (coll->cl_isfixed != 0 && !isRowValue(coll) && low != SQLT_ROW && size != coll->cl_elsize)
        return errnum::kCollectionElementSize;
    rules.len = size;
    return 0;
}

// Sets whose element xid is 2, 21 or 22 are left out, so inSet reports absent for them without
// looking.
bool isCheckedSet(coll_t *coll, const ElementRules &rules)
{
    return collectionKind(coll) == SQLT_SET && rules.xid != 2 && rules.xid != 21 && rules.xid != 22;
}

// The SET membership test before an insert or update: 1 present, 0 absent, or an error.
int inSet(coll_t *coll, const ElementRules &rules, char *data, int skip)
{
    if (!isCheckedSet(coll, rules))
        return 0;
    // The index is asked first; only when it answers kScanDecides are the elements compared one by
    // one. An insert passes skip 0, an update the number of its own element.
    int rc = indexedMembership(coll, data, rules.len, skip != 0);
    if (rc == kScanDecides)
        rc = tsn_coll_inpred(coll, data, rules.len, skip, collelmtcmp, 0);
    return rc == errnum::kCollectionFound ? 1 : rc;
}

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

int tsn_coll_insert(coll_t *coll, char *data, int len, int pos)
{
    if ((Tsn_Debug & 0x1) != 0)
        tsn_dump(coll, "tsn_coll_insert");
    if (isNull(coll))
        return errnum::kCollectionNull;
    const int kind = collectionKind(coll);
    // Only a LIST takes an explicit position.
    if (pos > 0 && kind != SQLT_LIST)
        return errnum::kCollectionPositionNotList;
    coll_cursor *cursor = coll->cl_curs;
    bool append = pos == 0;
    TempCursor temp(coll);
    if (cursor != nullptr) {
        // An open cursor that is not yet placed moves to the first element, so the insert lands in
        // front of it. In an empty collection it stays off any element and the insert appends.
        if (pos == kPlaceCursorFirst && cursor->cur_elem == 0)
            cursorSeek(cursor, 1, kSeekSet);
    } else {
        cursor = temp.get();
        if (pos > 0) {
            const int rc = cursorSeek(cursor, pos, kSeekSet);
            // A position beyond the end is no error: the element becomes number cardinality + 1.
            if (rc == kNoMore)
                append = true;
            else if (rc != 0)
                return rc;
        } else {
            append = true;
        }
    }
    const bool row = kind == SQLT_ROW;
    // In a ROW this number picks the field's own description: the next field for an append, else
    // the one the cursor is on.
    const int field = row && (append || !onElement(cursor)) ? coll->cl_cardinality + 1 : cursor->cur_elem;
    ElementRules rules;
    if (const int rc = elementRules(coll, row ? field : 0, len, rules); rc != 0)
        return rc;
    // tsn_coll_elem_is_null answers 0 for a null element, so the test against 0 is the null case.
    if (!row && rules.notnull && tsn_coll_elem_is_null(data, rules.len, rules.type) == 0)
        return errnum::kCollectionNullInsert;
    // A value the set already holds counts as success and changes nothing.
    if (const int rc = inSet(coll, rules, data, 0); rc != 0)
        return rc > 0 ? 0 : rc;
    changelog *made = nullptr;
    const int rc = cursorInsert(cursor, data, rules.len, append, row ? field : 0, cursor != temp.get(), &made);
    // The index learns of the new entry only after a successful insert, and only for sets whose
    // membership is checked.
    if (rc == 0 && isCheckedSet(coll, rules))
        indexInserted(coll, made);
    return rc;
}

int tsn_coll_delete(coll_t *coll, coll_cursor *cursor, int flags)
{
    if (isNull(coll))
        return errnum::kCollectionNull;
    // This flag empties the whole collection; cursor may be null here, but not for the single
    // delete below.
    if ((flags & 0x1) != 0) {
        for (const coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
            if (c != cursor && c->cur_elem != 0)
                return errnum::kCollectionDeleteBusy;
        }
        freeLog(coll);
        // Data the collection does not own is only let go, not freed.
        if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
            std::free(coll->cl_data);
        coll->cl_data = nullptr;
        coll->cl_datalen = coll->cl_len = coll->cl_cardinality = 0;
        // An empty collection is given hash 0 and marked as hashed.
        coll->cl_hashvalue = 0;
        // The descriptions stay owned, so that freeing the object still releases them.
        coll->cl_flags = TSN_COLL_HASHED | (coll->cl_flags & TSN_COLL_OWNTYPE);
        if (cursor != nullptr) {
            cursor->cur_elem = cursor->cur_run = 0;
            cursor->cur_log = nullptr;
            cursor->cur_loc = nullptr;
            cursor->cur_flags &= ~TSN_CUR_AFTERDEL;
        }
        shareObject(coll);
        return 0;
    }
    if (collectionKind(coll) == SQLT_ROW)
        return errnum::kCollectionRowFieldDelete;
    if ((cursor->cur_flags & TSN_CUR_AFTERDEL) != 0 && (cursor->cur_flags & TSN_CUR_ALLOWDEL) == 0)
        return errnum::kCollectionNoCurrent;
    return cursorDelete(cursor);
}

int tsn_coll_update(coll_t *coll, coll_cursor *cursor, char *data, int len)
{
    if (isNull(coll))
        return errnum::kCollectionNull;
    const bool row = collectionKind(coll) == SQLT_ROW;
    ElementRules rules;
    if (const int rc = elementRules(coll, row ? cursor->cur_elem : 0, len, rules); rc != 0)
        return rc;
    if (!row && rules.notnull && tsn_coll_elem_is_null(data, rules.len, rules.type) == 0)
        return errnum::kCollectionNullUpdate;
    // If another element already has the new value, the updated one is deleted so that the set
    // keeps no duplicate: changing 2 to 3 in {1, 2, 3} leaves {1, 3}.
    if (const int rc = inSet(coll, rules, data, cursor->cur_elem); rc != 0)
        return rc > 0 ? tsn_coll_delete(coll, cursor, 0) : rc;
    return cursorUpdate(cursor, data, rules.len, row ? cursor->cur_elem : 0);
}

// Works through a temporary cursor, so no open cursor is needed, but one standing on element n
// makes the update fail as busy.
int tsn_coll_update_pos(coll_t *coll, int n, char *data, int len)
{
    if (isNull(coll))
        return errnum::kCollectionNull;
    TempCursor temp(coll);
    if (const int rc = cursorSeek(temp.get(), n, kSeekSet); rc != 0)
        return rc;
    return cursorUpdate(temp.get(), data, len, isRowValue(coll) ? n : 0);
}

} // extern "C"
