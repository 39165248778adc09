// CONNECT: checks the kind, target and name, enters a new record in the connection list, opens its
// association, makes it current and settles the session (versions, PAM, the second environment list).
// Also the implicit default connection that a statement makes when it needs a server, and the start
// entry of the older interface.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "oslib/control/codeplace.h"
#include "oslib/locale/charclass.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/diag.h"
#include "sqli/connection/listlock.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"

namespace {

constexpr uint8_t kCap5Pam = 0x08;

bool listed(const connp *conn)
{
    for (const connp *c = _sqconlist()->head; c != nullptr; c = c->next) {
        if (c == conn)
            return true;
    }
    return false;
}

bool env_is_one(const char *name)
{
    const char *value = ggetenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The locale environment a new connection works in: the one whose locale settings equal the process's
// saved snapshot (or the settings in force now), made when none does; it is left current. 0 or the error.
int32_t pick_locale(void **env)
{
    RirEnvLocale *saved = CheckSaveAreaInit();
    RirEnvLocale *fresh = nullptr;
    if (saved == nullptr || saved->filled == 0) {
        fresh = CreateRirEnvLocale();
        if (fresh == nullptr)
            return errnum::kNoMemory;
    }
    const RirEnvLocale *snapshot = fresh != nullptr ? fresh : saved;
    RirEnv *found = nullptr;
    RirEnvListLock();
    int32_t code = CheckExistingRirEnv(snapshot, &found) == 0 ? InitRirEnv(found) : CreateRirEnv(snapshot, &found, 1);
    RirEnvListUnlock();
    std::free(fresh);
    if (code == 0)
        *env = found;
    return code;
}

// Checks what a CONNECT of this kind needs of the list: 0, or the error.
int32_t check_entry(int32_t kind, const char *name)
{
    const sq_conlist *list = _sqconlist();
    switch (kind) {
    case SQL_CONNECT_NAMED:
    case SQL_CONNECT_ARCHIVE:
        return srch_connection(name) != nullptr ? errnum::kConnectionNameInUse : 0;
    case SQL_CONNECT_DEFAULT:
        return list->def != nullptr ? errnum::kConnectionNameInUse : 0;
    case SQL_CONNECT_IMPLICIT:
        if (list->state == SQ_LIST_EXPLICIT)
            return errnum::kExplicitInUse;
        return list->def != nullptr ? errnum::kConnectionNameInUse : 0;
    default:
        return errnum::kBadRecordKind;
    }
}

void enter(connp *conn, int32_t kind, connp *previous)
{
    sq_conlist *list = _sqconlist();
    switch (kind) {
    case SQL_CONNECT_NAMED:
        conn->next = list->head;
        list->head = conn;
        sq_set_list_state(list, SQ_LIST_EXPLICIT);
        break;
    case SQL_CONNECT_DEFAULT:
        list->def = conn;
        list->def_kind = SQ_DEFCONN_EXPLICIT;
        sq_set_list_state(list, SQ_LIST_EXPLICIT);
        break;
    case SQL_CONNECT_IMPLICIT:
        list->def = conn;
        list->def_kind = SQ_DEFCONN_IMPLICIT;
        sq_set_list_state(list, SQ_LIST_IMPLICIT);
        break;
    case SQL_CONNECT_ARCHIVE:
        conn->next = list->head;
        list->head = conn;
        sq_set_list_state(list, SQ_LIST_EXPLICIT);
        list->def_kind = SQ_DEFCONN_EXPLICIT;
        // The connection current before becomes the default one; a named connection never does, since
        // it would then be closed twice by DISCONNECT ALL, and an existing default is never dropped.
        if (previous != nullptr && !listed(previous))
            list->def = previous;
        break;
    default:
        break;
    }
}

// Takes a record out again after a failed CONNECT and puts the list back as it was.
int32_t withdraw(connp *conn, int32_t kind, const sq_conlist &saved)
{
    sq_conlist *list = _sqconlist();
    int32_t result = 0;
    if (kind == SQL_CONNECT_NAMED || kind == SQL_CONNECT_ARCHIVE) {
        if (del_conn_list(conn) != 0) {
            _iqseterr(errnum::kBadRecordKind);
            result = errnum::kBadRecordKind;
        }
    } else {
        free_connp(conn);
    }
    list->def = saved.def;
    list->def_kind = saved.def_kind;
    sq_set_list_state(list, saved.state);
    return result;
}

// Opens the association, names the server reached and makes the connection current: 0 or -1.
int32_t open_association(connp *conn, int32_t kind, sqlitcb *block)
{
    if (asf_connect(conn, nullptr, kind == SQL_CONNECT_IMPLICIT ? 1 : 0, block,
                    kind == SQL_CONNECT_ARCHIVE ? 1 : 0)
        != 0)
        return -1;
    if (asf_getattribute(conn->pipe->status.ascid, &conn->server_name, &conn->server_host, &conn->server_kind) != 0
        || set_conn_globals(conn, block) != 0) {
        // Nothing will use the association of a record that is taken out again.
        asf_abort(conn->pipe->status.ascid, 1);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

int sqli_connect_open(int32_t, int32_t kind, const char *target, const char *name,
                      const tsn_conn_cred *credentials, int32_t concurrent)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    void *locale_env = nullptr;
    if (int32_t code = pick_locale(&locale_env); code != 0)
        return _iqseterr(code);
    rldctype();
    if (_sqclrca(block) != 0 || asf_init(block) != 0)
        return *block->sqlcode_ptr;
    if (block->xa_mode != 0)
        return _iqseterr(errnum::kXaActive);
    setconnstmt(block);

    if (kind == SQL_CONNECT_NAMED && (target == nullptr || target[0] == '\0'))
        return _iqseterr(errnum::kNoTarget);
    if (name != nullptr && name[0] == '\0')
        return _iqseterr(errnum::kEmptyName);
    if (name == nullptr)
        name = target != nullptr || kind != SQL_CONNECT_ARCHIVE ? target : SQ_ARCHIVE_NONAME;

    connp *previous = block->current_conn;
    if (previous != nullptr && previous->concurrent_tx == 0) {
        const sq_loss_mark loss = _sqloss_mark(block);
        if (tx_active(previous, errnum::kCurrentTxOpen, block) != 0) {
            if (!_sqconn_lost_in_transport(block, loss))
                return *block->sqlcode_ptr;
            // Its server was gone: the connection is closed, no transaction of it is left to keep, and
            // the new connection is made as when none was current.
            previous = nullptr;
            if (_sqclrca(block) != 0)
                return *block->sqlcode_ptr;
        }
    }

    if (_sqLockList() != 0)
        return *block->sqlcode_ptr;
    if (int32_t code = check_entry(kind, name); code != 0) {
        _sqUnlockList();
        return _iqseterr(code);
    }
    connp *conn = alloc_connp(target, name, credentials, concurrent);
    if (conn == nullptr) {
        _sqUnlockList();
        return *block->sqlcode_ptr;
    }
    conn->locale_env = locale_env;
    _sqMarkConnection(conn);
    // Held before it is listed: another thread may find it there and make it current before this call
    // has finished setting up its session.
    _sqHoldConnection(conn, block);
    sq_conlist saved = *_sqconlist();
    enter(conn, kind, previous);
    // A list whose unlock failed is not opened on: the record is taken out again as after a failed open.
    const bool entered = _sqUnlockList() == 0;

    if (!entered || open_association(conn, kind, block) != 0) {
        int32_t code = *block->sqlcode_ptr;
        underListLock([&] { withdraw(conn, kind, saved); });
        // The connection current before stays current: it is still marked as in use by this process.
        if (block->current_conn == nullptr && previous != nullptr)
            set_cur_conn(previous, block);
        if (block->current_conn != nullptr && block->current_conn->locale_env != nullptr)
            SetRirEnv(static_cast<RirEnv *>(block->current_conn->locale_env));
        return code != 0 ? code : *block->sqlcode_ptr;
    }
    _sqKeepCallHold(conn, block);
    if (previous != nullptr && previous != conn && !underListLock([&] { _sqUnmarkConnection(previous); }))
        return *block->sqlcode_ptr;

    if (_sqverifyver(block, conn->capabilities, conn->protocol_level) != 0)
        return *block->sqlcode_ptr;
    if (CONN_CAP(conn, 5, kCap5Pam) && _sqpamverify(block, nullptr, nullptr) != 0)
        return _iqseterr(errnum::kPamFailed);
    mark_old_server(conn, block);
    if ((kind == SQL_CONNECT_NAMED && target[0] != '@') || kind == SQL_CONNECT_IMPLICIT)
        conn->db_open = 1;
    if (kind == SQL_CONNECT_NAMED || kind == SQL_CONNECT_ARCHIVE)
        _sqsetconnsrvrnm(conn->server_name, conn->name, block);
    else
        _sqsetconnsrvrnm(nullptr, nullptr, block);
    conn->optofc = env_is_one("OPTOFC") ? 1 : 0;
    conn->optmsg = env_is_one("OPTMSG") ? 1 : 0;
    conn->delimident = ggetenv("DELIMIDENT");
    set_forkflag(1);
    _sqsetCODE(block);
    send_secondary_env_list(conn, block);
    trace_connect(0, target, name, kind);
    return *block->sqlcode_ptr;
}

TSN_ROUND_TRIP int32_t _sqs_(int32_t, sqlitcb *block)
{
    if (*block->sqlcode_ptr < 0)
        return *block->sqlcode_ptr;
    rldctype();
    const int32_t state = sq_list_state();
    if (state == SQ_LIST_EMPTY || (state == SQ_LIST_IMPLICIT && get_forkflag() == 0))
        return _sqfork(block);
    if (block->current_conn == nullptr)
        return _iqseterr(state == SQ_LIST_EXPLICIT ? errnum::kExplicitInUse : errnum::kNoConnection);
    return *block->sqlcode_ptr;
}

int32_t _sqfork(sqlitcb *block)
{
    sqli_connect_open(0, SQL_CONNECT_IMPLICIT, nullptr, nullptr, nullptr, 0);
    return *block->sqlcode_ptr;
}

int32_t sqlstart(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (_sqclrca(block) != 0)
        return *block->sqlcode_ptr;
    if (_sqfork(block) == 0) {
        set_forkflag(1);
        sqcursor scratch{};
        _sqr_messages(&scratch, OptMsg, block);
    }
    return *block->sqlcode_ptr;
}

}  // extern "C"
