// Connection records and the connection list of the process: making and freeing a record with everything
// it owns, the credentials records of CONNECT ... USER, finding and unlinking listed connections, and
// the in-use mark that keeps a connection from being made current twice.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/listlock.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

// Each record starts zeroed in alloc_connp and ends in free_connp, which also clears up a
// half-built one, so a field added to the record must be valid to release when zero.
// srch_connection and del_conn_list walk the list without locking; getconnection is the search
// that takes the lock itself. Credentials records only borrow the caller's strings, and
// alloc_connp makes the copies a connection owns.
std::atomic<uint64_t> recordsFreed{0};

char *copy_text(const char *text, bool *failed)
{
    // A null text stays null and is no failure. The flag is only ever raised, so a caller can make
    // several copies and test once at the end.
    if (text == nullptr)
        return nullptr;
    char *copy = strdup(text);
    if (copy == nullptr)
        *failed = true;
    return copy;
}

// Secrets do not outlive their use in freed memory.
void free_secret(char *text)
{
    if (text == nullptr)
        return;
    // A plain memset just before free may be dropped as a dead store; explicit_bzero may not.
    explicit_bzero(text, std::strlen(text));
    std::free(text);
}

}  // namespace

extern "C" {

int16_t disable_dormant = 1;
sq_xarollback_func func_xarollback = nullptr;

TSN_ROUND_TRIP sq_conlist *_sqconlist(void)
{
    TSN_ROUND_TRIP_DATA static sq_conlist list{};
    return &list;
}

#ifndef TSN_THREADSAFE
// The thread-safe build guards the setting with a lock of its own (variants/thread).
int32_t sqli_setdormant(int32_t value)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // Records made later take this value in alloc_connp. Of the existing ones only the current
    // connection changes; the others keep the value they were made with.
    __atomic_store_n(&disable_dormant, static_cast<int16_t>(value), __ATOMIC_RELAXED);
    if (block->current_conn != nullptr)
        __atomic_store_n(&block->current_conn->dormant_check, static_cast<int16_t>(value), __ATOMIC_RELAXED);
    return 0;
}
#endif

connp *alloc_connp(const char *target, const char *name, const tsn_conn_cred *credentials, int32_t concurrent)
{
    auto *conn = static_cast<connp *>(std::calloc(1, sizeof(connp)));
    auto *pipe = static_cast<currpipe *>(std::calloc(1, sizeof(currpipe)));
    // Freeing null does nothing, so one branch serves whichever of the two allocations failed.
    if (conn == nullptr || pipe == nullptr) {
        std::free(conn);
        std::free(pipe);
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    conn->pipe = pipe;
    pipe->owner = conn;
    pipe->status.flags = 1;
    pipe->status.timeout = -1;
    bool failed = false;
    conn->target = copy_text(target, &failed);
    conn->name = copy_text(name, &failed);
    if (credentials != nullptr && credentials->kind == SQL_CRED_USER) {
        conn->cred_kind = CONN_CRED_USER;
        const auto *pair = static_cast<const tsn_conn_userpass *>(credentials->value);
        // Without a pair the record still counts as a user connection, with user and password left
        // null.
        if (pair != nullptr) {
            conn->user = copy_text(pair->user, &failed);
            conn->password = copy_text(pair->password, &failed);
        }
    } else if (credentials != nullptr && credentials->kind != SQL_CRED_NONE) {
        // Any kind other than user or none lands here. The handle is kept as a bare pointer, so it
        // must stay valid as long as the connection uses it.
        conn->cred_kind = CONN_CRED_HANDLE;
        conn->cred_handle = credentials->value;
    }
    conn->concurrent_tx = concurrent;
    conn->reparse = 1;
    // A program that changes CURSOR_TRACE sees the change from its next connection on.
    _sqcurtrace_refresh();
    conn->dormant_check = __atomic_load_n(&disable_dormant, __ATOMIC_RELAXED);
    // Zero from calloc would not mean "none" for these two fields; -1 does.
    conn->break_timeout = -1;
    conn->tx_event[0] = -1;
    // One test covers all four copies. Texts that were not copied are null, which free_connp
    // accepts.
    if (failed) {
        free_connp(conn);
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    return conn;
}

void free_connp(connp *conn)
{
    if (conn == nullptr)
        return;
    // This reads the record's holder, so it must come before the frees. It also clears the
    // holder's held_conn, which would otherwise point at freed memory.
    _sqForgetHold(conn);
    std::free(conn->target);
    std::free(conn->name);
    std::free(conn->user);
    free_secret(conn->password);
    std::free(conn->server_name);
    std::free(conn->server_host);
    std::free(conn->break_timeouts);
    std::free(conn->pipe);
    std::free(conn);
    // Relaxed order is enough, since no other data is published through the count.
    recordsFreed.fetch_add(1, std::memory_order_relaxed);
}

uint64_t sqli_conn_records_freed(void)
{
    return recordsFreed.load(std::memory_order_relaxed);
}

connp *srch_connection(const char *name)
{
    if (name == nullptr)
        return nullptr;
    // Unnamed records are skipped and the match is exact, case included. The caller must hold the
    // list lock while other threads can change the list.
    for (connp *conn = _sqconlist()->head; conn != nullptr; conn = conn->next) {
        if (conn->name != nullptr && std::strcmp(conn->name, name) == 0)
            return conn;
    }
    return nullptr;
}

void sq_set_list_state(sq_conlist *list, int32_t state)
{
    // The release store pairs with the acquire load in sq_list_state: a thread that sees the new
    // state also sees what was written before it.
    __atomic_store_n(&list->state, state, __ATOMIC_RELEASE);
}

TSN_ROUND_TRIP int32_t sq_list_state(void)
{
    return __atomic_load_n(&_sqconlist()->state, __ATOMIC_ACQUIRE);
}

connp *getconnection(const char *name)
{
    connp *conn = nullptr;
    // Null means either that no such name is listed or that the lock was not taken, as the search
    // does not run then.
    underListLock([&] { conn = srch_connection(name); });
    return conn;
}

int32_t del_conn_list(connp *conn)
{
    // Walking the links instead of the records makes the head no special case. In A, B, C,
    // removing B rewrites A's next to C. A record that is not listed is neither changed nor freed,
    // and -1 comes back.
    for (connp **link = &_sqconlist()->head; *link != nullptr; link = &(*link)->next) {
        if (*link == conn) {
            *link = conn->next;
            free_connp(conn);
            return 0;
        }
    }
    return -1;
}

int32_t _sqMarkConnection(connp *conn)
{
    // Tested and set in one step, so that of two threads only one can take the connection.
    int32_t unused = 0;
    // The exchange from 0 to 1 fails when the connection is already in use, but it is only tried
    // with dormant_check at 1. With any other value the mark is simply set and nobody is refused.
    if (__atomic_load_n(&conn->dormant_check, __ATOMIC_RELAXED) == 1
        && !__atomic_compare_exchange_n(&conn->in_use, &unused, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
        return _iqseterr(errnum::kConnectionNameInUse);
    __atomic_store_n(&conn->in_use, 1, __ATOMIC_RELEASE);
    return 0;
}

int32_t _sqUnmarkConnection(connp *conn)
{
    // With the check off the mark stays set, so a connection switched to checking later counts as
    // in use until it is unmarked.
    if (__atomic_load_n(&conn->dormant_check, __ATOMIC_RELAXED) == 1)
        __atomic_store_n(&conn->in_use, 0, __ATOMIC_RELEASE);
    return 0;
}

#ifndef TSN_THREADSAFE
// The thread-safe build's hooks take real locks (variants/thread).
int32_t _sqLockList(void)
{
    // underListLock runs its work only when this returns 0.
    return 0;
}

int32_t _sqUnlockList(void)
{
    return 0;
}

int32_t _sqLockGlobal(void)
{
    return 0;
}

int32_t _sqUnlockGlobal(void)
{
    return 0;
}

sqlitcb *_sqThreadCleanup(sqlitcb *block)
{
    return block;
}
#endif

tsn_conn_cred *tsn_alloc_conn_user(char *user, char *password)
{
    if (CheckGlobInit() == nullptr)
        return nullptr;
    auto *record = static_cast<tsn_conn_cred *>(std::calloc(1, sizeof(tsn_conn_cred)));
    auto *pair = static_cast<tsn_conn_userpass *>(std::calloc(1, sizeof(tsn_conn_userpass)));
    if (record == nullptr || pair == nullptr) {
        std::free(record);
        std::free(pair);
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    // The strings are not copied here, so they must last until alloc_connp has read them.
    pair->user = user;
    pair->password = password;
    record->kind = SQL_CRED_USER;
    record->value = pair;
    return record;
}

void tsn_free_conn_user(tsn_conn_cred **record)
{
    if (record == nullptr || *record == nullptr)
        return;
    // Only the pair goes; the user and password strings remain the caller's.
    std::free((*record)->value);
    std::free(*record);
    *record = nullptr;
}

tsn_conn_cred *tsn_alloc_conn_cred(void *handle)
{
    if (CheckGlobInit() == nullptr)
        return nullptr;
    auto *record = static_cast<tsn_conn_cred *>(std::calloc(1, sizeof(tsn_conn_cred)));
    if (record == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    record->kind = SQL_CRED_HANDLE;
    record->value = handle;
    return record;
}

void tsn_free_conn_cred(tsn_conn_cred **record)
{
    if (record == nullptr || *record == nullptr)
        return;
    // The handle in value is the caller's and is not freed.
    std::free(*record);
    *record = nullptr;
}

}  // extern "C"
