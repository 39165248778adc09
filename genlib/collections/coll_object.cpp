/*
 * coll_object.cpp: a collection object as a whole: initialisation over a description and data, the
 * layout and element count that the description gives, freeing, and the list of open cursors.
 */
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

namespace {

// Starts as fixed with size 0. A single entry of varying length clears fixed for the whole element
// and nothing sets it again, while elsize goes on summing the entries.
struct Layout {
    bool fixed = true;
    int elsize = 0;
};

// Adds one entry of the element's subtree to the layout.
void addEntry(Layout &layout, const coll_typeentry &e, bool rowField)
{
    const int low = lowType(e.type);
    // Inside a row a fixed UDT counts as varying, like VARCHAR: a length of 20 adds 20 and clears
    // fixed. Outside a row the same UDT falls through to elementSize and may stay fixed.
    if (low == SQLT_VARCHAR || low == SQLT_NVARCHAR || (rowField && low == SQLT_UDTFIXED)) {
        layout.fixed = false;
        layout.elsize += e.length;
    } else if (isVarUdtType(low)) {
        layout.fixed = false;
        layout.elsize += e.length + 5;
    } else if (isNestedType(low)) {
        layout.fixed = false;
        // A flat amount for the reference; the entry's own length is not used.
        layout.elsize += 16;
    } else {
        layout.elsize += elementSize(e);
    }
}

Layout layoutOf(const coll_typeinfo *ti)
{
    Layout layout;
    // Entry 0 describes the collection itself, entry 1 its element and, when that element is a
    // row, the entries from 2 on its fields.
    const coll_typeentry *head = entryOf(ti, 0);
    if (head == nullptr)
        return layout;
    const coll_typeentry *element = entryOf(ti, 1);
    // The value is itself a row: it varies and elsize stays 0.
    if (lowType(head->type) == SQLT_ROW) {
        layout.fixed = false;
    } else if (element != nullptr && lowType(element->type) == SQLT_ROW) {
        layout.fixed = false;
        for (int i = 2; i < ti->ti_count; ++i)
            addEntry(layout, *tsn_ti_entry(ti, i), true);
    } else if (element == nullptr) {
        // With no element entry the head alone decides: a fixed UDT of length 12 gives elsize 12,
        // a varying one leaves 0.
        if (lowType(head->type) == SQLT_UDTVAR) {
            layout.fixed = false;
        } else if (lowType(head->type) == SQLT_UDTFIXED) {
            layout.fixed = false;
            layout.elsize += head->length;
        }
    } else {
        for (int i = 1; i < ti->ti_count; ++i)
            addEntry(layout, *tsn_ti_entry(ti, i), false);
    }
    return layout;
}

} // namespace

// The list of cursors holds the address of cursor_, so this object must stay in place and end
// before the collection does. open_ keeps the destructor from closing a cursor that was not
// linked.
TempCursor::TempCursor(coll_t *coll) : coll_(coll) { open_ = tsn_coll_open(coll, &cursor_) == 0; }

TempCursor::~TempCursor()
{
    if (open_)
        tsn_coll_close(coll_, &cursor_);
}

// Cursors may still point at the freed entries through cur_log, so a caller with open cursors must
// rewind or reseek them. The index goes too, because it points at rows held by the log.
void freeLog(coll_t *coll)
{
    for (changelog *e = coll->cl_log; e != nullptr;) {
        changelog *next = e->ch_next;
        std::free(e);
        e = next;
    }
    coll->cl_log = coll->cl_lastlog = nullptr;
    forgetIndex(coll);
}

// On success the caller ends work with tsn_coll_free, which also releases the description obtained
// here. On failure nothing is left to free.
int elementObject(coll_t *coll, int n, coll_t &work)
{
    coll_typeinfo *ti = nullptr;
    if (const int rc = tsn_coll_elem_typeinfo(coll, &ti, n); rc != 0)
        return rc;
    if (const int rc = tsn_coll_init(&work, ti, coll->cl_typed, nullptr, 0); rc != 0) {
        std::free(ti);
        return rc;
    }
    // Set after tsn_coll_init, which zeroes the flags with the rest of the object.
    work.cl_flags |= TSN_COLL_OWNTYPE;
    return 0;
}

void shareObject(coll_t *coll)
{
    // A cursor may stand on another object than the one whose list it is in. The whole struct is
    // copied, so both then name the same data, log and cursor list.
    for (coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
        if (c->cur_coll != nullptr && c->cur_coll != coll)
            std::memcpy(c->cur_coll, coll, sizeof *coll);
    }
}

void rewindCursors(coll_t *coll)
{
    for (coll_cursor *c = coll->cl_curs; c != nullptr; c = c->cur_next) {
        // Element 0 means that the cursor stands on no element, which is also why reseekAll passes
        // over it.
        c->cur_elem = 0;
        c->cur_loc = nullptr;
        c->cur_log = nullptr;
        c->cur_run = 0;
        c->cur_flags &= ~TSN_CUR_AFTERDEL;
    }
}

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

int tsn_coll_set_cardinality(coll_t *coll)
{
    // Leaves the count as it stands, so callers set it to 0 beforehand.
    if (coll->cl_datalen == 0)
        return 0;
    if (isRowValue(coll)) {
        const coll_typeinfo *ti = typeinfoToWrite(coll);
        int n = 0;
        // Fields are numbered from 1 and the first missing number ends the count; the data's
        // length plays no part.
        while (rowFieldIndex(ti, n + 1) >= 0)
            ++n;
        coll->cl_cardinality = n;
        return 0;
    }
    if (coll->cl_isfixed != 0) {
        // A fixed layout without an element size cannot hold data.
        if (coll->cl_elsize <= 0 || coll->cl_datalen < 0)
            return errnum::kCollectionInconsistent;
        coll->cl_cardinality = coll->cl_datalen / coll->cl_elsize;
        return 0;
    }
    // A varying layout ends in a table of 4-byte offsets that grows downwards to a -1. Elements of
    // 5 and 3 bytes make 20 bytes: offset 0 lies at 16, offset 5 at 12 and -1 at 8, so n is 2 when
    // the loop meets it.
    int n = 0;
    for (int at = coll->cl_datalen - 4; at >= 0; at -= 4, ++n) {
        if (ldlong(coll->cl_data + at) == -1) {
            coll->cl_cardinality = n;
            return 0;
        }
    }
    return errnum::kCollectionInconsistent;
}

int tsn_coll_init(coll_t *coll, coll_typeinfo *typeinfo, int typed, char *data, int datalen)
{
    if (coll == nullptr || typeinfo == nullptr)
        return -1;
    // Whatever the object held is overwritten, not freed, so an object in use must go through
    // tsn_coll_free first.
    std::memset(coll, 0, sizeof *coll);
    forgetIndex(coll); // an index left by an object that was never freed at this address
    coll->cl_typed = static_cast<int16_t>(typed);
    (typed != 0 ? coll->cl_typeinfo : coll->cl_svr_typeinfo) = typeinfo;
    coll->cl_marker = TSN_COLL_MARKER;
    coll->cl_typelen = 304 + 414 * typeinfo->ti_count;
    const Layout layout = layoutOf(typeinfo);
    coll->cl_isfixed = layout.fixed ? 1 : 0;
    coll->cl_elsize = layout.elsize;
    if (data == nullptr)
        return 0;
    // The data is borrowed: TSN_COLL_OWNDATA stays clear, and the caller keeps the bytes alive as
    // long as the object uses them.
    coll->cl_data = data;
    coll->cl_datalen = coll->cl_len = datalen;
    return tsn_coll_set_cardinality(coll);
}

int tsn_coll_free(coll_t *coll)
{
    // Checked before anything is freed, so the caller can close the cursors and call again.
    if (coll->cl_curs != nullptr)
        return errnum::kCollectionCursorsOpen;
    if ((coll->cl_flags & TSN_COLL_OWNDATA) != 0)
        std::free(coll->cl_data);
    if ((coll->cl_flags & TSN_COLL_OWNTYPE) != 0) {
        // Both fields may name one description, which must then be freed once.
        if (coll->cl_typeinfo != coll->cl_svr_typeinfo)
            std::free(coll->cl_typeinfo);
        std::free(coll->cl_svr_typeinfo);
    }
    freeLog(coll);
    std::memset(coll, 0, sizeof *coll);
    return 0;
}

int tsn_coll_open_with_options(coll_t *coll, coll_cursor *cursor, int options)
{
    // Walking the links finds the end of the list and a cursor that is already in it. That case
    // must return before the memset, which would wipe cur_next and cut off the cursors behind it.
    coll_cursor **link = &coll->cl_curs;
    for (; *link != nullptr; link = &(*link)->cur_next) {
        if (*link == cursor)
            return errnum::kCollectionAlreadyOpen;
    }
    std::memset(cursor, 0, sizeof *cursor);
    cursor->cur_coll = coll;
    *link = cursor;
    return 0;
}

int tsn_coll_open(coll_t *coll, coll_cursor *cursor) { return tsn_coll_open_with_options(coll, cursor, 0); }

int tsn_coll_close(coll_t *coll, coll_cursor *cursor)
{
    for (coll_cursor **link = &coll->cl_curs; *link != nullptr; link = &(*link)->cur_next) {
        if (*link == cursor) {
            *link = cursor->cur_next;
            cursor->cur_next = nullptr;
            return 0;
        }
    }
    return -1;
}

int tsn_coll_elem_coll(coll_t *coll, coll_t *nested, char *data, int n)
{
    // A number above 0 names a field of a row; other collections describe their element under 0.
    if (n > 0 && !isRowValue(coll))
        return errnum::kCollectionNotRow;
    // An object without any description gets one of its own, which it owns; one that has a
    // description keeps it.
    if (nested->cl_typeinfo == nullptr && nested->cl_svr_typeinfo == nullptr) {
        if (const int rc = elementObject(coll, n, *nested); rc != 0)
            return rc;
    }
    return tsn_coll_put_coll(nested, data);
}

} // extern "C"
