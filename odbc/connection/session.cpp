// The session of a connection: the connect sequence over the association layer, the connect reply, the
// server kind, DBPATH, and the end of the session.
#include "odbc/connection/session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asf.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "odbc/connection/info.h"
#include "odbc/connection/sigchld.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"
#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"
#include "sqli/connection/assocreq.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"

namespace odbc {
namespace {

constexpr int32_t kConnectKindDatabase = 2;
constexpr int32_t kConnectKindServer = 6;
constexpr int32_t kOpenExclusive = 7;
constexpr int32_t kOpenShared = 3;
constexpr int32_t kRequestForm = 1;
constexpr int32_t kStatusForm = 2;
constexpr int32_t kSpecServerAndDatabase = 3;
constexpr int32_t kProtocolLevel = 305;
constexpr int32_t kServerEntryAttribute = 7;
// Stands in for a version that can't be read. As 500 it behaves like an old server: owner names
// stay at 8 characters, newer_server stays false, and connectSession skips
// sendSecondaryEnvironment.
constexpr int16_t kNoVersion = 500;
// Both limits count bytes after conversion from wide text, not characters, so a name with
// multibyte characters reaches them sooner.
constexpr size_t kServerNameMax = 131;
constexpr size_t kDatabaseNameMax = 259;
constexpr int32_t kInitFlags = 0x11;

char g_clientVersion[] = "9.22.F    ";
char g_family[] = "sqli";
std::atomic<int32_t> g_connectionCounter{0};
// Atomic because startAssociationLayer reads it once without the lock; it is set only after the
// start has fully succeeded.
std::atomic<bool> g_asfStarted{false};

// A refused password names its user, whether the server refused it or the association layer did before
// any server was asked (a user name without a password).
std::string refusedUser(const DbcBlock *dbc)
{
    return codeset::toUtf8(dbc->info.uid);
}

// Records a failed association-layer call from its status block. The error text is passed on when
// there is one and null otherwise, except that a refused password without text gets the user name
// in its place.
void recordStatus(DbcBlock *dbc, const svcexec &status, int32_t &word)
{
    if (status.asfcode == errnum::kBadPassword && status.errstr[0] == '\0') {
        recordServerError(dbc, status.asfcode, refusedUser(dbc).c_str(), word);
        return;
    }
    recordServerError(dbc, status.asfcode, status.errstr[0] != '\0' ? status.errstr : nullptr, word);
}

// Starts the association layer once per process. The first test keeps later connects off the
// global mutex; the second, under the lock, stops two threads that both saw false from starting it
// twice. A failure leaves the flag false, so the next connect tries again.
int16_t startAssociationLayer(DbcBlock *dbc, int32_t &word)
{
    if (g_asfStarted)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(globalMutex());
    if (g_asfStarted)
        return 0;
    svcexec status = asf_status(nullptr);
    svcreq request = asf_request(ASF_REQ_INIT);
    asfProtoEnt everything{};
    everything.num = -1;
    everything.num2 = -1;
    asfInitReq &init = request.u.init;
    init.initflags = kInitFlags;
    init.limit = 10;
    init.count1 = 0;
    init.count2 = 100;
    init.nproto = 1;
    init.prototab = &everything;
    // The application's SIGCHLD handler has to be saved before the init request runs, while it is
    // still the one installed. Chaining follows only after a successful start, and
    // endAssociationLayer puts the saved handler back.
    saveClientSigchld();
    if (ASF_Call(&status, &request) != 0) {
        recordStatus(dbc, status, word);
        return -1;
    }
    chainSigchld();
    if (_sqdbg == SQDBG_OFF)
        _sqdbgsetup();
    g_asfStarted = true;
    return 0;
}

// Frees and clears in one step, so a second call on the same field is harmless: free accepts null.
void freeOwned(char *&text)
{
    std::free(text);
    text = nullptr;
}

// Resets the existing connp for a new connect rather than creating one. The strings of an earlier
// attempt are freed first, so connecting again on the same handle doesn't leak them. If a strdup
// fails, whichever copy succeeded stays in the record and is freed by the next call or by
// freeConnectionRecord.
int16_t allocConnectionRecord(DbcBlock *dbc, const std::string &target, const std::string &name, int32_t &word)
{
    connp *conn = dbc->conn;
    freeOwned(conn->target);
    freeOwned(conn->name);
    freeOwned(conn->user);
    // The password is overwritten before its memory goes back to the heap, and the null test is
    // needed because strlen can't take a null pointer.
    if (conn->password != nullptr)
        explicit_bzero(conn->password, std::strlen(conn->password));
    freeOwned(conn->password);
    freeOwned(conn->server_name);
    freeOwned(conn->server_host);
    conn->target = strdup(target.c_str());
    conn->name = strdup(name.c_str());
    if (conn->target == nullptr || conn->name == nullptr)
        return recordServerError(dbc, errnum::kNoMemory, nullptr, word);
    conn->cred_kind = CONN_CRED_USER;
    conn->db_logged = conn->db_ansi = conn->db_warn3 = conn->db_float_as_decimal = 0;
    conn->break_timeout = -1;
    conn->break_callback = nullptr;
    conn->callback_arg = nullptr;
    conn->callback_with_arg = 1;
    conn->break_timeouts = nullptr;
    conn->break_timeout_count = 0;
    return 0;
}

// Builds the message buffer for an open association, so it must run after openAssociation has set
// dbc->ascid. Any earlier buffer is dropped first. The new one is published in dbc and conn only
// once initpipevbles succeeds, so neither is left pointing at a half-made buffer.
int16_t allocMessageBuffer(DbcBlock *dbc, int32_t &word)
{
    freeSessionBuffers(dbc);
    auto *pipe = static_cast<currpipe *>(std::calloc(1, sizeof(currpipe)));
    if (pipe == nullptr)
        return recordServerError(dbc, errnum::kNoMemory, nullptr, word);
    pipe->os_block = CheckOsInit();
    pipe->status.ascid = dbc->ascid;
    // The pipe shares the flag that requestSent and requestAnswered set and interruptRequest
    // tests. It points into the DbcBlock, so the block must outlive the pipe.
    pipe->request_under_way = &dbc->request_in_flight;
    pipe->owner = dbc->conn;
    if (initpipevbles(pipe) == -1) {
        // The error is taken from the pipe's own status, so it has to be recorded before the pipe
        // is freed.
        recordStatus(dbc, pipe->status, word);
        std::free(pipe);
        return -1;
    }
    dbc->pipe = pipe;
    dbc->conn->pipe = pipe;
    return 0;
}

// DBPATH for the connection's server: the candidates the name service gives for it.
int16_t resolveDbpath(DbcBlock *dbc, std::string &dbpath, int32_t &word)
{
    std::string server = narrowOf(dbc->info.server);
    // The directory request gets its environment through dir.evl, so the server name must be in
    // that list before the call.
    if (server.size() > kServerNameMax || evlist_putenv("TESSARANSERVER", server.c_str(), &dbc->env) != 0)
        return recordDriverError(dbc, kErrNoMemory, word);
    svcexec status = asf_status(nullptr);
    svcreq request = asf_request(ASF_REQ_DIRECTORY);
    request.u.dir.spec.kind = 0;
    request.u.dir.evl = &dbc->env;
    if (ASF_Call(&status, &request) != 0) {
        recordStatus(dbc, status, word);
        return -1;
    }
    NSReg *candidates = request.u.dir.reg;
    std::vector<DbpathEntry> entries;
    if (candidates != nullptr) {
        // The count is held between 0 and NSREG_MAX, so the loop can't run past the entry array
        // whatever the name service answered.
        int32_t count = std::clamp<int32_t>(candidates->count, 0, NSREG_MAX);
        for (int32_t i = 0; i < count; ++i) {
            const NSEntry &e = candidates->entry[i];
            entries.push_back({e.server != nullptr ? e.server : "", e.database != nullptr ? e.database : ""});
        }
    }
    // The text is built while the candidates are still allocated and is a string of its own, so
    // they can be released right after. With no candidates it is empty.
    dbpath = dbpathOf(entries.data(), entries.size());
    if (candidates != nullptr)
        ASF_FreeNSReg(candidates);
    return 0;
}

// Aborts an association. A refusal is recorded only when word is given: after a failed connect step the
// step's own error is the one to report.
int16_t abortAssociation(DbcBlock *dbc, void *ascid, int32_t *word)
{
    // No association counts as success, so cleanup paths can call this without testing first.
    if (ascid == nullptr)
        return 0;
    svcexec status = asf_status(ascid);
    svcreq request = asf_request(ASF_REQ_ABORT);
    request.u.abortflags = 0x8000;
    if (ASF_Call(&status, &request) == 0)
        return 0;
    if (word != nullptr)
        recordStatus(dbc, status, *word);
    return -1;
}

// Derives the version-dependent settings. It reads full_server and db_ansi, which readConnectReply
// sets, so it must run after the reply has been read.
void takeServerVersion(DbcBlock *dbc, const char *text)
{
    dbc->server_version_text = text != nullptr ? text : "";
    dbc->server_version = serverVersionOf(dbc->server_version_text);
    int major = dbc->server_version / 100;
    int minor = dbc->server_version % 100;
    // The version is major * 100 + minor, so 9.20 is 920: a 9.14 server (914) gets 8 characters
    // for owner names, 9.20 and later get 32.
    dbc->max_owner_len = dbc->server_version < 920 ? 8 : 32;
    // 9.21 counts as newer and 9.20 doesn't; 10.0 does whatever its minor number. 7.31 counts only
    // on a full server.
    dbc->newer_server = (major == 9 && minor >= 21) || major > 9 || (dbc->full_server && major == 7 && minor >= 31);
    if (dbc->db_ansi && dbc->full_server)
        dbc->default_isolation = 4;
}

// Owns the converted strings of a connect request.
struct RequestTexts {
    // The request holds bare pointers into these strings, so they must stay unchanged until
    // ASF_Call returns. The destructor wipes the password on every way out of openAssociation,
    // early error returns included.
    std::string user, password, server, database;
    ~RequestTexts()
    {
        explicit_bzero(password.data(), password.size());
    }
};

// Opens the association: resolve DBPATH, convert the texts, fill the request, call, then read the
// reply. The request points at locals of this function, so they all have to live until the call is
// over. On success dbc->ascid is set; on failure after a reply the association is aborted here, so
// the caller has nothing to release.
int16_t openAssociation(DbcBlock *dbc, int32_t &word)
{
    std::string dbpath;
    if (int16_t rc = resolveDbpath(dbc, dbpath, word); rc != 0)
        return rc;
    if (evlist_putenv("DBPATH", dbpath.c_str(), &dbc->env) != 0)
        return recordDriverError(dbc, kErrNoMemory, word);

    RequestTexts texts;
    const codeset::CodeSets &sets = *dbc->codesets;
    // The conversion answers a negated driver error number, so the sign is turned back before
    // recording.
    if (int32_t rc = codeset::toDatabase(sets, dbc->info.uid, texts.user); rc != 0)
        return recordDriverError(dbc, -rc, word);
    texts.password = narrowOf(dbc->info.pwd);
    if (int32_t rc = codeset::toDatabase(sets, dbc->info.server, texts.server); rc != 0)
        return recordDriverError(dbc, -rc, word);
    if (dbc->info.no_database == 0) {
        if (int32_t rc = codeset::toDatabase(sets, dbc->info.database, texts.database); rc != 0)
            return recordDriverError(dbc, -rc, word);
        if (texts.database.size() > kDatabaseNameMax)
            return recordDriverError(dbc, kErrLength, word);
    }

    asfBParms service{};
    std::strncpy(service.progname, "vadidez", sizeof service.progname - 1);
    service.version = g_clientVersion;
    service.family = g_family;
    service.protolevel = kProtocolLevel;
    service.auth.kind = CONN_CRED_USER;
    // An empty user or password is sent as null, not as an empty string.
    service.auth.user = texts.user.empty() ? nullptr : texts.user.data();
    service.auth.password = texts.password.empty() ? nullptr : texts.password.data();
    service.preslevel = -1;
    service.lastword = -1;

    asfReqRec record{};
    record.kind = dbc->info.no_database == 0 ? kConnectKindDatabase : kConnectKindServer;
    record.flags = dbc->info.exclusive != 0 ? kOpenExclusive : kOpenShared;
    record.server = texts.server.data();
    record.database = dbc->info.no_database == 0 ? texts.database.data() : nullptr;
    asfConKind kind{};
    kind.form = kRequestForm;
    kind.rec = &record;

    // Wait and retry count come from the process environment: TESSARANCONTIME=30 gives a timeout
    // of 30000, TESSARANCONRETRY=3 gives 3, and unset they give -1 and 1.
    svcexec status = asf_status(nullptr);
    status.timeout = connectTimeout(idx_ggetenv("TESSARANCONTIME", TSN_ENV_TESSARANCONTIME));
    svcreq request = asf_request(ASF_REQ_CONNECT);
    asfConParms &parms = request.u.conn;
    parms.spec.kind = kSpecServerAndDatabase;
    parms.spec.text = dbc->conn->target;
    parms.retries = connectRetries(idx_ggetenv("TESSARANCONRETRY", TSN_ENV_TESSARANCONRETRY));
    parms.statusbyte = reinterpret_cast<char *>(&dbc->conn->caller_ctx);
    parms.bparms = &service;
    parms.evl = &dbc->env;
    parms.conkind = &kind;

    if (ASF_Call(&status, &request) != 0) {
        // The association can be named in either the parameters or the status, so the first one
        // that isn't null is taken.
        void *ascid = parms.ascid != nullptr ? parms.ascid : status.ascid;
        if (status.asfcode != ASF_REFUSED) {
            recordStatus(dbc, status, word);
            return -1;
        }
        // A refusal still carries a connect reply, which holds the server's reason, so it is read
        // before the abort. If the reply itself reports no error, the result is still -1, because
        // the connect did fail.
        int16_t rc = readConnectReply(dbc, parms.srvconkind, word);
        abortAssociation(dbc, ascid, nullptr);
        return rc != 0 ? rc : -1;
    }
    dbc->ascid = parms.ascid != nullptr ? parms.ascid : status.ascid;
    // The call can succeed while the reply carries an error. The association is then open and must
    // be aborted, and ascid cleared so that later cleanup doesn't end it a second time.
    if (int16_t rc = readConnectReply(dbc, parms.srvconkind, word); rc != 0) {
        abortAssociation(dbc, dbc->ascid, nullptr);
        dbc->ascid = nullptr;
        return rc;
    }
    takeServerVersion(dbc, parms.srvbparms != nullptr ? parms.srvbparms->version : nullptr);
    dbc->protocol_level = parms.srvbparms != nullptr ? parms.srvbparms->protolevel : 0;
    dbc->conn->protocol_level = dbc->protocol_level;
    return 0;
}

// Asks the association layer for the server's entry and decides from its prefix whether this is a
// full server. This replaces the value readConnectReply took from the warning bits.
int16_t readServerKind(DbcBlock *dbc, int32_t &word)
{
    svcexec status = asf_status(dbc->ascid);
    svcreq request = asf_request(ASF_REQ_ATTRIBUTE);
    request.u.attr.code = kServerEntryAttribute;
    if (ASF_Call(&status, &request) != 0) {
        recordStatus(dbc, status, word);
        return -1;
    }
    auto **slot = static_cast<NSEntry **>(request.u.attr.value);
    const NSEntry *entry = slot != nullptr ? *slot : nullptr;
    // strnlen bounds the read to the array, so a prefix that fills it without a terminating zero
    // is still read correctly. A missing entry compares as an empty prefix.
    std::string_view prefix = entry != nullptr ? std::string_view(entry->prefix, strnlen(entry->prefix, sizeof entry->prefix))
                                               : std::string_view();
    dbc->full_server = prefix == ASF_PREFIX_FILEENGINE ? 0 : 1;
    return 0;
}

// Ends the association in an orderly way and falls back to an abort when the release is refused; a
// successful abort counts as success. Either way ascid is cleared, so a second call does nothing.
int16_t releaseAssociation(DbcBlock *dbc, int32_t &word)
{
    if (dbc->ascid == nullptr)
        return 0;
    svcexec status = asf_status(dbc->ascid);
    svcreq request = asf_request(ASF_REQ_RELEASE);
    int16_t rc = ASF_Call(&status, &request) != 0 ? abortAssociation(dbc, dbc->ascid, &word) : 0;
    dbc->ascid = nullptr;
    return rc;
}

// Ends the session after a failed step of the connect: EXIT, then the release.
void endAfterFailure(DbcBlock *dbc)
{
    // The cleanup reports into a word of its own, so the caller's word keeps the result of the
    // step that failed.
    int32_t ignored = 0;
    // EXIT is sent only over a link still in step; after protocolError has set broken, no sensible
    // answer can be expected. The integer read after the flush is the server's answer, taken
    // before the association is released.
    if (dbc->pipe != nullptr && dbc->broken == 0) {
        _iputint(SQLI_EXIT, dbc->pipe);
        _iputint(SQLI_EOT, dbc->pipe);
        if (_iflushbuff(dbc->pipe) == 0)
            _igetint(dbc->pipe);
    }
    releaseAssociation(dbc, ignored);
    freeSessionBuffers(dbc);
}

void freeEnvironmentList(DbcBlock *dbc)
{
    // env_made says whether the list is owned. Clearing it with the list makes repeated calls
    // harmless, which connectSession and freeConnectionRecord rely on.
    if (dbc->env_made) {
        _osfreevlist(&dbc->env);
        dbc->env = evlist{};
        dbc->env_made = false;
    }
}

}  // namespace

std::recursive_mutex &globalMutex()
{
    // Allocated once and never deleted, so it stays usable while static objects are destroyed at
    // process exit. The static's initialization is thread-safe.
    static std::recursive_mutex *mutex = new std::recursive_mutex;
    return *mutex;
}

// Checks the shape of the connect reply, then takes the database flags from it or records the
// server's error. A missing or differently shaped reply is a protocol error.
int16_t readConnectReply(DbcBlock *dbc, const asfConKind *answer, int32_t &word)
{
    const auto *reply = answer != nullptr ? static_cast<const asfRespRec *>(answer->rec) : nullptr;
    if (answer == nullptr || answer->form != kStatusForm || reply == nullptr || reply->form != kStatusForm)
        return recordDriverErrorEx(dbc, kErrGeneral, kDetailProtocol, word);
    const auto &status = reply->u.status;
    if (status.errcode == 0) {
        // With no warning bits at all the flags keep their earlier values. Otherwise all four are
        // set: a word of 0x5 means logged and full server, but neither ANSI nor float as decimal.
        if (int32_t warnings = status.word3; warnings != 0) {
            dbc->db_logged = (warnings & 0x1) != 0;
            dbc->full_server = (warnings & 0x4) != 0;
            dbc->db_ansi = (warnings & 0x2) != 0;
            dbc->float_as_decimal = (warnings & 0x8) != 0;
        }
        return 0;
    }
    std::string text;
    // Record texts are UTF-8; the server's item is in the database code set.
    if (status.errcode == errnum::kBadPassword) {
        text = refusedUser(dbc);
    } else if (status.nitems > 0 && status.items != nullptr && status.items[0].len > 0 && status.items[0].bytes != nullptr) {
        const asfRespItem &item = status.items[0];
        std::wstring item_text;
        // The text ends at the first zero byte or at len, whichever comes first. If it can't be
        // converted, the raw bytes are recorded rather than losing the message.
        std::string_view bytes(item.bytes, strnlen(item.bytes, static_cast<size_t>(item.len)));
        text = codeset::fromDatabase(*dbc->codesets, bytes, item_text) == 0 ? codeset::toUtf8(item_text) : std::string(bytes);
    }
    return recordServerError(dbc, status.errcode, text.empty() ? nullptr : text.c_str(), word);
}

int16_t serverVersionOf(std::string_view text)
{
    // Digits before the word "Version" are skipped, so a number in a product name isn't mistaken
    // for it. Without that word the first digit anywhere starts the version.
    size_t at = text.find("Version");
    std::string_view rest = at == std::string_view::npos ? text : text.substr(at);
    while (!rest.empty() && !std::isdigit(static_cast<unsigned char>(rest.front())))
        rest.remove_prefix(1);
    if (rest.empty())
        return kNoVersion;
    int major = 0, minor = 0;
    std::string copy(rest);
    if (std::sscanf(copy.c_str(), "%d.%d", &major, &minor) < 1)
        return kNoVersion;
    // "Version 9.30.UC1" gives 930, "9.4" gives 904 and "9" alone gives 900. The clamp keeps an
    // absurd number from wrapping in 16 bits: 400.0 would be 40000 and becomes 32767.
    long version = static_cast<long>(major) * 100 + minor;
    return static_cast<int16_t>(std::clamp<long>(version, 0, INT16_MAX));
}

int32_t connectRetries(const char *text)
{
    if (text == nullptr)
        return 1;
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // strtol answers 0 for text that is no number, so zero counts only when the text is exactly
    // "0". "abc", "00" and "-2" all give 1, the same as an unset variable.
    if (value < 0 || (value == 0 && (std::strcmp(text, "0") != 0 || errno != 0)))
        return 1;
    return static_cast<int32_t>(std::min<long>(value, INT32_MAX));
}

int32_t connectTimeout(const char *text)
{
    if (text == nullptr)
        return -1;
    // Seconds beyond what the millisecond word holds mean the longest wait, checked before multiplying.
    long long seconds = std::strtoll(text, nullptr, 10);
    // INT32_MAX / 1000 is 2147483, so "2147483" still gives 2147483000 while "2147484" gives
    // INT32_MAX.
    if (seconds > INT32_MAX / 1000)
        return INT32_MAX;
    long long millis = seconds * 1000LL;
    // "0", text that is no number and negative values such as "-5" all mean -1, the same as an
    // unset variable.
    if (millis == 0 || millis < -1)
        return -1;
    return static_cast<int32_t>(millis);
}

std::string dbpathOf(const DbpathEntry *entries, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ':';
        text += "//";
        text += entries[i].server;
        if (!entries[i].directory.empty()) {
            if (entries[i].directory.front() != '/')
                text += '/';
            text += entries[i].directory;
        }
    }
    return text;
}

void freeSessionBuffers(DbcBlock *dbc)
{
    // The pipe is known by two pointers, in dbc and in conn, and both are cleared so that neither
    // dangles.
    if (dbc->pipe != nullptr) {
        std::free(dbc->pipe);
        dbc->pipe = nullptr;
    }
    if (dbc->conn != nullptr)
        dbc->conn->pipe = nullptr;
}

// Releases all that the connect steps allocated. The pipe goes first, because freeSessionBuffers
// also clears the pointer held in conn.
void freeConnectionRecord(DbcBlock *dbc)
{
    freeSessionBuffers(dbc);
    freeEnvironmentList(dbc);
    if (connp *conn = dbc->conn; conn != nullptr) {
        freeOwned(conn->target);
        freeOwned(conn->name);
        freeOwned(conn->user);
        freeOwned(conn->password);
        freeOwned(conn->server_name);
        freeOwned(conn->server_host);
        std::free(conn);
        dbc->conn = nullptr;
    }
}

int16_t protocolError(DbcBlock *dbc, int32_t &word)
{
    // Marks the link unusable, so that endAfterFailure and disconnectSession send no EXIT over it.
    dbc->broken = 1;
    dbc->state = 2;
    return recordDriverErrorEx(dbc, kErrLink, kDetailProtocol, word);
}

// Runs the connect steps in order. What a failing step must undo grows along the way: nothing to
// release before the association opens, the association alone until the message buffer exists, and
// after that EXIT, release and buffers through endAfterFailure. The state becomes 4 only when
// every step has passed.
int16_t connectSession(DbcBlock *dbc, int32_t &word)
{
    CheckOsInit();
    CheckGenInit();
    dbc->client_locale = narrowOf(dbc->info.client_locale);
    dbc->db_locale = narrowOf(dbc->info.db_locale);
    // This comes before the first conversion, since the code sets used below belong to the opened
    // locales.
    if (int16_t rc = openLocaleEnvironments(dbc, word); rc != 0)
        return rc;
    const codeset::CodeSets &sets = *dbc->codesets;

    int32_t number = ++g_connectionCounter;
    std::string name = "Conn" + std::to_string(number);
    std::string server, database;
    if (int32_t rc = codeset::toDatabase(sets, dbc->info.server, server); rc != 0)
        return recordDriverError(dbc, -rc, word);
    if (dbc->info.no_database == 0) {
        if (int32_t rc = codeset::toDatabase(sets, dbc->info.database, database); rc != 0)
            return recordDriverError(dbc, -rc, word);
    }
    // Checked before the two are joined into the target: database "stores" on server "srv" gives
    // "stores@srv", and without a database it is "@srv".
    if (server.size() > kServerNameMax || database.size() > kDatabaseNameMax)
        return recordDriverError(dbc, kErrLength, word);
    if (int16_t rc = allocConnectionRecord(dbc, database + "@" + server, name, word); rc != 0)
        return rc;
    dbc->conn->locale_env = dbc->narrow_env;
    if (int16_t rc = startAssociationLayer(dbc, word); rc != 0)
        return rc;
    // Drops a list left by an earlier attempt before a new one is made; otherwise its memory would
    // be lost.
    freeEnvironmentList(dbc);
    if (connectEnvironmentList(dbc) != 0)
        return recordServerError(dbc, errnum::kNoMemory, nullptr, word);
    dbc->env_made = true;
    // It must be in the list before openAssociation, which hands the list to the connect request.
    if (evlist_putenv("CLNT_PAM_CAPABLE", "1", &dbc->env) != 0) {
        freeEnvironmentList(dbc);
        return recordServerError(dbc, errnum::kNoMemory, nullptr, word);
    }
    int16_t rc = openAssociation(dbc, word);
    // The list is needed only for the connect request, so it goes on success and failure alike.
    freeEnvironmentList(dbc);
    if (rc != 0)
        return rc;
    // A flag left from an earlier broken session would keep the later steps' cleanup from sending
    // EXIT.
    dbc->broken = 0;
    const char *delimident = idx_ggetenv("DELIMIDENT", TSN_ENV_DELIMIDENT);
    // Any text that isn't empty switches it on, even "n" or "0".
    dbc->delimident = delimident != nullptr && *delimident != '\0' ? 1 : 0;
    if ((rc = readServerKind(dbc, word)) != 0 || (rc = allocMessageBuffer(dbc, word)) != 0) {
        releaseAssociation(dbc, word);
        return rc;
    }
    if ((rc = negotiateCapabilities(dbc, word)) != 0) {
        endAfterFailure(dbc);
        return rc;
    }
    // The longest identifier the server takes, now that its version and capabilities are known: the
    // limit of the catalog functions' name arguments and the answer of SQL_MAX_IDENTIFIER_LEN.
    constexpr int kCapByteLongIds = 1, kCapLongIds = 0x20;
    dbc->max_ident_len =
        static_cast<int16_t>(identifierLimit(dbc->server_version, CONN_CAP(dbc->conn, kCapByteLongIds, kCapLongIds)));
    // The capability bytes are filled by the negotiation, so this test can't move above it.
    if ((dbc->conn->capabilities[5] & 0x08) != 0 && (rc = pamVerify(dbc, word)) != 0) {
        endAfterFailure(dbc);
        return rc;
    }
    // Every later way out of the session, the failure below and disconnectSession, sets this back
    // to 0.
    set_forkflag(1);
    if (dbc->server_version != kNoVersion && (rc = sendSecondaryEnvironment(dbc, word)) != 0) {
        endAfterFailure(dbc);
        set_forkflag(0);
        return rc;
    }
    dbc->state = 4;
    // Runs after the state is set, and its outcome doesn't undo the connect.
    applyPendingOptions(dbc, word);
    setPalquenOptions(dbc);
    return 0;
}

// Ends the session, with EXIT first unless the link is gone, broken or has no buffer. A failed
// flush leads to an abort, since an orderly release needs a peer that answers. keepStatements
// leaves the state as it is; otherwise it returns to 2.
int16_t disconnectSession(DbcBlock *dbc, bool linkGone, bool keepStatements, int32_t &word)
{
    int16_t rc = 0;
    if (!linkGone && dbc->pipe != nullptr && dbc->broken == 0) {
        _iputint(SQLI_EXIT, dbc->pipe);
        _iputint(SQLI_EOT, dbc->pipe);
        if (_iflushbuff(dbc->pipe) == 0) {
            _igetint(dbc->pipe);
        } else {
            // The server is gone: the failure is reported, and the session ends all the same, so that
            // the connection can be connected again or freed.
            recordStatus(dbc, dbc->pipe->status, word);
            rc = -1;
        }
    }
    // Every path ends the session here, so that a failed disconnect still leaves the connection free to
    // connect again or to be freed; the failure is recorded and answered.
    if (rc != 0) {
        abortAssociation(dbc, dbc->ascid, nullptr);
        dbc->ascid = nullptr;
    } else {
        rc = releaseAssociation(dbc, word);
    }
    freeSessionBuffers(dbc);
    set_forkflag(0);
    if (!keepStatements)
        dbc->state = 2;
    return rc;
}

void endAssociationLayer()
{
    // Shares the lock with startAssociationLayer, so a start and an end can't overlap. The result
    // of the terminate request is ignored, and clearing the flag lets the next connect start the
    // layer again.
    std::lock_guard<std::recursive_mutex> lock(globalMutex());
    svcexec status = asf_status(nullptr);
    svcreq request = asf_request(ASF_REQ_TERMINATE);
    ASF_Call(&status, &request);
    // The application's own SIGCHLD handler comes back, so that a later start chains it again once.
    restoreClientSigchld();
    g_asfStarted = false;
}

void requestSent(DbcBlock *dbc, const StmtBlock *stmt)
{
    std::lock_guard<std::mutex> lock(dbc->cancel_mutex);
    dbc->request_in_flight = 1;
    // A statement working for another one is recorded under its caller, because interruptRequest
    // compares against the statement it is given. Resetting request_interrupted lets the new
    // request be interrupted in its turn.
    dbc->request_for = stmt != nullptr && stmt->caller != nullptr ? stmt->caller : stmt;
    dbc->request_interrupted = false;
}

void requestAnswered(DbcBlock *dbc)
{
    // Takes the same mutex interruptRequest holds while sending, so a request can't be marked
    // answered halfway through an interrupt.
    std::lock_guard<std::mutex> lock(dbc->cancel_mutex);
    dbc->request_in_flight = 0;
    dbc->request_for = nullptr;
}

// Interrupts the request in flight. A null stmt matches any request on the connection; otherwise
// it must be the one recorded by requestSent, so cancelling one statement can't hit another's
// request.
Interrupt interruptRequest(DbcBlock *dbc, const StmtBlock *stmt, StmtBlock *failureOn, int32_t &word)
{
    svcexec status = asf_status(dbc->ascid);
    {
        std::lock_guard<std::mutex> lock(dbc->cancel_mutex);
        if (dbc->request_in_flight == 0 || (stmt != nullptr && dbc->request_for != stmt))
            return Interrupt::NotInFlight;
        // A request is interrupted once: a second cancel before the next requestSent reports Sent
        // without sending again. After a failed attempt the flag stays false, so a retry is
        // possible.
        if (dbc->request_interrupted)
            return Interrupt::Sent;
        svcreq request = asf_request(ASF_REQ_RESYNC);
        if (ASF_Call(&status, &request) != -1) {
            dbc->request_interrupted = true;
            return Interrupt::Sent;
        }
    }
    // cancel_mutex has been released by the end of the block above. Waiting for dbc->mutex while
    // holding it could deadlock with a thread that holds dbc->mutex and calls requestSent or
    // requestAnswered.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    recordServerError(failureOn, status.asfcode, status.errstr[0] != '\0' ? status.errstr : nullptr, word);
    return Interrupt::Failed;
}

}  // namespace odbc
