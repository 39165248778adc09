// Statement and cursor records: command texts, resetting a record, freeing what the server's replies
// left in it, sharing a prepared statement's description with its cursor, removing records, automatic free, and the XA bookkeeping of prepared statements.
//
// Ownership: a record owns its command text, name, descriptions, name areas, buffer, return types and
// saved input copy. A cursor linked to its prepared statement shares the statement's descriptions, name
// areas, buffer and row-warning bitmap; whichever of the two is unlinked first leaves them to the other.
#include "sqli/statement/sqcursor.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oslib/control/codeplace.h"
#include "sqli/collections/collvar.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/hostvars/hostvar_sqlvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

// Old-layout records and converted item arrays belong to the old-layout code; without it in the link
// no record has an old copy and no item array is runtime-converted.
extern "C" void freesqlvar(struct sqlvar_struct *items, struct sqlvar_struct *keep) __attribute__((weak));
// Being weak, an undefined function has a null address instead of failing the link, so each call
// of this one and of freesqlvar is preceded by a test of the address.
extern "C" void *delfrcurlist(void *old_record) __attribute__((weak));

#ifdef TSN_CURSOR_XA
extern "C" {
sqcurnode *chlist = nullptr;
int delimident = 0;
}
#endif

namespace {

// Either bit is enough, since _sqxa_keeps_statements only asks whether the masked byte is
// non-zero: a capability byte of 0x40 answers 1, and so does 0x80.
constexpr uint8_t kCap2XaKeep = 0x80 | 0x40;

connp *current_conn()
{
    sqlitcb *block = getsqlitcb();
    return block != nullptr ? block->current_conn : nullptr;
}

// What _sqcurlist answers, inline for the lookups that follow every FETCH.
sqcurnode **list_of(connp *conn)
{
#ifdef TSN_CURSOR_XA
    (void)conn;
    return &chlist;
#else
    return conn != nullptr ? &conn->cursors : nullptr;
#endif
}

// Matches by address and does not read through record, so a caller may ask about a pointer whose
// record may already be gone, as _sqautofree does. A record that is not embedded in a node of this
// list gives nullptr.
sqcurnode *node_of(const sqcursor *record, connp *conn)
{
    sqcurnode **list = list_of(conn);
    if (list == nullptr)
        return nullptr;
    for (sqcurnode *node = *list; node != nullptr; node = node->next) {
        if (&node->cursor == record)
            return node;
    }
    return nullptr;
}

// Compares addresses only and does not follow conn, which lets _sqcursor_holder test a pointer
// whose connection may have ended. The default connection is compared on its own, before the chain
// is walked.
bool is_connection(const connp *conn)
{
    const sq_conlist *connections = _sqconlist();
    if (connections == nullptr)
        return false;
    if (conn == connections->def)
        return true;
    for (const connp *other = connections->head; other != nullptr; other = other->next) {
        if (other == conn)
            return true;
    }
    return false;
}

// The record linked both ways with this one, or nullptr.
sqcursor *partner(const sqcursor *record)
{
    sqcursor *other = record->_SQCcursptr;
    // A one-way pointer counts as no partner. _sqfrcmem then has a null keeper, holds answers
    // false for every pointer, and the record frees all it points to.
    return other != nullptr && other->_SQCcursptr == record ? other : nullptr;
}

// Breaks the link on both sides; the other side keeps whatever the two share.
void unlink_pair(sqcursor *record)
{
    sqcursor *other = record->_SQCcursptr;
    // The other side changes only when it points back. A statement that meanwhile points to
    // another cursor keeps that link and its SQC_LINKED flag.
    if (other != nullptr && other->_SQCcursptr == record) {
        other->_SQCcursptr = nullptr;
        other->flags &= ~static_cast<uint32_t>(SQC_LINKED);
    }
    record->_SQCcursptr = nullptr;
    record->flags &= ~static_cast<uint32_t>(SQC_LINKED);
}

// Frees an item array only when its first item carries SQLVAR_RTALLOC; that one flag speaks for
// the whole array. Any other array is left alone, and the caller merely drops its pointer.
void free_items(sqlvar_struct *items, sqlitcb *block, bool input)
{
    if (items == nullptr || (items[0].sqlflags & SQLVAR_RTALLOC) == 0 || freesqlvar == nullptr)
        return;
    // The block's saved item array for the same direction goes along as the second argument;
    // without a block that argument is null.
    void *keep = block != nullptr ? (input ? block->old_in_items : block->old_out_items) : nullptr;
    freesqlvar(items, static_cast<sqlvar_struct *>(keep));
}

sqcurnode *node_here(const sqcursor *record)
{
    return record != nullptr ? node_of(record, current_conn()) : nullptr;
}

// True when holder keeps pointer p among the memory that a cursor and its statement share.
bool holds(const sqcursor *holder, const void *p)
{
    // A null p is never reported as held, so callers go on to free it, which does nothing.
    if (holder == nullptr || p == nullptr)
        return false;
    if (holder->col_desc == p || holder->name_area == p || holder->buf_start == p)
        return true;
    // The bitmap is kept in the list node and not in the record, so it can be compared only while
    // holder is on the current connection's list.
    const sqcurnode *node = node_here(holder);
    return node != nullptr && node->drw.bitmap == p;
}

void free_drw(sqcursor *record, const sqcursor *keeper)
{
    sqcurnode *node = node_here(record);
    if (node == nullptr)
        return;
    if (!holds(keeper, node->drw.bitmap))
        std::free(node->drw.bitmap);
    // The store is cleared even when the bitmap was left to the keeper. Otherwise a later free
    // through this node would release memory the keeper still uses.
    node->drw = sqdrw_store{};
}

}  // namespace

extern "C" {

void _sqcurtrace_line(FILE *trace, const char *line)
{
    if (trace == nullptr)
        return;
    std::fputs(line, trace);
    std::fflush(trace);
}

sqcurnode **_sqcurlist(connp *conn)
{
    return list_of(conn);
}

sqcurnode **_sqgetchlist(sqlitcb *block)
{
    connp *conn = block != nullptr ? block->current_conn : nullptr;
    return conn != nullptr ? _sqcurlist(conn) : nullptr;
}

void _sqcursor_held_here(sqcursor *record, sqlitcb *block)
{
    if constexpr (cursor_build::kProcessList) {
        if (sqcurnode *node = node_of(record, block->current_conn); node != nullptr)
            node->held_on = block->current_conn;
    }
}

TSN_ROUND_TRIP connp *_sqcursor_holder(sqcursor *record, sqlitcb *block)
{
    if constexpr (!cursor_build::kProcessList)
        return nullptr;
    sqcurnode *node = node_of(record, block->current_conn);
    // No holder is reported for a record that is off the list, known to no session yet, or known
    // to the current connection's own session; in each case requests go to the current connection.
    if (node == nullptr || node->held_on == nullptr || node->held_on == block->current_conn)
        return nullptr;
    // held_on can outlast the connection it names, so it is looked up among the existing
    // connections before being handed to a caller that will use it.
    if (!is_connection(node->held_on)) {
        // Its session is gone and nothing of it is left on any server.
        node->held_on = nullptr;
        // Both flags describe state in the vanished session. The record itself stays on the list
        // with its text and descriptions, but counts as neither open nor holding a valid statement
        // id.
        record->flags &= ~static_cast<uint32_t>(SQC_OPEN | SQC_IDVALID);
        return nullptr;
    }
    return node->held_on;
}

sqcurnode *_sqcurnode_of(const sqcursor *record)
{
    return record != nullptr ? node_of(record, current_conn()) : nullptr;
}

sqdrw_store *_iqlocate_drw_store(sqcursor *record)
{
    return _sqdrw_store_on(record, current_conn());
}

sqdrw_store *_sqdrw_store_on(sqcursor *record, connp *conn)
{
    sqcurnode *node = node_of(record, conn);
    return node != nullptr ? &node->drw : nullptr;
}

void _sqfrcmdtxt(char **texts)
{
    if (texts == nullptr)
        return;
    for (char **piece = texts; *piece != nullptr; ++piece)
        std::free(*piece);
    std::free(texts);
}

// Builds a complete new list before touching the record. A null texts is treated as an empty list,
// so the record then gets a list holding just the terminator, not a null pointer.
int _sqcopycmdtxt(sqcursor *record, char **texts)
{
    size_t count = 0;
    while (texts != nullptr && texts[count] != nullptr)
        ++count;
    // The zeroed extra slot is the terminator. Zeroing also makes a partial copy valid for
    // _sqfrcmdtxt, which stops at the first null piece when an allocation has failed.
    auto **copy = static_cast<char **>(std::calloc(count + 1, sizeof(char *)));
    bool failed = copy == nullptr;
    for (size_t i = 0; !failed && i < count; ++i) {
        size_t length = std::strlen(texts[i]);
        // Only the last piece loses its trailing blanks, because blanks ending an earlier piece
        // lie inside the text: "select a " and "from t  " become "select a " and "from t".
        if (i + 1 == count) {
            while (length > 0 && texts[i][length - 1] == ' ')
                --length;
        }
        copy[i] = static_cast<char *>(std::malloc(length + 1));
        if (copy[i] == nullptr) {
            failed = true;
            break;
        }
        std::memcpy(copy[i], texts[i], length);
        copy[i][length] = '\0';
    }
    // The old list may be the one being copied: it goes only once the copy is complete.
    _sqfrcmdtxt(record->cmd_text);
    record->cmd_text = nullptr;
    if (failed) {
        _sqfrcmdtxt(copy);
        return -1;
    }
    record->cmd_text = copy;
    return 0;
}

// Compares piece by piece, so the division into pieces matters: the single piece "ab" differs from
// "a" followed by "b". A null list differs from everything, even from another null list.
int _sqcmpcmdtxt(char **first, char **second)
{
    if (first == nullptr || second == nullptr)
        return 1;
    for (; *first != nullptr && *second != nullptr; ++first, ++second) {
        if (std::strcmp(*first, *second) != 0)
            return 1;
    }
    // The loop stops when either list ends; the texts are equal only if both ended together,
    // otherwise one is a mere beginning of the other.
    return *first == nullptr && *second == nullptr ? 0 : 1;
}

uint64_t _sqnewdescserial(void)
{
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the value before the addition, so the first serial is 1 and 0 stays free
    // to mean "no serial". Relaxed order suffices because only the uniqueness of the number
    // matters, not the order of other memory accesses.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// count must be the number of columns the array was made with, so callers free with the old ncols
// before they overwrite or zero it.
void freedbfd(sqcoldesc *desc, int count)
{
    if (desc == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        std::free(desc[i].type_name);
        std::free(desc[i].owner_name);
    }
    std::free(desc);
}

void free_desc(struct sqlda *desc)
{
    if (desc == nullptr)
        return;
    // The array is tested along with the count, so a description with a count but no array is
    // freed without reading any item.
    for (int i = 0; i < desc->sqld && desc->sqlvar != nullptr; ++i) {
        std::free(desc->sqlvar[i].sqltypename);
        std::free(desc->sqlvar[i].sqlownername);
    }
    std::free(desc->sqlvar);
    std::free(desc);
}

void freerettype(struct sqlvar_struct *items, int count)
{
    if (items == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        std::free(items[i].sqltypename);
        std::free(items[i].sqlownername);
    }
    std::free(items);
}

int _sqshared(const sqcursor *record, const void *pointer)
{
    return record != nullptr && holds(partner(record), pointer) ? 1 : 0;
}

// Works in a fixed order: find the partner, free what the partner does not hold, break the link,
// then clear the fields. Breaking the link first would make partner answer nullptr, and the shared
// memory would be freed under the other record.
void _sqfrcmem(sqcursor *record)
{
    if (record == nullptr)
        return;
    // What the linked record shares stays with it; the rest is this record's own.
    const sqcursor *keeper = partner(record);
    if (!holds(keeper, record->col_desc))
        freedbfd(record->col_desc, record->ncols);
    // Freed without asking the keeper, as is name_area_dbapi below: _sqstealinfo does not copy
    // either of them, and holds does not compare them.
    free_desc(record->in_desc);
    if (!holds(keeper, record->name_area))
        std::free(record->name_area);
    if (!holds(keeper, record->buf_start))
        std::free(record->buf_start);
    std::free(record->name_area_dbapi);
    free_drw(record, keeper);
    unlink_pair(record);
    // The pointers are cleared whether their memory was freed or left to the partner, so a second
    // call on this record finds nothing to free.
    record->col_desc = nullptr;
    record->in_desc = nullptr;
    record->name_area = nullptr;
    record->name_area_len = 0;
    record->buf_start = nullptr;
    record->buf_pos = nullptr;
    record->buffer_size = 0;
    record->row_count = 0;
    record->name_area_dbapi = nullptr;
    freerettype(record->_SQCrettype, record->nrettype);
    record->_SQCrettype = nullptr;
    record->nrettype = 0;
    record->var_col_count = 0;
    record->ncols = 0;
    record->stmt_id = -1;
    // Only these bits go here, besides the link bit cleared by unlink_pair. Others, such as
    // SQC_OPEN, survive, and a caller that wants a blank record must clear them itself.
    record->flags &= ~(static_cast<uint32_t>(SQC_NONAME) | static_cast<uint32_t>(SQC_RETTYPE_BITS));
    std::free(record->_SQCcl_tupleinfo);
    record->_SQCcl_tupleinfo = nullptr;
    if constexpr (cursor_build::kSavesInputs)
        free_idesc(record);
}

TSN_ROUND_TRIP void _sqsetup(sqcursor *record)
{
    if (record == nullptr || record->stmt_type != 0)
        return;
    sqlitcb *block = getsqlitcb();
    // A record that was never described owns little, but a text or saved input of an earlier declare
    // may hang on it: free what it owns rather than dropping the pointers.
    _sqfrcmem(record);
    _sqfrcmdtxt(record->cmd_text);
    record->cmd_text = nullptr;
    free_items(record->in_vars, block, true);
    free_items(record->out_vars, block, false);
    record->in_vars = nullptr;
    record->out_vars = nullptr;
    record->nin = 0;
    record->nout = 0;
    record->stmt_id = -1;
    // Clears the flags that _sqfrcmem leaves standing, so nothing of an earlier declare carries
    // over into the first use.
    record->flags = 0;
    record->row_count = 0;
    record->row_size = 0;
    record->first_row = 0;
    record->last_row = 0;
    record->row_counter = 0;
    record->defer_open_state = SQ_DEFER_NONE;
    record->coll_marker = 0;
    record->coll_handle = nullptr;
    free_cl_cursor(record);
}

// Copies pointers, not contents, so afterwards both records refer to the same descriptions, name
// area, buffer and bitmap. This function does not set the link: the two records must point at each
// other before either is freed, or each would free the shared memory as its own.
void _sqstealinfo(sqcursor *to, sqcursor *from)
{
    if (to == nullptr || from == nullptr || to == from)
        return;
    // The cursor's own earlier memory goes unless the statement holds it too.
    if (to->col_desc != from->col_desc && !holds(from, to->col_desc))
        freedbfd(to->col_desc, to->ncols);
    // Equal pointers mean an earlier call already made the two share, so repeating the call frees
    // nothing.
    if (to->name_area != from->name_area && !holds(from, to->name_area))
        std::free(to->name_area);
    if (to->buf_start != from->buf_start && !holds(from, to->buf_start))
        std::free(to->buf_start);
    // The overwriting starts only after the frees above, which needed the cursor's old pointers
    // and its old ncols.
    to->stmt_type = from->stmt_type;
    to->stmt_id = from->stmt_id;
    to->row_size = from->row_size;
    to->ncols = from->ncols;
    to->col_desc = from->col_desc;
    to->buffer_size = from->buffer_size;
    to->row_count = from->row_count;
    to->buf_start = from->buf_start;
    to->buf_pos = from->buf_pos;
    to->name_area = from->name_area;
    to->name_area_len = from->name_area_len;
    to->var_col_count = from->var_col_count;
    connp *conn = current_conn();
    sqcurnode *to_node = node_of(to, conn);
    sqcurnode *from_node = node_of(from, conn);
    // Bitmaps are shared only when both records are on the current connection's list; otherwise
    // both stores stay as they are.
    if (to_node != nullptr && from_node != nullptr) {
        if (to_node->drw.bitmap != from_node->drw.bitmap && !holds(from, to_node->drw.bitmap))
            std::free(to_node->drw.bitmap);
        // The whole store is copied, so the bitmap memory is shared while state, capacity and
        // sized become separate copies: a later change to those in one node does not show in the
        // other.
        to_node->drw = from_node->drw;
        to_node->held_on = from_node->held_on;  // the cursor now names the statement's server statement
    }
}

// Frees what the record owns, takes its node off the list, then frees the node. It accepts a
// record without a node as well, which is emptied but not freed. The caller's pointer ends up null
// in both cases.
void _sqremove_cursor(sqcursor **recordp, sqlitcb *block)
{
    if (recordp == nullptr || *recordp == nullptr)
        return;
    sqcursor *record = *recordp;
    FILE *trace = _sqcurtrace_open();
    _sqcurtrace_line(trace, "In _sqremove_cursor() \n");
    _sqfrcmdtxt(record->cmd_text);
    record->cmd_text = nullptr;
    free_cl_cursor(record);
    if (record->_SQCcursptr == nullptr) {
        _sqcurtrace_line(trace, "In (!(cursor->_SQCcursptr)) cond.\n");
        _sqcurtrace_line(trace, "Going to call _sqfrcmem() \n");
    } else {
        _sqcurtrace_line(trace, "In (cursor->_SQCcursptr->_SQCcursptr) cond.\n");
        // Only the flags are dropped; _SQCcursptr stays, because _sqfrcmem below needs it to
        // recognise what the linked record still holds.
        record->flags = 0;
    }
    // A linked record leaves what it shares to the record it was linked to.
    _sqfrcmem(record);
    // The node leaves the list only after _sqfrcmem, which finds the row-warning store by
    // searching that list.
    connp *conn = block != nullptr ? block->current_conn : current_conn();
    sqcurnode *found = nullptr;
    if (sqcurnode **list = _sqcurlist(conn); list != nullptr) {
        _sqcurtrace_line(trace, "In (cur_conn) cond. \n");
        _sqcurtrace_line(trace, "entering into the iterative loop to get the cursor block from the chlist\n");
        // Walks the addresses of the next pointers, so removing the first node updates the list
        // head in the same way as removing one in the middle.
        for (sqcurnode **link = list; *link != nullptr; link = &(*link)->next) {
            if (&(*link)->cursor == record) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    _sqcurtrace_line(trace, "Going to free (csp->csb_cursor._SQCname) \n");
    std::free(record->_SQCname);
    record->_SQCname = nullptr;
    _sqcurtrace_line(trace, "Going to free (csp->csb_cursor._SQCcl_tupleinfo) \n");
    // _sqfrcmem has already freed and cleared this field, so free receives null here and does
    // nothing.
    std::free(record->_SQCcl_tupleinfo);
    record->_SQCcl_tupleinfo = nullptr;
    if constexpr (cursor_build::kSavesInputs)
        free_idesc(record);
    if (record->old_copy != nullptr) {
        if (delfrcurlist != nullptr)
            delfrcurlist(record->old_copy);
        std::free(record->old_copy);
        record->old_copy = nullptr;
        // Records in the block's options that an old-layout copy was freed; without a block there
        // is nowhere to note it.
        if (block != nullptr)
            block->options |= SQ_OPT_OLDCOPY_FREED;
    }
    _sqcurtrace_line(trace, "Going to call freesqlvar ()\n");
    free_items(record->in_vars, block, true);
    free_items(record->out_vars, block, false);
    if (found != nullptr) {
        _sqcurtrace_line(trace, "byfill the cursor struct with zero\n");
        // Only the cursor member is zeroed, so the node's drw and xa_xid can still be read and
        // freed below. The record lies inside the node and ceases to exist with it.
        std::memset(record, 0, sizeof *record);
        _sqcurtrace_line(trace, "free the csp (cursor list) \n");
        std::free(found->drw.bitmap);
        std::free(found->xa_xid);
        std::free(found);
    } else {
        // A record the program owns (a singleton SELECT's) is only emptied.
        std::memset(record, 0, sizeof *record);
    }
    *recordp = nullptr;
    if (trace != nullptr)
        std::fclose(trace);
}

void _sqautofree(sqcursor *record, sqlitcb *block)
{
    if (record == nullptr)
        return;
    FILE *trace = _sqcurtrace_open();
    _sqcurtrace_line(trace, "In _sqautofree() \n");
    // Saved first, because removing the record breaks the link and zeroes its fields.
    sqcursor *linked = record->_SQCcursptr;
    // A record without a name is not removed itself; the call then deals only with its linked
    // record.
    if (record->_SQCname != nullptr) {
        _sqcurtrace_line(trace, "if cursor->_SQCname is true, call _sqremove_cursor() \n");
        // The array is cleared together with its count, so the _sqfrcmem call inside
        // _sqremove_cursor does not free it a second time.
        freerettype(record->_SQCrettype, record->nrettype);
        record->_SQCrettype = nullptr;
        record->nrettype = 0;
        sqcursor *doomed = record;
        _sqremove_cursor(&doomed, block);
    }
    // The linked record is looked up on the list before it is used. Removing the first of a linked
    // pair leaves the shared memory to the second, and this second removal, now without a partner,
    // frees it.
    if (linked != nullptr && node_of(linked, block->current_conn) != nullptr) {
        _sqcurtrace_line(trace, "if savepatr is true, call _sqremove_cursor()\n");
        _sqremove_cursor(&linked, block);
    }
    if (trace != nullptr)
        std::fclose(trace);
}

// Answers 1 for equal and 0 for different, the reverse of _sqcmpcmdtxt. Only the two lengths and
// the data bytes they cover are compared; a null id equals nothing.
int xa_cmp_xids(const struct sq_xid *first, const struct sq_xid *second)
{
    if (first == nullptr || second == nullptr)
        return 0;
    if (first->gtrid_length != second->gtrid_length || first->bqual_length != second->bqual_length)
        return 0;
    // Widened to 64 bits so that the sum cannot overflow, then checked against the data array
    // before the compare. With lengths 20 and 8, the first 28 bytes are compared; a negative or
    // oversized total answers 0.
    int64_t total = static_cast<int64_t>(first->gtrid_length) + first->bqual_length;
    if (total < 0 || total > static_cast<int64_t>(sizeof first->data))
        return 0;
    return std::memcmp(first->data, second->data, static_cast<size_t>(total)) == 0 ? 1 : 0;
}

// The first record on the list with the same name that is not skipped below decides the answer,
// and later ones are not looked at. That record may be the one passed in.
int is_orig_declared(sqcursor *record)
{
    sqcurnode **list = _sqcurlist(current_conn());
    if (record == nullptr || record->_SQCname == nullptr || list == nullptr)
        return 0;
    for (sqcurnode *node = *list; node != nullptr; node = node->next) {
        const sqcursor &other = node->cursor;
        if (other._SQCname == nullptr || std::strcmp(other._SQCname, record->_SQCname) != 0)
            continue;
        // XA copies that are prepared or stale are passed over, so the search goes on to an older
        // record of the same name.
        if ((other.flags & (SQC_XA_PREPARED | SQC_XA_STALE)) != 0)
            continue;
        // SQC_LINKED is set on a statement that has a cursor declared on it, so that flag gives
        // the answer.
        return (other.flags & SQC_LINKED) != 0 ? 1 : 0;
    }
    return 0;
}

int mark_xa_re_prep(const char *name)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr)
        return -1;
    sqcurnode **list = _sqcurlist(block->current_conn);
    if (name == nullptr || list == nullptr)
        return 0;
    for (sqcurnode *node = *list; node != nullptr; node = node->next) {
        sqcursor &other = node->cursor;
        // Cursors of the same name are left out by the kind test, and so are statements that are
        // not XA copies. The walk does not stop at the first match, since several copies may carry
        // the name.
        if (node->kind == SQ_KIND_STATEMENT && other._SQCname != nullptr && std::strcmp(other._SQCname, name) == 0
            && (other.flags & (SQC_XA_UNPREPARED | SQC_XA_PREPARED)) != 0)
            other.flags |= SQC_XA_STALE;
    }
    return 0;
}

int _sqdeferrable(const sqcursor *cursor, sqlitcb *block)
{
    return sq_deferrable_on(cursor, block != nullptr ? block->current_conn : nullptr);
}

int _sqautofree_wanted(const sqcursor *cursor, sqlitcb *block)
{
    // The record's own setting comes before the block's option, and a refusal comes before a
    // request: with both SQC_NOAUTOFREE and SQC_AUTOFREE set, the answer is 0.
    if ((cursor->flags & SQC_NOAUTOFREE) != 0)
        return 0;
    if ((cursor->flags & SQC_AUTOFREE) != 0)
        return 1;
    return (block->options & SQ_OPT_AUTOFREE) != 0 ? 1 : 0;
}

}  // extern "C"

// Keeps the XA capability mask in one place for the files that test it.
extern "C" int _sqxa_keeps_statements(sqlitcb *block)
{
    const connp *conn = block != nullptr ? block->current_conn : nullptr;
    return conn != nullptr && (conn->capabilities[2] & kCap2XaKeep) != 0 ? 1 : 0;
}
