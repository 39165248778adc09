/*
 * The driver's handle blocks (environment, connection, statement), their life cycle and the registry of
 * live handles.
 *
 * Every handle an application gets is a pointer to a block that begins with HandleHeader. A handle is
 * valid while it is in the registry with its type and signature: the registry is asked before a block is
 * read, so a stale or foreign pointer answers SQL_INVALID_HANDLE without being touched. Connection and
 * statement blocks go back to their environment's pool when freed (signature cleared, flag 0x1 toggled)
 * and are handed out again; a reused connection block keeps its connection record.
 */
#ifndef TSN_ODBC_HANDLES_H
#define TSN_ODBC_HANDLES_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "envtable.h"
#include "odbc/handles/codeset.h"
#include "odbc/connection/connstr.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/statement/statement.h"
#include "odbc/results/results.h"
#include "sqli/connection/connrec.h"

struct connp;
struct currpipe;
struct RirEnv;

namespace odbc {

enum HandleType : int32_t { kEnvHandle = 1, kDbcHandle = 2, kStmtHandle = 3, kDescHandle = 4 };
constexpr int32_t kSignature = 12345678;
constexpr uint32_t kFlagInUse = 0x1, kFlagInitialised = 0x4;

// Results of the driver's internal functions (the ODBC return codes).
enum Result : int16_t { kSuccess = 0, kSuccessInfo = 1, kNeedData = 99, kNoData = 100, kError = -1, kInvalidHandle = -2 };

// Forms of an application's wide strings.
enum WideForm : int32_t { kFormUtf8 = 1, kFormUcs2 = 2, kFormUcs4 = 3 };

struct HandleHeader {
    int32_t type = 0;
    int32_t signature = 0;
    std::recursive_mutex mutex;
    uint32_t flags = 0;
    HandleHeader *owner = nullptr;
    DiagHeader diag;
};

struct EnvBlock;
struct DbcBlock;
struct StmtBlock;

}  // namespace odbc

#include "odbc/descriptors/descriptor.h"

namespace odbc {

struct EnvBlock : HandleHeader {
    int32_t state = 0;          // 1 allocated, 2 with connections
    int32_t word1 = 1;
    int32_t odbc_version = 0;   // SQL_OV_ODBC2 or SQL_OV_ODBC3; 0 until the application sets it
    int32_t wide_form = kFormUcs2;
    std::vector<DbcBlock *> connections;
    std::vector<DbcBlock *> dbc_pool;
    std::vector<StmtBlock *> stmt_pool;
    std::vector<DescBlock *> desc_pool;
};

// A connection attribute set before connecting, applied once connected.
struct PendingOption {
    int32_t attribute;
    intptr_t value;
};

// The application's PAM settings (connection attributes 2266 to 2272).
typedef int (*PamCallback)(int type, void *response, int response_size, int *response_length,
                           void *challenge, int challenge_size, int *challenge_length);
struct PamSettings {
    PamCallback callback = nullptr;
    void *response = nullptr;
    int32_t response_size = 0;
    int32_t *response_length = nullptr;
    void *challenge = nullptr;
    int32_t challenge_size = 0;
    int32_t *challenge_length = nullptr;
};

struct DbcBlock : HandleHeader {
    int32_t state = 0;  // 2 allocated, 3 browse under way, 4 connected
    ConnInfo info;
    // Attributes.
    intptr_t quiet_window = 0;
    int32_t access_mode = 0;
    int32_t autocommit = 1;
    int32_t login_timeout = 15;
    int32_t trace = 0;
    int32_t wide_form = kFormUcs2;
    int32_t translate_option = 0;
    int32_t word2 = 2;
    int32_t odbc_cursors = 2;
    int32_t catalog_set = 0;
    std::wstring current_catalog;
    int16_t long_id = -1;          // attribute 2251
    int16_t odbc_types_only_mode = 0;
    int16_t default_udt_fetch_type = 0;
    int32_t isolation = 0;         // SQL_ATTR_TXN_ISOLATION once set (0: the default isolation)
    int32_t cursor_stability = 0;  // attribute 1040
    int32_t metadata_id = 0;
    int16_t flag2252 = 0, flag2263 = 0, flag2265 = 0;
    std::wstring translate_lib;
    std::vector<PendingOption> pending;
    PamSettings pam;
    std::string connect_string;    // narrow copy of the completed connection string
    // XA state.
    int16_t xa_open = 0;
    int16_t xa_associated = 0;
    int32_t xa_error = 0;
    int16_t xa_call = 0;
    // Session.
    connp *conn = nullptr;
    currpipe *pipe = nullptr;
    void *ascid = nullptr;
    evlist env{};
    bool env_made = false;
    int16_t server_version = 0;
    std::string server_version_text;
    int32_t protocol_level = 0;
    int16_t max_owner_len = 0;
    int16_t max_ident_len = 0;
    int16_t db_logged = 0;
    int16_t db_ansi = 0;
    int16_t full_server = 0;
    int16_t float_as_decimal = 0;
    int16_t delimident = 0;
    int16_t newer_server = 0;
    int16_t request_in_flight = 0;  // read by the message stream around its waits
    // The request in flight, for SQLCancel from another thread: the application statement whose call
    // sent it (null for the connection's own) and whether it was interrupted. Guarded, with
    // request_in_flight's changes, by cancel_mutex, never by the connection lock the running call holds.
    std::mutex cancel_mutex;
    const StmtBlock *request_for = nullptr;
    bool request_interrupted = false;
    std::vector<conn_break_timeout> query_timeouts;  // by statement; the connection record points here
    int16_t broken = 0;
    int16_t tx_open = 0;
    int16_t no_commit_at_disconnect = 0;
    int32_t default_isolation = SQL_TXN_READ_COMMITTED;  // read while no level is set
    int32_t describe_input = 0;
    std::string client_locale;     // the locale names the connection's session uses
    std::string db_locale;
    RirEnv *narrow_env = nullptr;  // locale environments of the narrow and the wide interface
    RirEnv *wide_env = nullptr;
    const codeset::CodeSets *codesets = nullptr;  // from the connect on; before it, the default locales'
    std::vector<StmtBlock *> statements;
    std::vector<DescBlock *> descriptors;  // allocated by the application
};

struct StmtBlock : HandleHeader {
    int32_t state = 0;  // 1 to 10: S1 to S10
    int16_t used = 0;
    int16_t keep_diag = 0;
    int16_t kind = -1;
    int16_t kind2 = -1;
    std::wstring cursor_name;
    StmtBlock *helper = nullptr;
    StmtBlock *parent = nullptr;
    StmtBlock *caller = nullptr;  // of a helper statement: the application's statement whose call runs it
    DescLinks desc;
    ExecState exec;
    ResultState result;
};

// The registry: whether h is a live block of the type (0 any type). Never reads a block it does not know.
bool isLiveHandle(const void *h, int32_t type);
// Enters a block in the registry as a live handle of the type, and takes it out.
void registerHandleAs(HandleHeader *h, int32_t type);
void unregisterHandleOf(HandleHeader *h);
// 0, or kInvalidHandle.
int16_t validateHandle(const void *h, int32_t type);

// The connection a handle belongs to (itself, a statement's), or null.
DbcBlock *connectionOf(HandleHeader *h);
// The code sets of a handle's narrow text: its connection's once connected, else the default locales'.
const codeset::CodeSets &codeSetsOf(const HandleHeader *h);
// Whether the handle's application declared ODBC 3 behaviour.
bool isOdbc3Application(const HandleHeader *h);

// Inner operations: 0, or the recorder's result.
int16_t allocEnv(EnvBlock **out);
int16_t allocConnect(EnvBlock *env, DbcBlock **out, int32_t &word);
int16_t allocStmt(DbcBlock *dbc, StmtBlock **out, int32_t &word);
int16_t freeEnv(EnvBlock *env, int32_t &word);
int16_t freeConnect(DbcBlock *dbc, int32_t &word);
int16_t freeStmt(StmtBlock *stmt, int option, int32_t &word);

// The value every entry point returns: success turns into success with information when word is set.
int16_t setInfoReturn(HandleHeader *h, int16_t result, int32_t word);

}  // namespace odbc

#endif
