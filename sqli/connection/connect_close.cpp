// DISCONNECT: one connection by name, the default, the current one, or all of them, in orderly release
// or abort mode; the older interface's detach and exit; and the clean-up of a current connection whose
// association is gone.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/listlock.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"
#include "sqli/statement/sqcursor.h"

namespace {

constexpr uint8_t kCap0Exit = 0x80;
constexpr int32_t kDisconnectWarning = 16;
constexpr size_t kTraceTargetMax = 1024;

thread_local bool g_disconnecting = false;

// Closes the connection's association (it is current meanwhile) and forgets what the session settled: 0,
// or -1.
int32_t disconnect_connection(connp *conn, int32_t mode, sqlitcb *block)
{
    connp *previous = block->current_conn;
    set_cur_conn(conn, block);
    currpipe *pipe = conn->pipe;
    int32_t result = 0;
    if (mode == SQL_DISCONNECT_ORDERLY && !_sqassoc_gone(conn) && CONN_CAP(conn, 0, kCap0Exit)) {
        _iputint(SQLI_EXIT, pipe);
        _iflushbuff(pipe);
        _igetint(pipe);
    }
    // No server is left to take part in an orderly release: it was gone before, or went in the exchange.
    if (_sqassoc_gone(conn))
        mode = SQL_DISCONNECT_ABORT;
    if (mode == SQL_DISCONNECT_ORDERLY) {
        if (asf_disconnect(pipe->status.ascid) != 0)
            result = -1;
        else
            _sqclrca(block);
    } else {
        // An abort is the last word on the association: whatever the layer answers, nothing of it is
        // left to use, so the connection goes and the disconnection succeeds.
        asf_abort(pipe->status.ascid, mode);
    }
    conn->db_ansi = 0;
    pipe->float_format = 0;
    conn->db_float_as_decimal = 0;
    conn->db_warn7 = 0;
    gen_setansidb(0);
    tsnGEN_setFloatType(0);
    _sqfree_session_cursors(block);
    set_cur_conn(previous, block);
    return result;
}

// Takes a connection for a disconnection, under the list lock: one that is not current here is marked
// and held against another thread's call on it, and one current in another thread is refused (it would be
// freed under that thread; asked under the hold, which every change of that count is made under).
// 0, or -1 (-1802 recorded).
int32_t take_for_close(connp *conn, sqlitcb *block)
{
    const bool current = conn == block->current_conn;
    if (!current) {
        if (_sqMarkConnection(conn) != 0)
            return -1;
        if (_sqHoldConnection(conn, block) != 0) {
            _sqUnmarkConnection(conn);
            _iqseterr(errnum::kConnectionNameInUse);
            return -1;
        }
    }
    if (_sqCurrentElsewhere(conn, block) != 0) {
        if (!current) {
            _sqLetConnection(conn, block);
            _sqUnmarkConnection(conn);
        }
        _iqseterr(errnum::kConnectionNameInUse);
        return -1;
    }
    return 0;
}

// Gives back what take_for_close took; under the list lock.
void give_back(connp *conn, sqlitcb *block)
{
    if (conn == block->current_conn)
        return;
    _sqLetConnection(conn, block);
    _sqUnmarkConnection(conn);
}

// A transaction question that found the server gone: no transaction is left to keep, and the connection
// is closed all the same (aborted, with the loss in sqlca). The question's protocol error left the
// connection current; the one current before is current again.
bool gone_when_asked(connp *conn, connp *previous, sqlitcb *block)
{
    if (!_sqassoc_gone(conn))
        return false;
    if (block->current_conn != previous)
        set_cur_conn(previous, block);
    return true;
}

// One disconnection: in orderly mode only without an open transaction. A failure leaves the connection
// in place and, unless it is current, unmarked.
int32_t disconnect_one(connp *conn, int32_t mode, sqlitcb *block)
{
    connp *previous = block->current_conn;
    const bool refused = mode == SQL_DISCONNECT_ORDERLY && tx_active(conn, errnum::kTxOpen, block) != 0
                         && !gone_when_asked(conn, previous, block);
    if (refused || disconnect_connection(conn, mode, block) != 0) {
        underListLock([&] { give_back(conn, block); });
        return -1;
    }
    return 0;
}

// Asks a connection about an open transaction before DISCONNECT ALL closes anything.
int32_t check_disconnect_state(connp *conn, const char *connection, int32_t error, sqlitcb *block)
{
    if (conn != block->current_conn && conn->concurrent_tx == 0)
        return 0;
    _sqsetconnsrvrnm(connection != nullptr ? conn->server_name : nullptr, connection, block);
    return tx_active(conn, error, block);
}

// The connections DISCONNECT ALL closes: the named ones, then the default one.
std::vector<connp *> listed_connections(const sq_conlist *list)
{
    std::vector<connp *> taken;
    for (connp *conn = list->head; conn != nullptr; conn = conn->next)
        taken.push_back(conn);
    if (list->def != nullptr)
        taken.push_back(list->def);
    return taken;
}

void unmark_taken(const std::vector<connp *> &taken, sqlitcb *block)
{
    underListLock([&] {
        for (connp *conn : taken)
            give_back(conn, block);
    });
}

// Under the list lock, takes every connection for this thread, or none: a connection another thread
// holds is still that thread's to use, so DISCONNECT ALL then closes nothing. 0, or -1 (-1812 or -1802
// recorded).
int32_t take_all(sq_conlist *list, std::vector<connp *> &taken, connp *&def, sqlitcb *block)
{
    if (_sqLockList() != 0)
        return -1;
    taken = listed_connections(list);
    def = list->def;
    size_t marked = 0;
    int32_t refused = 0;
    for (; marked < taken.size(); ++marked) {
        if (take_for_close(taken[marked], block) != 0) {
            refused = -1;
            break;
        }
    }
    if (refused != 0) {
        for (size_t n = 0; n < marked; ++n)
            give_back(taken[n], block);
    }
    if (_sqUnlockList() != 0 && refused == 0) {
        unmark_taken(taken, block);
        return -1;
    }
    return refused;
}

// Takes the connections out of the list (others may have been added meanwhile and stay); runs under the
// list lock.
void unlist_taken(sq_conlist *list, const std::vector<connp *> &taken)
{
    for (connp *conn : taken) {
        if (conn == list->def) {
            list->def = nullptr;
            list->def_kind = SQ_DEFCONN_NONE;
            continue;
        }
        for (connp **link = &list->head; *link != nullptr; link = &(*link)->next) {
            if (*link == conn) {
                *link = conn->next;
                break;
            }
        }
    }
    if (list->head == nullptr && list->def == nullptr)
        sq_set_list_state(list, SQ_LIST_EMPTY);
}

int32_t disconnect_all(int32_t mode, sqlitcb *block)
{
    sq_conlist *list = _sqconlist();
    std::vector<connp *> taken;
    connp *def = nullptr;
    if (take_all(list, taken, def, block) != 0)
        return *block->sqlcode_ptr;
    if (taken.empty())
        return mode == SQL_DISCONNECT_ORDERLY ? _iqseterr(errnum::kNothingConnected) : 0;
    if (mode == SQL_DISCONNECT_ORDERLY) {
        // The default connection is asked first, as the list is walked.
        std::vector<connp *> asked(taken);
        if (def != nullptr)
            std::rotate(asked.begin(), asked.end() - 1, asked.end());
        connp *previous = block->current_conn;
        for (connp *conn : asked) {
            if (check_disconnect_state(conn, conn == def ? nullptr : conn->name, errnum::kTxOpen, block) != 0
                && !gone_when_asked(conn, previous, block)) {
                int32_t code = *block->sqlcode_ptr;
                unmark_taken(taken, block);
                return code;
            }
        }
    }
    // Connections still listed are never closed and freed: other threads would find them in the list.
    if (_sqLockList() != 0) {
        unmark_taken(taken, block);
        return *block->sqlcode_ptr;
    }
    unlist_taken(list, taken);
    const bool unlocked = _sqUnlockList() == 0;
    int32_t failed = 0;
    for (connp *conn : taken) {
        if (conn == def)
            _sqsetconnsrvrnm(nullptr, nullptr, block);
        else
            _sqsetconnsrvrnm(conn->server_name, conn->name, block);
        if (disconnect_connection(conn, mode, block) != 0)
            failed = 1;
        if (conn == block->current_conn)
            set_cur_conn(nullptr, block);
        free_connp(conn);
    }
    set_cur_conn(nullptr, block);
    if (!unlocked)
        return _iqseterr(errnum::kBadRecordKind);
    if (failed != 0)
        _iqseterr(errnum::kOneFailed);
    return *block->sqlcode_ptr;
}

// Under the list lock, finds the connection a disconnection names and takes it for this thread (one
// current here is this thread's already): 0, or the error recorded (-1803 none, -1802 another thread
// holds it, -1812 the lock failed; a mark made before an unlock that failed is given back).
template <typename Find>
int32_t take_one(Find &&find, connp *&conn, bool &current, sqlitcb *block)
{
    conn = nullptr;
    current = false;
    int32_t taken = errnum::kBadRecordKind;
    const bool locked = underListLock([&] {
        conn = find();
        current = conn == block->current_conn;
        taken = conn == nullptr ? 0 : take_for_close(conn, block);
    });
    if (!locked) {
        if (taken == 0 && conn != nullptr)
            underListLock([&] { give_back(conn, block); });
        return *block->sqlcode_ptr;
    }
    if (conn == nullptr)
        return _iqseterr(errnum::kNoConnection);
    return taken != 0 ? *block->sqlcode_ptr : 0;
}

// Takes a closed connection out of the list and frees it. A connection the list still names is never
// freed: when the lock fails it stays listed, closed, and the disconnection fails with -1812.
int32_t unlist_closed(connp *conn, sqlitcb *block)
{
    sq_conlist *list = _sqconlist();
    if (_sqLockList() != 0)
        return *block->sqlcode_ptr;
    int32_t unlisted = 0;
    if (conn == list->def) {
        list->def = nullptr;
        list->def_kind = SQ_DEFCONN_NONE;
        free_connp(conn);
    } else {
        unlisted = del_conn_list(conn);
    }
    if (_sqUnlockList() != 0 || unlisted != 0)
        return _iqseterr(errnum::kBadRecordKind);
    return 0;
}

int32_t disconnect_default(int32_t mode, sqlitcb *block)
{
    connp *conn = nullptr;
    bool current = false;
    if (take_one([] { return _sqconlist()->def; }, conn, current, block) != 0)
        return *block->sqlcode_ptr;
    if (disconnect_one(conn, mode, block) != 0)
        return *block->sqlcode_ptr;
    if (current)
        set_cur_conn(nullptr, block);
    return unlist_closed(conn, block);
}

int32_t disconnect_current(int32_t mode, sqlitcb *block)
{
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return _iqseterr(errnum::kNoConnection);
    int32_t taken = 0;
    if (!underListLock([&] { taken = take_for_close(conn, block); }) || taken != 0)
        return *block->sqlcode_ptr;
    if (disconnect_one(conn, mode, block) != 0)
        return *block->sqlcode_ptr;
    set_cur_conn(nullptr, block);
    return unlist_closed(conn, block);
}

int32_t disconnect_named(int32_t kind, const char *name, int32_t mode, std::string &target, sqlitcb *block)
{
    if (kind == SQL_DISCONNECT_ARCHIVE && name == nullptr)
        name = SQ_ARCHIVE_NONAME;
    if (name == nullptr || name[0] == '\0')
        return _iqseterr(errnum::kEmptyName);
    connp *conn = nullptr;
    bool current = false;
    if (take_one([name] { return srch_connection(name); }, conn, current, block) != 0)
        return *block->sqlcode_ptr;
    if (conn->target != nullptr)
        target.assign(conn->target, strnlen(conn->target, kTraceTargetMax));
    if (disconnect_one(conn, mode, block) != 0)
        return *block->sqlcode_ptr;
    if (current)
        set_cur_conn(nullptr, block);
    return unlist_closed(conn, block);
}

}  // namespace

extern "C" {

int sqli_connect_close(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // A disconnection asks the server questions; a server that ends the session in its answer, or a
    // protocol error, asks for the connection to be closed again from inside. The running
    // disconnection owns the connection records meanwhile and finishes the job itself.
    if (g_disconnecting)
        return *block->sqlcode_ptr;
    struct Running {
        Running() { g_disconnecting = true; }
        ~Running() { g_disconnecting = false; }
    } running;
    if (keep_sqlca == 0 && _sqclrca(block) != 0)
        return *block->sqlcode_ptr;
    if (block->xa_mode != 0)
        return _iqseterr(errnum::kXaActive);
    std::string target;
    int32_t result;
    switch (kind) {
    case SQL_DISCONNECT_DEFAULT:
    case SQL_DISCONNECT_DEFCONN:
        result = disconnect_default(mode, block);
        break;
    case SQL_DISCONNECT_ALL:
        result = disconnect_all(mode, block);
        break;
    case SQL_DISCONNECT_CURRENT:
        result = disconnect_current(mode, block);
        break;
    case SQL_DISCONNECT_NAMED:
    case SQL_DISCONNECT_ARCHIVE:
        result = disconnect_named(kind, name, mode, target, block);
        break;
    default:
        return _iqseterr(errnum::kBadRecordKind);
    }
    if (result != 0)
        return *block->sqlcode_ptr;
    sq_conlist *list = _sqconlist();
    const bool settled = underListLock([&] {
        if (list->head == nullptr && list->def == nullptr) {
            set_forkflag(0);
            sq_set_list_state(list, SQ_LIST_EMPTY);
            list->def_kind = SQ_DEFCONN_NONE;
        }
    });
    if (!settled)
        return *block->sqlcode_ptr;
    const connp *current = block->current_conn;
    if (current != nullptr)
        _sqsetconnsrvrnm(current->server_name, current->name, block);
    else
        _sqsetconnsrvrnm(nullptr, nullptr, block);
    _sqsetCODE(block);
    _sqwarnset(kDisconnectWarning, block);
    trace_connect(2, target.c_str(), name, kind);
    return *block->sqlcode_ptr;
}

int32_t sqldetach(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ABORT, 0) == 0)
        set_forkflag(0);
    return *block->sqlcode_ptr;
}

int32_t sqlexit(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (sqli_connect_close(SQL_DISCONNECT_ALL, nullptr, SQL_DISCONNECT_ABORT2, 0) == 0)
        set_forkflag(0);
    return *block->sqlcode_ptr;
}

int _sqchkdiscon(void)
{
    sqlitcb *block = getsqlitcb();
    if (block == nullptr || block->current_conn == nullptr || !_sqassoc_gone(block->current_conn))
        return 0;
    // A running disconnection closes the connection itself (sqli_connect_close refuses to run inside it).
    if (g_disconnecting)
        return *block->sqlcode_ptr;
    const int result = sqli_connect_close(SQL_DISCONNECT_CURRENT, nullptr, SQL_DISCONNECT_ABORT, 1);
    _sqconn_note_lost(block);
    return result;
}

}  // extern "C"
