// Opening the association of a connection: the connect request with everything the runtime puts into
// it (target, retries, time budget, service block, credentials, environment list with DBPATH, the
// request record), the server's verdict, and the DBPATH text built from the candidate-server list.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "genlib/sqltext/sqltext.h"
#include "genlib/values/valinternal.h"
#include "sqli/connection/assocreq.h"
#include "sqli/connection/connection.h"
#include "sqli/hostvars/dbapicode.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace {

constexpr int32_t kSpecTarget = 3;
constexpr int32_t kSpecNone = 7;
constexpr int32_t kDirectorySpecNone = 0;
constexpr int32_t kStatusForm = 2;
constexpr int32_t kRequestForm = 1;
constexpr int32_t kProtocolLevel = 316;
constexpr size_t kServerMax = 128;
constexpr size_t kDatabaseMax = 260;
constexpr size_t kSqlerrmText = sizeof(sqlca_s::sqlerrm) - 1;

// Request kinds of the request record and its flags.
constexpr uint32_t kKindImplicitDatabase = 2;
constexpr uint32_t kKindImplicitServer = 6;
constexpr uint32_t kKindConnection = 11;
constexpr int32_t kFlagsPlainName = 3;
constexpr int32_t kFlagsPath = 2;

// Name-service outcomes that say only that the default server (TESSARANSERVER) is missing, too long or
// not in zavevozu.
constexpr int32_t kDefaultServerCodes[] = {ASF_E_NOSERVERNAME, ASF_E_ENVSERVER, ASF_E_SERVERLEN};

char g_version[] = "9.280";
char g_family[] = "sqli";

struct Program {
    const char *name;
};
constexpr Program kServerProgram{"vadidez"};
constexpr Program kArchiveProgram{"korvale"};

// A target split into server and database names.
struct SplitTarget {
    char server[kServerMax + 1] = {};
    char database[kDatabaseMax + 1] = {};
    int database_is_path = 0;
};

// Splits a connection target: "database@server", "//server/path", or a database name alone. False for
// an empty target, an empty server after '@', or a part too long.
bool split_target(const char *target, SplitTarget &out)
{
    int slashes = 0;
    return _gpdbenv(target, out.server, sizeof out.server, out.database, sizeof out.database,
                    &out.database_is_path, &slashes)
           == 0;
}

// A leading decimal number as atoi reads it, held within 32 bits.
long leading_number(const char *text)
{
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}

bool is_default_server_code(int32_t code)
{
    for (int32_t known : kDefaultServerCodes)
        if (code == known)
            return true;
    return false;
}

// The DBPATH text of the candidate-server list (see asf_dbpath), or none with the status block of the
// failed directory request in `status` (-406 in it when memory ran out).
std::unique_ptr<char, decltype(&std::free)> dbpath_text(svcexec &status)
{
    std::unique_ptr<char, decltype(&std::free)> none(nullptr, &std::free);
    status = asf_status(nullptr);
    svcreq request = asf_request(ASF_REQ_DIRECTORY);
    request.u.dir.spec.kind = kDirectorySpecNone;
    if (ASF_Call(&status, &request) != 0)
        return none;
    NSReg *candidates = request.u.dir.reg;
    std::string text;
    if (candidates != nullptr) {
        int32_t count = candidates->count < 0 ? 0 : candidates->count;
        count = count > NSREG_MAX ? NSREG_MAX : count;
        for (int32_t i = 0; i < count; ++i) {
            const NSEntry &entry = candidates->entry[i];
            if (i > 0)
                text += ':';
            text += "//";
            text += entry.server != nullptr ? entry.server : "";
            if (entry.database != nullptr && entry.database[0] != '\0') {
                if (entry.database[0] != '/')
                    text += '/';
                text += entry.database;
            }
        }
        ASF_FreeNSReg(candidates);
    }
    std::unique_ptr<char, decltype(&std::free)> copy(strdup(text.c_str()), &std::free);
    if (copy == nullptr) {
        status = asf_status(nullptr);
        status.asfcode = errnum::kNoMemory;
    }
    return copy;
}

// The DBPATH text that a connect sends. The candidate list begins with the default server, which a
// target naming its own server does not need: when only the default server is wanting, the text is
// empty and the connect goes on, leaving a target that needs the default server to fail on it in the
// connect's own look-up. Other failures are set as the error and give none.
std::unique_ptr<char, decltype(&std::free)> connect_dbpath_text()
{
    svcexec status{};
    auto text = dbpath_text(status);
    if (text != nullptr)
        return text;
    if (is_default_server_code(status.asfcode)) {
        text.reset(strdup(""));
        if (text == nullptr)
            _iqseterr(errnum::kNoMemory);
        return text;
    }
    asf_failed(status);
    return text;
}

int32_t connect_retries()
{
    const char *text = ggetenv("TESSARANCONRETRY");
    if (text == nullptr)
        return 1;
    long value = leading_number(text);
    if (value < 0 || (value == 0 && std::strcmp(text, "0") != 0))
        return 1;
    return static_cast<int32_t>(value);
}

int32_t connect_timeout()
{
    const char *text = ggetenv("TESSARANCONTIME");
    if (text == nullptr)
        return -1;
    long long millis = static_cast<long long>(leading_number(text)) * 1000;
    if (millis <= 0)
        return -1;
    return millis > INT_MAX ? INT_MAX : static_cast<int32_t>(millis);
}

// Owns texts converted for the server.
struct Converted {
    char *text = nullptr;
    ~Converted() { std::free(text); }
};

// Converts text to the database code set when the locale environment asks for it; false on failure.
bool to_database(const char *text, Converted &out)
{
    gl_cv_desc *cv = CheckRirEnv()->settings != nullptr ? CheckRirEnv()->settings->cv_client_to_db : nullptr;
    if (cv == nullptr || _sqdbapi != 0 || text == nullptr || *text == '\0')
        return true;
    return gcv_malloc(cv, text, nullptr, &out.text) >= 0;
}

const char *converted_or(const Converted &converted, const char *text)
{
    return converted.text != nullptr ? converted.text : text;
}

struct EnvList {
    evlist list{};
    bool made = false;
    ~EnvList()
    {
        if (made)
            _osfreevlist(&list);
    }
};

void *association_of(const svcreq &request, const svcexec &status)
{
    return request.u.conn.ascid != nullptr ? request.u.conn.ascid : status.ascid;
}

}  // namespace

extern "C" {

int32_t asf_connect(connp *conn, struct sq_reassoc *reassoc, int32_t implicit, sqlitcb *block, int32_t archive)
{
    rmoninit();
    if (int code = chkglsinit(); code != 0) {
        _iqseterr(code);
        return -1;
    }
    std::unique_ptr<char, decltype(&std::free)> dbpath = connect_dbpath_text();
    if (dbpath == nullptr)
        return -1;
    _sqsetdbapi(ggetenv("DBAPICODE") != nullptr ? 1 : 0);

    SplitTarget names;
    if (conn->target != nullptr
        && (std::string_view(conn->target).starts_with("//") || !split_target(conn->target, names))) {
        _iqseterr(errnum::kNoTarget);
        return -1;
    }
    Converted target;
    if (!to_database(conn->target, target)) {
        _iqseterr(errnum::kNoTarget);
        return -1;
    }

    asfBParms service{};
    std::strncpy(service.progname, (archive != 0 ? kArchiveProgram : kServerProgram).name,
                 sizeof service.progname - 1);
    service.version = g_version;
    service.family = g_family;
    service.protolevel = kProtocolLevel;
    service.auth.kind = conn->cred_kind;
    service.auth.user = conn->user;
    service.auth.password = conn->password;
    service.auth.value = reinterpret_cast<intptr_t>(conn->cred_handle);
    service.preslevel = -1;
    service.lastword = -1;

    EnvList env;
    if (_oscpevlist_all(&env.list) != 0) {
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    env.made = true;
    if (evlist_putenv("CLNT_PAM_CAPABLE", "1", &env.list) != 0
        || evlist_putenv("DBPATH", dbpath.get(), &env.list) != 0) {
        _iqseterr(errnum::kNoMemory);
        return -1;
    }

    asfReqRec record{};
    Converted database;
    if (reassoc != nullptr) {
        record.kind = static_cast<uint32_t>(reassoc->kind);
        record.flags = reassoc->value;
        record.server = reassoc->text[0];
        record.database = reassoc->text[1];
        record.text2 = reassoc->text[2];
        record.logtext = reassoc->text[3];
        if (reassoc->kind != 1)
            _sqclrca(block);
    } else {
        if (!to_database(names.database, database)) {
            _iqseterr(errnum::kNoMemory);
            return -1;
        }
        if (implicit != 0)
            record.kind = names.database[0] == '\0' ? kKindImplicitServer : kKindImplicitDatabase;
        else
            record.kind = kKindConnection;
        record.flags = names.database_is_path != 0 ? kFlagsPath : kFlagsPlainName;
        record.server = names.server;
        record.database = const_cast<char *>(converted_or(database, names.database));
    }
    asfConKind kind{};
    kind.form = kRequestForm;
    kind.rec = &record;

    svcexec status = asf_status(nullptr);
    status.timeout = connect_timeout();
    svcreq request = asf_request(ASF_REQ_CONNECT);
    asfConParms &parms = request.u.conn;
    parms.spec.kind = conn->target != nullptr ? kSpecTarget : kSpecNone;
    parms.spec.text = const_cast<char *>(converted_or(target, conn->target));
    parms.retries = connect_retries();
    parms.statusbyte = reinterpret_cast<char *>(&conn->caller_ctx);
    parms.bparms = &service;
    parms.evl = &env.list;
    parms.conkind = &kind;

    if (ASF_Call(&status, &request) != 0) {
        if (status.asfcode == ASF_REFUSED) {
            proc_srvrresp(parms.srvconkind, block);
            if (void *ascid = association_of(request, status); ascid != nullptr)
                asf_abort(ascid, 1);
        } else {
            asf_failed(status);
        }
        return -1;
    }
    void *ascid = association_of(request, status);
    if (proc_srvrresp(parms.srvconkind, block) != 0) {
        // The server turned the connection down after all: nothing will use the association.
        asf_abort(ascid, 1);
        return -1;
    }
    conn->protocol_level = parms.srvbparms != nullptr ? parms.srvbparms->protolevel : 0;
    conn->pipe->status.ascid = ascid;
    return 0;
}

int32_t proc_srvrresp(const asfConKind *answer, sqlitcb *block)
{
    const auto *response = answer != nullptr ? static_cast<const asfRespRec *>(answer->rec) : nullptr;
    if (answer == nullptr || answer->form != kStatusForm || response == nullptr || response->form != kStatusForm) {
        _sqproterr(block, 0);
        return -1;
    }
    const auto &status = response->u.status;
    if (status.errcode == 0) {
        _sqsetCODE(block);
        _sqwarnset(status.word3, block);
        return 0;
    }
    _iqset2err(status.errcode, status.errcode2, nullptr);
    if (status.nitems > 0 && status.items != nullptr) {
        sqlca_s *ca = block->sqlca_ptr;
        const asfRespItem &item = status.items[0];
        ca->sqlerrd[4] = item.code;
        size_t n = item.bytes != nullptr && item.len > 0 ? static_cast<size_t>(item.len) : 0;
        n = n < kSqlerrmText ? n : kSqlerrmText;
        n = n > 0 ? strnlen(item.bytes, n) : 0;
        std::memcpy(ca->sqlerrm, item.bytes, n);
        ca->sqlerrm[n] = '\0';
    }
    return -1;
}

char *asf_dbpath(void)
{
    svcexec status{};
    auto text = dbpath_text(status);
    if (text == nullptr)
        asf_failed(status);
    return text.release();
}

int32_t make_dbenv(const char *server, const char *database, char **out)
{
    std::string text = database != nullptr ? database : "";
    if (server != nullptr) {
        text += '@';
        text += server;
    }
    *out = strdup(text.c_str());
    return *out != nullptr ? 0 : errnum::kNoMemory;
}

}  // extern "C"
