// Reassociation: after a DATABASE-type statement the server may answer that the database lives on
// another server. The reply is kept in the control block; afterwards the implicit default connection
// moves to that server, while any other connection is told (-1808) where the database is.
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/listlock.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

constexpr size_t kTargetMax = 391;
constexpr size_t kSqlerrmText = sizeof(sqlca_s::sqlerrm) - 1;
constexpr int32_t kProbeKind = 2;
constexpr int32_t kAbortAgainKind = 5;

enum { kServer = 0, kDatabase = 1, kSecond = 2, kLog = 3 };

// Reads one counted text of the reply into *slot (none for length 0), replacing what was there. The
// bytes are always consumed, so the reply stays in step even when memory runs out.
void read_text(char **slot, bool convert, currpipe *pipe)
{
    std::free(*slot);
    *slot = nullptr;
    int32_t length = static_cast<int32_t>(_igetunsigned(pipe));
    if (length == 0)
        return;
    auto *text = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) {
        _igoblchars(length, pipe);
        _iqseterr(errnum::kNoMemory);
        return;
    }
    _igetpbuf(text, length, pipe);
    text[length] = '\0';
    gl_cv_desc *cv = CheckRirEnv()->settings != nullptr ? CheckRirEnv()->settings->cv_db_to_client : nullptr;
    if (convert && cv != nullptr && _sqdbapi == 0) {
        char *converted = nullptr;
        if (gcv_malloc(cv, text, nullptr, &converted) >= 0) {
            std::free(text);
            text = converted;
        }
    }
    *slot = text;
}

void set_message(std::string_view text, sqlitcb *block)
{
    char *message = block->sqlca_ptr->sqlerrm;
    size_t n = text.size() < kSqlerrmText ? text.size() : kSqlerrmText;
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

// Frees a record that never became a connection, closing an association it may have opened.
void discard(connp *conn, bool opened)
{
    if (opened)
        asf_abort(conn->pipe->status.ascid, 1);
    free_connp(conn);
}

// Opens the association of the record and names the server reached: 0 or -1.
int32_t open_and_name(connp *conn, sq_reassoc *reassoc, int32_t implicit, sqlitcb *block, bool *opened)
{
    *opened = false;
    if (asf_connect(conn, reassoc, implicit, block, 0) != 0)
        return -1;
    *opened = true;
    return asf_getattribute(conn->pipe->status.ascid, &conn->server_name, &conn->server_host, &conn->server_kind);
}

int32_t probe_other_server(connp *conn, sq_reassoc *reassoc, sqlitcb *block)
{
    reassoc->kind = kProbeKind;
    bool opened = false;
    if (open_and_name(conn, reassoc, 0, block, &opened) == 0) {
        opened = false;
        if (asf_disconnect(conn->pipe->status.ascid) == 0) {
            set_message(conn->server_name != nullptr ? conn->server_name : "", block);
            _iqseterr(errnum::kOtherServer);
        }
    }
    discard(conn, opened);
    return *block->sqlcode_ptr;
}

// The implicit default connection moves to the server that holds the database.
int32_t move_default(connp *conn, sq_reassoc *reassoc, sqlitcb *block)
{
    bool opened = false;
    if (open_and_name(conn, reassoc, 1, block, &opened) != 0) {
        discard(conn, opened);
        return -1;
    }
    if (!underListLock([&] { _sqMarkConnection(conn); })) {
        discard(conn, true);
        return -1;
    }
    sqlca_s kept = *block->sqlca_ptr;
    sqli_connect_close(SQL_DISCONNECT_DEFCONN, nullptr, SQL_DISCONNECT_ABORT2, 1);
    *block->sqlca_ptr = kept;
    *block->sqlcode_ptr = kept.sqlcode;
    const char *optofc = ggetenv("OPTOFC");
    if (optofc != nullptr && std::strcmp(optofc, "1") == 0)
        conn->optofc = 1;
    if (set_conn_globals(conn, block) != 0 || *block->sqlcode_ptr < 0) {
        set_cur_conn(nullptr, block);
        discard(conn, true);
        return -1;
    }
    // The new connection is the default one whatever the version exchange says, so that it can still
    // be closed.
    sq_conlist *list = _sqconlist();
    if (_sqLockList() != 0) {
        set_cur_conn(nullptr, block);
        discard(conn, true);
        return -1;
    }
    list->def = conn;
    list->def_kind = SQ_DEFCONN_IMPLICIT;
    sq_set_list_state(list, SQ_LIST_IMPLICIT);
    if (_sqUnlockList() != 0)
        return -1;
    if (_sqverifyver(block, conn->capabilities, conn->protocol_level) != 0)
        return -1;
    mark_old_server(conn, block);
    set_forkflag(1);
    _sqsetconnsrvrnm(conn->server_name, nullptr, block);
    _sqsetCODE(block);
    send_secondary_env_list(conn, block);
    return 0;
}

}  // namespace

extern "C" {

void _sqg_reassoc(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    sq_reassoc &reassoc = block->reassoc;
    read_text(&reassoc.text[kServer], false, pipe);
    read_text(&reassoc.text[kDatabase], true, pipe);
    reassoc.kind = _igetint(pipe);
    reassoc.value = _igetlong(pipe);
    read_text(&reassoc.text[kSecond], false, pipe);
    read_text(&reassoc.text[kLog], false, pipe);
    reassoc.pending = 1;
}

int32_t _sqreassoc(sqlitcb *block)
{
    connp *current = block->current_conn;
    if (current == nullptr)
        return -1;
    sq_reassoc &reassoc = block->reassoc;
    if (reassoc.pending == 0)
        return 0;
    reassoc.pending = 0;
    const char *server = reassoc.text[kServer];
    const char *database = reassoc.text[kDatabase] != nullptr ? reassoc.text[kDatabase] : "";
    bool moves = false;
    if (!underListLock([&] { moves = _sqconlist()->state == SQ_LIST_IMPLICIT; }))
        return *block->sqlcode_ptr;
    const int32_t implicit = _imp_def_conn(block);
    if (implicit < 0)
        return *block->sqlcode_ptr;
    moves = moves || implicit > 0;
    std::string target = database;
    if (server != nullptr) {
        if (!moves) {
            set_message(std::string("@") + server, block);
            return _iqseterr(errnum::kOtherServer);
        }
        target += '@';
        target += server;
        if (target.size() > kTargetMax)
            return _iqseterr(errnum::kNoTarget);
    }
    connp *conn = alloc_connp(target.c_str(), nullptr, nullptr, 0);
    if (conn == nullptr)
        return *block->sqlcode_ptr;
    if (implicit > 0 && reassoc.kind == kAbortAgainKind) {
        if (asf_connect(conn, &reassoc, 1, block, 0) == 0)
            asf_abort(conn->pipe->status.ascid, 2);
        free_connp(conn);
        return *block->sqlcode_ptr;
    }
    if (!moves)
        return probe_other_server(conn, &reassoc, block);
    return move_default(conn, &reassoc, block);
}

}  // extern "C"
