// Closing, releasing and freeing cursors: the close core shared by CLOSE and FREE (with its cursor trace),
// RELEASE of a record's statement, CLOSE, FLUSH, FREE, the open cursors at the end of a transaction, and
// closing or freeing every record of a connection.
#include <cstring>
#include <string>
#include <vector>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/statement/cursor_session.h"
#include "sqli/outcomes/diag.h"
#include "sqli/rows/insert.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/collections/stmt_collection.h"

namespace {

constexpr int32_t kRowCountMax = 32767;

bool has_pending_rows(const sqcursor *cursor)
{
    if (cursor->stmt_type != SQ_STMT_INSERT)
        return false;
    if (cursor->row_size > 0)
        return cursor->buf_pos != cursor->buf_start;
    return cursor->row_count > 0;
}

// Sends the buffered rows of an insert cursor and reads the replies: SQLCODE.
int32_t flush_rows(sqcursor *cursor, int32_t deferrable, sqlitcb *block)
{
    _sqcurflush(cursor, block);
    return _sqr_messages(cursor, deferrable, block);
}

// The server closed this deferrable cursor itself (optimised open-fetch-close).
bool closed_by_server(const sqcursor *cursor, sqlitcb *block)
{
    return _sqdeferrable(cursor, block) != 0 && (cursor->flags & SQC_SERVERCLOSED) != 0
           && (cursor->flags & SQC_SCROLL) == 0;
}

bool is_declared(const sqcursor *cursor)
{
    return cursor->cmd_text != nullptr || (cursor->flags & SQC_HASID) != 0;
}

// A node taken before a call that may free records is still on the list.
bool on_list(const sqcurnode *wanted, sqcurnode *const *list)
{
    for (const sqcurnode *node = *list; node != nullptr; node = node->next) {
        if (node == wanted)
            return true;
    }
    return false;
}

std::vector<sqcurnode *> nodes_of(sqcurnode *const *list)
{
    std::vector<sqcurnode *> nodes;
    for (sqcurnode *node = *list; node != nullptr; node = node->next)
        nodes.push_back(node);
    return nodes;
}

// Work on an open cursor at the end of a transaction or of a database (flushing its rows, closing it),
// on the connection whose server session knows the cursor's statement. A cursor whose connection is gone
// has nothing left on the server: it is only taken for closed.
template <typename Work>
int32_t where_held(sqcurnode *node, sqlitcb *block, Work work)
{
    const HolderCurrent session(&node->cursor, block);
    if ((node->cursor.flags & SQC_OPEN) == 0)
        return sq_code(block);
    return work(&node->cursor);
}

// A cursor over a collection host variable lives on the client alone: its own close ends it, and nothing
// of it goes to a server.
int32_t close_where_held(sqcurnode *node, sqlitcb *block)
{
    if (node->cursor.coll_marker != 0)
        return (node->cursor.flags & SQC_OPEN) != 0 ? tsn_cl_close(&node->cursor, block) : sq_code(block);
    return where_held(node, block, [block](sqcursor *cursor) { return relcursor(cursor, 0, block); });
}

// Closes an open cursor of a list that the end of a database or session leaves without its statement,
// and takes the cursor for closed and without an id whatever the close gave.
void close_for_good(sqcurnode *node, sqcurnode *const *list, sqlitcb *block)
{
    const sq_loss_mark loss = _sqloss_mark(block);
    if ((node->cursor.flags & SQC_OPEN) != 0)
        close_where_held(node, block);
    if (_sqconn_lost(block, loss))
        return;  // the list went with its connection
    if (on_list(node, list))
        node->cursor.flags &= ~static_cast<uint32_t>(SQC_OPEN | SQC_IDVALID);
}

void free_record(sqcurnode *node, sqlitcb *block)
{
    sqcursor *record = &node->cursor;
    freerettype(record->_SQCrettype, record->nrettype);
    record->_SQCrettype = nullptr;
    record->nrettype = 0;
    _sqremove_cursor(&record, block);
}

// The work on each record of the list that pick chooses, the nodes taken first: the work may free records,
// and a connection lost in its exchange frees the whole list.
template <typename Pick, typename Work>
void each_record(sqcurnode **list, Pick pick, Work work, sqlitcb *block)
{
    const sq_loss_mark loss = _sqloss_mark(block);
    for (sqcurnode *node : nodes_of(list)) {
        if (_sqconn_lost(block, loss))
            return;
        if (on_list(node, list) && pick(*node))
            work(node);
    }
}

// A session that leaves its database or ends takes its statements with it. In the ordinary build those
// are all the connection's records. Where one list holds every connection's records, they are only the
// records whose statements that session knows: the others belong to other sessions, or to none yet, and
// outlive the connection that was current when they were made.
template <typename Pick, typename Work>
void each_session_record(sqlitcb *block, Pick pick, Work work)
{
    connp *session = block->current_conn;
    sqcurnode **list = _sqcurlist(session);
    if (session == nullptr || list == nullptr)
        return;
    each_record(
        list, [&](const sqcurnode &node) { return node.held_on == session && pick(node); },
        [&](sqcurnode *node) { work(node, list); }, block);
}

bool is_cursor(const sqcurnode &node)
{
    return node.kind == SQ_KIND_CURSOR;
}

void drop_buffered_rows(sqcursor *cursor)
{
    cursor->buf_pos = cursor->buf_start;
    if (int32_t *info = cursor->_SQCcl_tupleinfo; info != nullptr) {
        int32_t capacity = info[SQ_TUPINFO_CAPACITY];
        info[SQ_TUPINFO_INDEX] = -1;
        info[SQ_TUPINFO_TOTAL] = 0;
        for (int32_t i = 0; i <= capacity; ++i)
            info[SQ_TUPINFO_ROWS + i] = 0;
    }
    if (cursor->var_col_count == 0 && cursor->row_size > 0) {
        int32_t capacity = cursor->buffer_size / cursor->row_size;
        cursor->row_count = static_cast<int16_t>(capacity > kRowCountMax ? kRowCountMax : capacity);
    } else {
        cursor->row_count = 0;
    }
}

class CursorTrace {
public:
    CursorTrace() : file_(_sqcurtrace_open()) {}
    ~CursorTrace()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    CursorTrace(const CursorTrace &) = delete;
    CursorTrace &operator=(const CursorTrace &) = delete;
    void line(const char *text) { _sqcurtrace_line(file_, text); }

private:
    FILE *file_;
};

}  // namespace

extern "C" {

void _sqrelease_cursor(sqcursor *record, sqlitcb *block)
{
    if (record == nullptr)
        return;
    const HolderCurrent session(record, block);
    if (record->stmt_id != -1 && record->coll_marker != 1 && record->_SQCcursptr == nullptr
        && block->current_conn != nullptr) {
        _sqs_id(record->stmt_id, block);
        _sqs_rel(block);
        const sq_loss_mark loss = _sqloss_mark(block);
        _sqr_messages(record, 0, block);
        if (_sqconn_lost(block, loss))
            return;
    }
    record->flags = 0;
    _sqfrcmdtxt(record->cmd_text);
    record->cmd_text = nullptr;
    _sqfrcmem(record);  // also breaks the link on both sides
    // The record takes a new statement, which the session current then makes: no session knows it yet.
    if constexpr (cursor_build::kProcessList) {
        if (sqcurnode *node = _sqcurnode_of(record); node != nullptr)
            node->held_on = nullptr;
    }
}

int relcursor(sqcursor *cursor, int freeing, sqlitcb *block)
{
    const HolderCurrent session(cursor, block);
    CursorTrace trace;
    trace.line("Entered in _relcursor() \n");
    const sq_loss_mark loss = _sqloss_mark(block);
    if (cursor->stmt_id != -1) {
        bool flushed = false;
        bool sent = false;
        if (has_pending_rows(cursor)) {
            trace.line("Entered in SQ_INSERT condition \n");
            trace.line("Entering into _sqcurflush(),_sqr_messages()\n");
            if (flush_rows(cursor, 0, block) < 0) {
                trace.line("before returning from relcursor()\n");
                return sq_code(block);
            }
            flushed = true;
        }
        if (closed_by_server(cursor, block) && cursor->stmt_type != SQ_STMT_INSERT) {
            trace.line("Entered in s_optofc_triggered condition \n");
            if (freeing == 0)
                cursor->flags &= ~static_cast<uint32_t>(SQC_OPEN);
            if ((cursor->flags & SQC_AUTOFREE_NOW) != 0) {
                trace.line("Entering into  _sqautofree() \n");
                _sqautofree(cursor, block);
                return sq_code(block);
            }
            if (freeing == 0)
                return sq_code(block);
        } else {
            trace.line("Entered into empty condition \n");
            if (!flushed) {
                trace.line("Entering into sqs_() condition \n");
                if (_sqs_(0, block) != 0 || block->current_conn == nullptr) {
                    trace.line("Entered into sqs_()condition & returning sqlcode\n");
                    trace.line("Before returning from relcursor() \n");
                    return sq_code(block);
                }
                _sqs_id(cursor->stmt_id, block);
            }
            _sqs_close(block);
            sent = true;
            if ((cursor->flags & SQC_AUTOFREE_NOW) != 0) {
                trace.line("Entered in is_autofree_triggered condition\n");
                trace.line("Entering in _sqr_messages & _sqautofree()\n");
                _sqr_messages(cursor, OptMsg, block);
                if (!_sqconn_lost(block, loss))
                    _sqautofree(cursor, block);
                trace.line("after _sqautofree() it returns sqlcode\n");
                trace.line("Before returning from relcursor()\n");
                return sq_code(block);
            }
        }
        connp *conn = block->current_conn;
        if (freeing == 0 && conn != nullptr && conn->reparse != 0 && (cursor->flags & SQC_HASID) == 0) {
            trace.line("Entered in _sqreparse && CRPREPARE condi..\n");
            trace.line("Going to call _sqs_rel ,_sqfrcmem() calls..\n");
            _sqs_rel(block);
            _sqfrcmem(cursor);
            sent = true;
        } else if (freeing != 0 && cursor->_SQCcursptr == nullptr && conn != nullptr) {
            trace.line("Entered in infree,cursor->_SQCcursptr cond \n");
            trace.line("Entering into _sqs_id, _sqs_rel() calls \n");
            _sqs_id(cursor->stmt_id, block);
            _sqs_rel(block);
            sent = true;
        }
        if (sent) {
            trace.line("Going to call _sqr_messages call..\n");
            _sqr_messages(cursor, OptMsg, block);
        }
        if (_sqconn_lost(block, loss))
            return sq_code(block);
    }
    cursor->flags &= ~static_cast<uint32_t>(SQC_OPEN);
    if (cursor->_SQCrettype != nullptr) {
        trace.line("In cursor->_SQCrettype & going to call  freerettype()\n");
        freerettype(cursor->_SQCrettype, cursor->nrettype);
        cursor->_SQCrettype = nullptr;
    }
    cursor->nrettype = 0;
    cursor->flags &= ~static_cast<uint32_t>(SQC_RETTYPE_BITS);
    trace.line("Before returning relcursor() \n");
    return sq_code(block);
}

int sqli_curs_close(int, sqcursor *cursor)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    const cursor_build::UnrecordedOutcome quiet(block);
    const HolderCurrent session(cursor, block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (cursor != nullptr && cursor->coll_marker != 0) {
        if ((cursor->flags & SQC_PREPARED) != 0) {
            _sqsetCODE(block);
            return sq_code(block);
        }
        return hand_to_collections(tsn_cl_close, block, cursor);
    }
    if (cursor == nullptr || !is_declared(cursor))
        return _iqseterr(errnum::kNotDeclared);
    const connp *conn = block->current_conn;
    bool ansi = conn != nullptr && conn->db_ansi != 0;
    if (ansi && (cursor->flags & SQC_OPEN) == 0 && cursor->defer_open_state != SQ_DEFER_PENDING)
        return _iqseterr(errnum::kNotOpenAnsi);
    // An OPEN that only recorded itself for the first FETCH, on a cursor the server never opened (an
    // earlier OPEN that was fetched from leaves the server's cursor open, and it must be closed).
    if (_sqdeferrable(cursor, block) != 0 && cursor->defer_open_state == SQ_DEFER_PENDING
        && (cursor->flags & SQC_OPEN) == 0) {
        free_idesc(cursor);
        cursor->defer_open_state = SQ_DEFER_NONE;
        _sqsetCODE(block);
        return sq_code(block);
    }
    if (closed_by_server(cursor, block)) {
        free_idesc(cursor);
        cursor->flags &= ~static_cast<uint32_t>(SQC_OPEN);
        cursor->defer_open_state = SQ_DEFER_NONE;
        _sqsetCODE(block);
        if ((cursor->flags & SQC_AUTOFREE_NOW) != 0)
            _sqautofree(cursor, block);
        return sq_code(block);
    }
    cursor->defer_open_state = SQ_DEFER_NONE;
    bool autofree = (cursor->flags & SQC_AUTOFREE_NOW) != 0;
    const sq_loss_mark loss = _sqloss_mark(block);
    relcursor(cursor, 0, block);
    if (_sqconn_lost(block, loss))
        return sq_code(block);
    if (autofree) {
        // The close core has freed the record.
        _sqsetCODE(block);
        return sq_code(block);
    }
    if (sq_code(block) == 0)
        _sqsetCODE(block);
    cursor->flags |= SQC_CLOSEDONCE;
    if (cursor->_SQCcursptr != nullptr)
        cursor->_SQCcursptr->flags |= SQC_CLOSEDONCE;
    return sq_code(block);
}

int sqli_curs_flush(int, sqcursor *cursor)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    const HolderCurrent session(cursor, block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (cursor != nullptr && cursor->coll_marker != 0)
        return hand_to_collections(tsn_cl_flush, block, cursor);
    if (cursor == nullptr || !is_declared(cursor))
        return _iqseterr(errnum::kNotDeclared);
    if ((cursor->flags & SQC_OPEN) == 0)
        return _iqseterr(errnum::kFlushNotOpen);
    if (cursor->stmt_id == -1)
        return sq_code(block);
    if (cursor->stmt_type != SQ_STMT_INSERT)
        return _iqseterr(errnum::kFlushNotInsert);
    if (has_pending_rows(cursor))
        flush_rows(cursor, 0, block);
    return sq_code(block);
}

int sqli_curs_free(int, sqcursor *record)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    const cursor_build::UnrecordedOutcome quiet(block);
    const HolderCurrent session(record, block);
    if (int32_t cleared = _sqclrca(block); cleared != 0)
        return cleared;
    block->sqlca_ptr->sqlerrd[2] = 0;
    if (record != nullptr && record->coll_marker != 0)
        return hand_to_collections(tsn_cl_free, block, record);
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    std::string name = record->_SQCname != nullptr ? record->_SQCname : "";
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    const uint32_t flags = record->flags;
    const bool open = (flags & SQC_OPEN) != 0;
    const bool autofree_open = open && (flags & SQC_AUTOFREE_NOW) != 0;
    const bool xa_kept = cursor_build::xa_work(block) && (flags & SQC_PREPARED) != 0
                         && _sqxa_keeps_statements(block) == 0;
    const sq_loss_mark loss = _sqloss_mark(block);
    if ((flags & SQC_LINKED) == 0) {
        if (open && is_declared(record)) {
            bool server_freed = (flags & SQC_AUTOFREE_NOW) != 0 && closed_by_server(record, block)
                                && record->stmt_type != SQ_STMT_INSERT;
            if (!server_freed)
                relcursor(record, 1, block);
        } else if (!open && record->stmt_id != -1 && record->_SQCcursptr == nullptr
                   && record->stmt_type != SQ_STMT_DATABASE && record->stmt_type != SQ_STMT_STARTDB
                   && !((flags & SQC_AUTOFREE_NOW) != 0 && (flags & SQC_CLOSEDONCE) != 0)
                   && block->current_conn != nullptr) {
            _sqs_id(record->stmt_id, block);
            _sqs_rel(block);
            _sqr_messages(record, 0, block);
        }
    }
    if (_sqconn_lost(block, loss))
        return sq_code(block);  // the record went with its connection
    if (autofree_open)
        return sq_code(block);  // the record is gone, or automatic free will take it
    if (record->_SQCname != nullptr && sq_code(block) != errnum::kKeepRecord && !xa_kept) {
        freerettype(record->_SQCrettype, record->nrettype);
        record->_SQCrettype = nullptr;
        record->nrettype = 0;
        _sqremove_cursor(&record, block);
    }
    if (sq_code(block) == 0)
        _sqsetCODE(block);
    if (xa_kept && record != nullptr) {
        const bool removable = (record->flags & SQC_XA_PREPARED) == 0
                               && (!cursor_build::kRemovalNeedsConnection || block->current_conn != nullptr);
        if (removable) {
            _sqremove_cursor(&record, block);
        } else {
            mark_xa_re_prep(name.c_str());
            if ((record->flags & (SQC_XA_PREPARED | SQC_XA_UNPREPARED | SQC_XA_STALE)) != 0)
                _sqremove_cursor(&record, block);
        }
    }
    return sq_code(block);
}

int _sqxclose(int kind, sqlitcb *block)
{
    sqcurnode **list = _sqcurlist(block->current_conn);
    if (list == nullptr)
        return 0;
    for (sqcurnode *node : nodes_of(list)) {
        sqcursor *cursor = &node->cursor;
        if (!on_list(node, list) || (cursor->flags & SQC_OPEN) == 0 || !has_pending_rows(cursor))
            continue;
        if (kind == SQ_STMT_COMMIT) {
            auto flush = [block](sqcursor *open) { return flush_rows(open, OptMsg, block); };
            if (where_held(node, block, flush) < 0)
                return -1;
        } else {
            drop_buffered_rows(cursor);
        }
    }
    for (sqcurnode *node : nodes_of(list)) {
        sqcursor *cursor = &node->cursor;
        if (!on_list(node, list) || (cursor->flags & SQC_OPEN) == 0 || (cursor->flags & SQC_HOLD) != 0)
            continue;
        if (cursor->coll_marker == 0)  // a collection cursor's open mark, which its own close takes
            cursor->defer_open_state = SQ_DEFER_NONE;
        if (close_where_held(node, block) < 0)
            break;
    }
    return sq_code(block);
}

void _sqclose_cursors(sqlitcb *block)
{
    sqcurnode **list = _sqcurlist(block->current_conn);
    if (list == nullptr)
        return;
    each_record(list, is_cursor, [&](sqcurnode *node) { close_for_good(node, list, block); }, block);
}

void _sqfree_cursors(sqlitcb *block)
{
    sqcurnode **list = _sqcurlist(block->current_conn);
    if (list == nullptr)
        return;
    while (*list != nullptr)
        free_record(*list, block);
}

void _sqclose_session_cursors(sqlitcb *block)
{
    if constexpr (!cursor_build::kProcessList) {
        _sqclose_cursors(block);
        return;
    }
    each_session_record(block, is_cursor,
                        [block](sqcurnode *node, sqcurnode **list) { close_for_good(node, list, block); });
}

void _sqfree_session_cursors(sqlitcb *block)
{
    if constexpr (!cursor_build::kProcessList) {
        _sqfree_cursors(block);
        return;
    }
    each_session_record(
        block, [](const sqcurnode &) { return true; }, [block](sqcurnode *node, sqcurnode **) { free_record(node, block); });
}

}  // extern "C"
