// The hold on a connection's server exchange (connection.h). A thread-safe entry call holds its current
// connection from its start to its end; a DISCONNECT holds each connection it closes, a thread that ends
// the one it gives back. The holder is a control block, so a thread's nested holds simply count; a word
// compared and set in one step decides between threads, and it is given back with release order, so the
// next holder sees everything the call before it wrote on the connection.
#include <sched.h>

#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"

extern "C" {

#ifdef TSN_THREADSAFE

int32_t _sqHoldConnection(connp *conn, sqlitcb *block)
{
    void *free = nullptr;
    if (!__atomic_compare_exchange_n(&conn->holder, &free, block, false, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE)) {
        if (free != block)
            return errnum::kConnectionNameInUse;
        ++conn->hold_count;
        return 0;
    }
    conn->hold_count = 1;
    // The stream reports to the block of the call it serves, which need not be the thread that made the
    // connection current last (that thread may even be gone).
    if (conn->pipe != nullptr) {
        conn->pipe->request_under_way = &block->request_under_way;
        conn->pipe->os_block = CheckOsInit();
    }
    return 0;
}

void _sqWaitConnection(connp *conn, sqlitcb *block)
{
    while (_sqHoldConnection(conn, block) != 0)
        sched_yield();
}

void _sqLetConnection(connp *conn, sqlitcb *block)
{
    if (__atomic_load_n(&conn->holder, __ATOMIC_RELAXED) != block)
        return;
    if (--conn->hold_count == 0)
        __atomic_store_n(&conn->holder, nullptr, __ATOMIC_RELEASE);
}

void _sqKeepCallHold(connp *conn, sqlitcb *block)
{
    // Outside an entry call (a routine of the runtime that is no wrapped entry) no call's end would let
    // the connection go: the hold ends here.
    if (block->call_depth == 0) {
        _sqLetConnection(conn, block);
        return;
    }
    connp *before = block->held_conn;
    if (before == conn) {
        _sqLetConnection(conn, block);
        return;
    }
    block->held_conn = conn;
    if (before != nullptr)
        _sqLetConnection(before, block);
}

int32_t _sqCurrentElsewhere(const connp *conn, const sqlitcb *block)
{
    const int32_t here = block->current_conn == conn ? 1 : 0;
    return __atomic_load_n(&conn->current_in, __ATOMIC_ACQUIRE) > here ? 1 : 0;
}

void _sqCountCurrent(connp *conn, int32_t change)
{
    __atomic_add_fetch(&conn->current_in, change, __ATOMIC_ACQ_REL);
}

void _sqForgetHold(connp *conn)
{
    auto *block = static_cast<sqlitcb *>(__atomic_load_n(&conn->holder, __ATOMIC_RELAXED));
    if (block != nullptr && block->held_conn == conn)
        block->held_conn = nullptr;
}

#else
// One thread: nothing to hold against.

int32_t _sqHoldConnection(connp *, sqlitcb *)
{
    return 0;
}

void _sqWaitConnection(connp *, sqlitcb *) {}

void _sqLetConnection(connp *, sqlitcb *) {}

void _sqKeepCallHold(connp *, sqlitcb *) {}

int32_t _sqCurrentElsewhere(const connp *, const sqlitcb *)
{
    return 0;
}

void _sqCountCurrent(connp *, int32_t) {}

void _sqForgetHold(connp *) {}

#endif

}  // extern "C"
