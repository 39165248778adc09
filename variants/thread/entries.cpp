// The runtime's public entry points in the thread-safe library. Each finds the calling thread's record
// (made on its first call) and runs the entry's body, X_tcb, with it; a thread for which no record can be
// had gets the entry's fixed answer at once, and nothing is recorded, since it has no sqlca to record in.
// The bodies are the ordinary build's code, compiled under the names X_body (entry_bodies.h); they reach
// the record's blocks through the block accessors, which give the record's blocks while X_tcb runs.
#include <type_traits>

#include "errnums.h"
#include "genlib/thread/alltcb.h"
#include "sqlconnect.h"
#include "sqlhdr.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/rows/fetch.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/statement/stmt.h"

namespace {

// Whether an entry exchanges with the server on the current connection, or changes the connection's
// statement list: such a call holds the connection from its start to its end (connection.h), so that on
// a connection threads share no two calls' requests, replies and list changes interleave. The others
// work on the thread's own blocks or the caller's records only and never wait for or refuse a call.
enum class Exchange { kHolds, kNone };

// The hold of one entry call. A call that finds the connection held by another thread's call is refused
// with -1802 and sends nothing. The hold follows the call when it makes another connection current
// (CONNECT, SET CONNECTION) and goes with a connection the call closes or loses.
class CallHold {
public:
    CallHold(Exchange exchange, Alltcb *record)
        : block_(static_cast<sqlitcb *>(record->slot[ALLTCB_SQLITCB])), counted_(exchange == Exchange::kHolds)
    {
        // A call made from inside another (a callback of the runtime's) is part of that call's hold.
        if (!counted_ || block_->call_depth++ != 0)
            return;
        outermost_ = true;
        connp *conn = block_->current_conn;
        if (conn == nullptr)
            return;
        if (_sqHoldConnection(conn, block_) == 0) {
            block_->held_conn = conn;
            return;
        }
        refused_ = true;
        _sqclrca(block_);
        _iqseterr(errnum::kConnectionNameInUse);
    }
    ~CallHold()
    {
        if (!counted_)
            return;
        --block_->call_depth;
        if (outermost_ && block_->held_conn != nullptr) {
            _sqLetConnection(block_->held_conn, block_);
            block_->held_conn = nullptr;
        }
    }
    CallHold(const CallHold &) = delete;
    CallHold &operator=(const CallHold &) = delete;

    bool refused() const { return refused_; }
    // What a refused entry returns: SQLCODE where its result is a code, else its answer without a record.
    template <typename Result>
    Result answer(Result absent) const
    {
        if constexpr (std::is_integral_v<Result>)
            return static_cast<Result>(*block_->sqlcode_ptr);
        else
            return absent;
    }

private:
    sqlitcb *block_;
    bool counted_;
    bool outermost_ = false;
    bool refused_ = false;
};

}  // namespace

#define TSN_UNPAREN(...) __VA_ARGS__

// One entry: its result type, name, answer without a record, exchange, parameter list and argument list.
// X_tcb runs the body on the blocks of the record it is given, whichever thread's that is.
#define TSN_THREAD_ENTRY(result, name, absent, exchange, params, args)        \
    extern "C" decltype(name) name##_body;                                    \
    extern "C" result name##_tcb(TSN_UNPAREN params, Alltcb *thread_record)   \
    {                                                                         \
        if (thread_record == nullptr)                                         \
            return absent;                                                    \
        const TsnRecordInUse in_use(thread_record);                           \
        const CallHold hold(Exchange::exchange, thread_record);               \
        if (hold.refused())                                                   \
            return hold.answer<result>(absent);                               \
        return name##_body args;                                              \
    }                                                                         \
    extern "C" result name params                                             \
    {                                                                         \
        return name##_tcb(TSN_UNPAREN args, CheckAlltcbInit());               \
    }

// An entry without arguments.
#define TSN_THREAD_ENTRY_NOARGS(result, name, absent, exchange)               \
    extern "C" decltype(name) name##_body;                                    \
    extern "C" result name##_tcb(Alltcb *thread_record)                       \
    {                                                                         \
        if (thread_record == nullptr)                                         \
            return absent;                                                    \
        const TsnRecordInUse in_use(thread_record);                           \
        const CallHold hold(Exchange::exchange, thread_record);               \
        if (hold.refused())                                                   \
            return hold.answer<result>(absent);                               \
        return name##_body();                                                 \
    }                                                                         \
    extern "C" result name(void)                                              \
    {                                                                         \
        return name##_tcb(CheckAlltcbInit());                                 \
    }

// An entry without a result: nothing happens without a record.
#define TSN_THREAD_PROCEDURE(name, params, args)                              \
    extern "C" decltype(name) name##_body;                                    \
    extern "C" void name##_tcb(TSN_UNPAREN params, Alltcb *thread_record)     \
    {                                                                         \
        if (thread_record == nullptr)                                         \
            return;                                                           \
        const TsnRecordInUse in_use(thread_record);                           \
        name##_body args;                                                     \
    }                                                                         \
    extern "C" void name params                                               \
    {                                                                         \
        name##_tcb(TSN_UNPAREN args, CheckAlltcbInit());                      \
    }

// Connections. CONNECT, DISCONNECT and SET CONNECTION answer -1 without a record: their SQLCODE cannot be
// recorded then.
TSN_THREAD_ENTRY(int, sqli_connect_open, -1, kHolds,
                 (int32_t unused, int32_t kind, const char *target, const char *name,
                  const tsn_conn_cred *credentials, int32_t concurrent),
                 (unused, kind, target, name, credentials, concurrent))
TSN_THREAD_ENTRY(int, sqli_connect_close, -1, kHolds, (int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca),
                 (kind, name, mode, keep_sqlca))
TSN_THREAD_ENTRY(int, sqli_connect_set, -1, kHolds, (int32_t kind, const char *name, int32_t dormant), (kind, name, dormant))
TSN_THREAD_ENTRY_NOARGS(void *, tsn_getcur_conn, nullptr, kNone)
TSN_THREAD_ENTRY(tsn_conn_cred *, tsn_alloc_conn_user, nullptr, kNone, (char *user, char *password), (user, password))

// FETCH.
TSN_THREAD_ENTRY(int, sqli_curs_fetch, -1, kHolds,
                 (int version, sqcursor *cursor, struct sqlda *position, struct sqlda *out, const char *outdesc,
                  sqfetchspec *spec),
                 (version, cursor, position, out, outdesc, spec))
TSN_THREAD_ENTRY(int, _iqftch, -1, kHolds,
                 (sqcursor *cursor, struct sqlda *out, int descriptor, int need_indicator, const char *descname),
                 (cursor, out, descriptor, need_indicator, descname))
TSN_THREAD_ENTRY(int, _iqsftch, -1, kHolds,
                 (sqcursor *cursor, struct sqlda *position, struct sqlda *out, int descriptor, sqfetchspec *spec,
                  const char *descname),
                 (cursor, position, out, descriptor, spec, descname))

// Cursors.
TSN_THREAD_ENTRY(int, sqli_curs_decl_stat, -1, kHolds,
                 (int version, sqcursor *record, const char *name, char **texts, struct sqlda *in,
                  struct sqlda *out, int options, void *literals, char *colnames, int stmt_type, int listpos,
                  int collflag),
                 (version, record, name, texts, in, out, options, literals, colnames, stmt_type, listpos, collflag))
TSN_THREAD_PROCEDURE(_sqstealinfo, (sqcursor *to, sqcursor *from), (to, from))
TSN_THREAD_ENTRY(int, sqli_curs_decl_dynm, -1, kHolds,
                 (int version, sqcursor *cursor, const char *name, sqcursor *stmt, int options, int collflag),
                 (version, cursor, name, stmt, options, collflag))
TSN_THREAD_ENTRY(int, sqli_curs_open, -1, kHolds,
                 (int version, sqcursor *cursor, struct sqlda *in, const char *indesc, val_t *values, int kind,
                  int reoptimise),
                 (version, cursor, in, indesc, values, kind, reoptimise))
TSN_THREAD_ENTRY(int, sqli_curs_close, -1, kHolds, (int version, sqcursor *cursor), (version, cursor))
TSN_THREAD_ENTRY(int, sqli_curs_flush, -1, kHolds, (int version, sqcursor *cursor), (version, cursor))
TSN_THREAD_ENTRY(int, sqli_curs_free, -1, kHolds, (int version, sqcursor *record), (version, record))
TSN_THREAD_ENTRY(int, sqli_autofree_set, -406, kNone, (int version, sqcursor *record, int mode), (version, record, mode))
TSN_THREAD_ENTRY(sqcursor *, sqli_curs_locate, nullptr, kHolds, (int version, const char *name, int flags),
                 (version, name, flags))
TSN_THREAD_ENTRY(int, sqli_defprep_set, -406, kNone, (int version, int value), (version, value))
TSN_THREAD_ENTRY(int, mark_xa_re_prep, -1, kHolds, (const char *name), (name))

// Dynamic SQL.
TSN_THREAD_ENTRY(sqcursor *, sqli_prep, nullptr, kHolds,
                 (int version, const char *name, const char *text, void *literals, char *colnames, int stmt_type,
                  int listpos, int collflag),
                 (version, name, text, literals, colnames, stmt_type, listpos, collflag))
TSN_THREAD_ENTRY(int, sqli_exec, -1, kHolds,
                 (int version, sqcursor *record, struct sqlda *in, const char *indesc, val_t *values,
                  struct sqlda *out, const char *outdesc, int singleton),
                 (version, record, in, indesc, values, out, outdesc, singleton))
TSN_THREAD_ENTRY(int, sqli_exec_immed, -1, kHolds, (int version, const char *text), (version, text))
TSN_THREAD_ENTRY(int, sqli_describe_stmt, -1, kHolds,
                 (int version, sqcursor *record, struct sqlda **result, const char *descname),
                 (version, record, result, descname))
TSN_THREAD_ENTRY(int, sqli_describe_input_stmt, -1, kHolds,
                 (int version, sqcursor *record, struct sqlda **result, const char *descname),
                 (version, record, result, descname))
TSN_THREAD_ENTRY(int, sqli_describe_output_stmt, -1, kHolds,
                 (int version, sqcursor *record, struct sqlda **result, const char *descname),
                 (version, record, result, descname))

// Insert cursors.
TSN_THREAD_ENTRY(int, sqli_curs_put, -1, kHolds, (int version, sqcursor *cursor, struct sqlda *in, const char *indesc),
                 (version, cursor, in, indesc))

// Simple statements.
TSN_THREAD_ENTRY(int, sqli_stmt, -1, kHolds,
                 (int version, sqstmt *record, char **texts, int count, struct sqlvar_struct *items, val_t *values,
                  void *literals, char *colnames, sqcursor *cursor, int stmt_type, int listpos, int collflag),
                 (version, record, texts, count, items, values, literals, colnames, cursor, stmt_type, listpos,
                  collflag))
TSN_THREAD_ENTRY(int, sqli_slct, -1, kHolds,
                 (int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items, int outcount,
                  struct sqlvar_struct *outitems, int convert, int unused, char *colnames, int collflag),
                 (version, record, texts, count, items, outcount, outitems, convert, unused, colnames, collflag))
TSN_THREAD_ENTRY_NOARGS(int, sqli_db_close, -1, kHolds)
TSN_THREAD_ENTRY(int, sqli_proc_create, -1, kHolds, (const char *filename), (filename))
TSN_THREAD_ENTRY(int, sqli_proc_exec_2, -1, kHolds,
                 (int version, sqcursor *record, char **texts, int count, struct sqlvar_struct *items,
                  int outcount, struct sqlvar_struct *outitems, int named, int convert, int closeflag),
                 (version, record, texts, count, items, outcount, outitems, named, convert, closeflag))
TSN_THREAD_ENTRY(int, _sqcheck_eos, -1, kNone, (struct sqlvar_struct *items, val_t *values, int count),
                 (items, values, count))
TSN_THREAD_ENTRY(int, str_term, -1, kNone, (const char *text, int length), (text, length))
