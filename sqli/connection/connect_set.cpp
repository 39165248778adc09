// SET CONNECTION: makes a named connection, the default connection or (with DORMANT) none current,
// after checking that the connection left behind has no open transaction it cannot keep.
#include "genlib/control/gentcb.h"
#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/listlock.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"

namespace {

// Warning bits that tell the program what kind of database the connection has open.
struct WarnBit {
    int16_t connp::*flag;
    int32_t bit;
};
constexpr WarnBit kWarnBits[] = {
    {&connp::db_logged, 0x01},   {&connp::db_ansi, 0x02},  {&connp::db_warn3, 0x04},
    {&connp::db_float_as_decimal, 0x08}, {&connp::db_warn6, 0x20}, {&connp::db_warn7, 0x40},
};
constexpr int32_t kSwitchWarning = 0x10;

int32_t warning_bits(const connp *conn)
{
    int32_t bits = kSwitchWarning;
    for (const WarnBit &entry : kWarnBits) {
        if (conn->*entry.flag != 0)
            bits |= entry.bit;
    }
    return bits;
}

// The connection that SET CONNECTION names, or NULL with the error recorded.
connp *target_of(int32_t kind, const char *name, sqlitcb *block)
{
    switch (kind) {
    case SQL_SETCONN_NAMED: {
        if (name == nullptr || name[0] == '\0') {
            _iqseterr(errnum::kEmptyName);
            return nullptr;
        }
        connp *conn = nullptr;
        if (!underListLock([&] { conn = srch_connection(name); }))
            return nullptr;
        if (conn == nullptr)
            _iqseterr(errnum::kNoConnection);
        return conn;
    }
    case SQL_SETCONN_DEFAULT: {
        connp *conn = nullptr;
        if (!underListLock([&] { conn = _sqconlist()->def; }))
            return nullptr;
        if (conn == nullptr)
            _iqseterr(errnum::kNoConnection);
        return conn;
    }
    case SQL_SETCONN_CURRENT:
        if (block->current_conn == nullptr)
            _iqseterr(errnum::kNoConnection);
        return block->current_conn;
    default:
        _iqseterr(errnum::kBadRecordKind);
        return nullptr;
    }
}

// The locale environment of a connection becomes the current one.
void use_locale(const connp *conn)
{
    if (conn->locale_env != nullptr)
        SetRirEnv(static_cast<RirEnv *>(conn->locale_env));
}

int32_t make_dormant(connp *conn, sqlitcb *block)
{
    if (conn != block->current_conn)
        return _iqseterr(errnum::kNotCurrentConnection);
    if (conn->concurrent_tx == 0 && tx_active(conn, errnum::kTxOpen, block) != 0)
        return *block->sqlcode_ptr;
    // Left before it is given back: another thread may take it at once, and finds its words settled.
    set_cur_conn(nullptr, block);
    if (!underListLock([&] { _sqUnmarkConnection(conn); })) {
        set_cur_conn(conn, block);
        return *block->sqlcode_ptr;
    }
    _sqsetCODE(block);
    return 0;
}

// Marks conn as in use under the list lock: 0, or SQLCODE (-1812 when the lock failed).
int32_t mark(connp *conn)
{
    int32_t code = errnum::kBadRecordKind;
    if (underListLock([&] { code = _sqMarkConnection(conn); }))
        return code;
    // A mark made before an unlock that failed is given back: the connection is not made current.
    if (code == 0)
        underListLock([&] { _sqUnmarkConnection(conn); });
    return errnum::kBadRecordKind;
}

// Takes conn for this thread: marked, and held against another thread's call in the middle of an exchange
// on it (-1802), whose stream it would otherwise take over. 0, or SQLCODE.
int32_t take(connp *conn, sqlitcb *block)
{
    if (int32_t code = mark(conn); code != 0)
        return code;
    if (_sqHoldConnection(conn, block) != 0) {
        underListLock([&] { _sqUnmarkConnection(conn); });
        return _iqseterr(errnum::kConnectionNameInUse);
    }
    return 0;
}

// 0, or -1812 when the lock failed.
int32_t unmark(connp *conn)
{
    return underListLock([&] { _sqUnmarkConnection(conn); }) ? 0 : errnum::kBadRecordKind;
}

// Gives back what take took.
void give_back(connp *conn, sqlitcb *block)
{
    _sqLetConnection(conn, block);
    unmark(conn);
}

int32_t make_current(int32_t kind, connp *conn, sqlitcb *block)
{
    connp *current = block->current_conn;
    bool already = conn == current;
    if (current != nullptr && current->concurrent_tx == 0) {
        use_locale(conn);
        if (!already && take(conn, block) != 0)
            return *block->sqlcode_ptr;
        const sq_loss_mark loss = _sqloss_mark(block);
        if (tx_active(current, errnum::kCurrentTxOpen, block) != 0) {
            // A current connection whose server was gone is closed now, with no transaction left to
            // keep: another connection becomes current as when none was.
            const bool lost = _sqconn_lost_in_transport(block, loss);
            if (already || !lost || _sqclrca(block) != 0) {
                if (!already)
                    give_back(conn, block);
                return *block->sqlcode_ptr;
            }
            current = nullptr;
        }
    } else {
        if (!already && take(conn, block) != 0)
            return *block->sqlcode_ptr;
        use_locale(conn);
    }
    if (current != nullptr && !already && unmark(current) != 0) {
        give_back(conn, block);
        return *block->sqlcode_ptr;
    }
    set_cur_conn(conn, block);
    if (!already)
        _sqKeepCallHold(conn, block);
    if (kind == SQL_SETCONN_NAMED)
        _sqsetconnsrvrnm(conn->server_name, conn->name, block);
    else
        _sqsetconnsrvrnm(nullptr, nullptr, block);
    _sqsetCODE(block);
    _sqwarnset(warning_bits(conn), block);
    gen_setansidb(conn->db_ansi);
    tsnGEN_setFloatType(conn->pipe->float_format);
    return 0;
}

}  // namespace

extern "C" {

int sqli_connect_set(int32_t kind, const char *name, int32_t dormant)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (_sqclrca(block) != 0)
        return *block->sqlcode_ptr;
    if (block->xa_mode != 0)
        return _iqseterr(errnum::kXaActive);
    setconnstmt(block);
    connp *conn = target_of(kind, name, block);
    if (conn == nullptr)
        return *block->sqlcode_ptr;
    int32_t result = dormant != 0 ? make_dormant(conn, block) : make_current(kind, conn, block);
    if (result != 0)
        return *block->sqlcode_ptr;
    trace_connect(1, conn->target, name, kind);
    return *block->sqlcode_ptr;
}

}  // extern "C"
