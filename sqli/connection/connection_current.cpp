// The current connection: switching it (the control block's per-connection words travel with it),
// making a connection current after it was opened, asking a server whether a transaction is open, and
// the small queries about the current connection.
#include "genlib/control/gentcb.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/listlock.h"
#include "sqli/outcomes/counted_block.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

constexpr uint8_t kCap0TxState = 0x80;

int16_t warn_flag(char warning)
{
    return warning == 'W' ? 1 : 0;
}

}  // namespace

extern "C" {

void set_cur_conn(connp *conn, sqlitcb *block)
{
    connp *current = block->current_conn;
    if (conn == current)
        return;
    // The connection left keeps its words whatever comes after it, none included: a request of it still
    // under way, or its XA mode, is there again when it is made current again.
    if (current != nullptr) {
        current->saved_request_under_way = block->request_under_way;
        current->saved_xa_mode = block->xa_mode;
        current->saved_xa_word = block->xa_word;
        _sqCountCurrent(current, -1);
    }
    if (conn == nullptr) {
        block->current_conn = nullptr;
        block->request_under_way = 0;
        block->xa_mode = 0;
        block->xa_word = 0;
        return;
    }
    block->current_conn = conn;
    block->request_under_way = conn->saved_request_under_way;
    block->xa_mode = conn->saved_xa_mode;
    block->xa_word = conn->saved_xa_word;
    _sqCountCurrent(conn, 1);
    // The stream of a connection another thread's call holds stays that call's: this thread's next call
    // points it here when it takes the hold.
    if (_sqHoldConnection(conn, block) != 0)
        return;
    conn->pipe->owner = conn;
    conn->pipe->request_under_way = &block->request_under_way;
    conn->pipe->os_block = CheckOsInit();
    _sqLetConnection(conn, block);
}

int32_t set_conn_globals(connp *conn, sqlitcb *block)
{
    set_cur_conn(conn, block);
    if (initpipevbles(conn->pipe) != 0) {
        set_cur_conn(nullptr, block);
        int32_t code = *block->sqlcode_ptr;
        return code != 0 ? code : -1;
    }
    const sqlca_warn &warn = block->sqlca_ptr->sqlwarn;
    conn->db_logged = warn_flag(warn.sqlwarn1);
    conn->db_ansi = warn_flag(warn.sqlwarn2);
    conn->db_warn3 = warn_flag(warn.sqlwarn3);
    conn->db_float_as_decimal = warn_flag(warn.sqlwarn4);
    conn->db_warn6 = warn_flag(warn.sqlwarn6);
    conn->db_warn7 = warn_flag(warn.sqlwarn7);
    gen_setansidb(conn->db_ansi);
    return 0;
}

int32_t tx_active(connp *conn, int32_t error, sqlitcb *block)
{
#ifdef TSN_THREADSAFE
    // A connection kept to one thread at a time that no thread holds is not this thread's to ask on.
    if (__atomic_load_n(&conn->dormant_check, __ATOMIC_RELAXED) == 1 && __atomic_load_n(&conn->in_use, __ATOMIC_RELAXED) == 0) {
        _iqseterr(errnum::kBadRecordKind);
        return -1;
    }
#endif
    if (!CONN_CAP(conn, 0, kCap0TxState)) {
        // An old server cannot be asked: an open database stands for an open transaction.
        if (conn->db_open == 0)
            return 0;
        _iqseterr(error);
        return -1;
    }
    connp *previous = block->current_conn;
    set_cur_conn(conn, block);
    currpipe *pipe = conn->pipe;
    _iputint(SQLI_TXACTIVE, pipe);
    _sqflip(block);
    int32_t code = _igetint(pipe);
    block->request_under_way = 0;
    int32_t answer = 0;
    if (code == SQLI_ERR) {
        _sqg_err(block);
    } else if (code == SQLI_TXACTIVE) {
        answer = _igetint(pipe);
        if (answer != 0)
            _iqseterr(error);
    } else {
        _sqproterr(block, code);
        return -1;
    }
    _chkeot(_igetint(pipe), block);
    if (block->current_conn != conn) {
        // The server ended the session in its answer and the connection has been closed: neither it
        // nor its place as the current connection may be touched again.
        if (*block->sqlcode_ptr >= 0)
            _iqseterr(errnum::kPeerClosed);
        return -1;
    }
    set_cur_conn(previous, block);
    return answer;
}

int32_t _sqcurconninfo(char **server, char **host, char *kind)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr || block->current_conn == nullptr)
        return -1;
    const connp *conn = block->current_conn;
    if (server != nullptr)
        *server = conn->server_name;
    if (host != nullptr)
        *host = conn->server_host;
    if (kind != nullptr)
        *kind = conn->server_kind;
    return 0;
}

int32_t _iqftodflag(sqlitcb *block)
{
    return block->current_conn != nullptr ? block->current_conn->db_float_as_decimal : 0;
}

int32_t _imp_def_conn(sqlitcb *block)
{
    const sq_conlist *list = _sqconlist();
    if (block->current_conn == nullptr)
        return 0;
    // Another thread may be closing or replacing the default connection meanwhile.
    int32_t implicit = 0;
    if (!underListLock([&] { implicit = block->current_conn == list->def && list->def_kind == SQ_DEFCONN_IMPLICIT; }))
        return -1;
    return implicit;
}

void mark_old_server(connp *conn, sqlitcb *block)
{
    if (CONN_CAP(conn, 0, kCap0TxState))
        return;
    conn->db_float_as_decimal = 1;
    block->sqlca_ptr->sqlwarn.sqlwarn0 = 'W';
    block->sqlca_ptr->sqlwarn.sqlwarn4 = 'W';
}

// Only looks: the client API asks before every row whether its connection is still the current one.
void *tsn_getcur_conn(void)
{
    sqlitcb *block = sqblock::looked_at_block();
    return block != nullptr ? block->current_conn : nullptr;
}

char *tsn_getcur_conn_name(void)
{
    sqlitcb *block = sqblock::looked_at_block();
    return block != nullptr && block->current_conn != nullptr ? block->current_conn->name : nullptr;
}

}  // extern "C"
