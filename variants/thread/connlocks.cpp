// The thread-safe runtime's locks around the connection list and the one-time start-up, the guarded
// dormant setting, and the cleanup that gives back the connection of a thread that ends.
#include "errnums.h"
#include "genlib/thread/alltcb.h"
#include "sqli/connection/connection.h"

namespace {

// The hooks' common form: the mutex call's result, with -1812 recorded for the thread when it failed.
int32_t outcome(int result)
{
    if (result != 0)
        _iqseterr(errnum::kBadRecordKind);
    return result;
}

tsnOS_mutex_t listMutex()
{
    return static_cast<tsnOS_mutex_t>(_sqconlist()->mutex);
}

}  // namespace

extern "C" {

int32_t _sqLockList(void)
{
    return outcome(tsnOS_thread_mutexLock(listMutex()));
}

int32_t _sqUnlockList(void)
{
    return outcome(tsnOS_thread_mutexUnLock(listMutex()));
}

int32_t _sqLockGlobal(void)
{
    return outcome(tsnOS_thread_mutexLock(global_mutex));
}

int32_t _sqUnlockGlobal(void)
{
    return outcome(tsnOS_thread_mutexUnLock(global_mutex));
}

int32_t sqli_setdormant_tcb(int16_t value, Alltcb *record)
{
    if (record == nullptr)
        return -1;
    const TsnRecordInUse in_use(record);
    auto *block = static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB]);
    if (tsnOS_thread_mutexLock(dormant_mutex) != 0) {
        _iqseterr(errnum::kBadRecordKind);
        return *block->sqlcode_ptr;
    }
    __atomic_store_n(&disable_dormant, value, __ATOMIC_RELAXED);
    if (block->current_conn != nullptr)
        __atomic_store_n(&block->current_conn->dormant_check, value, __ATOMIC_RELAXED);
    if (tsnOS_thread_mutexUnLock(dormant_mutex) != 0) {
        _iqseterr(errnum::kBadRecordKind);
        return *block->sqlcode_ptr;
    }
    return 0;
}

int32_t sqli_setdormant(int32_t value)
{
    return sqli_setdormant_tcb(static_cast<int16_t>(value), CheckAlltcbInit());
}

sqlitcb *_sqThreadCleanup(sqlitcb *block)
{
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return block;
    // Whatever is done on the connection now waits for a call another thread is in the middle of on it;
    // the hold goes with the connection when the server ends the session meanwhile.
    _sqWaitConnection(conn, block);
    block->held_conn = conn;
    // Work left open by a thread that is gone could never be finished: it is rolled back. On a connection
    // another thread still has current it is that thread's work too, and stays for it to finish. A server
    // that ends the session in either answer has the connection closed and freed meanwhile.
    if (conn->concurrent_tx == 0 && _sqCurrentElsewhere(conn, block) == 0 && tx_active(conn, 0, block) != 0
        && block->current_conn == conn) {
        if (block->xa_mode != 0 && func_xarollback != nullptr)
            func_xarollback(block, 0);
        else
            _sqrollback(block);
    }
    if (block->current_conn != conn) {
        block->held_conn = nullptr;
        return block;
    }
    // Nothing of the thread's requests or XA work outlives it: the connection is left with none, and
    // left before it is given back, so that the next thread to take it finds its words settled.
    block->request_under_way = 0;
    block->xa_mode = 0;
    block->xa_word = 0;
    set_cur_conn(nullptr, block);
    if (block->held_conn == conn)
        _sqLetConnection(conn, block);
    block->held_conn = nullptr;
    // The mark is given back even when the lock cannot be had: it is a word of its own, and no other
    // thread frees a connection this one still holds. Kept, it would refuse the connection to every
    // thread for good.
    const bool locked = _sqLockList() == 0;
    _sqUnmarkConnection(conn);
    if (locked)
        _sqUnlockList();
    return block;
}

}  // extern "C"
