/*
 * Sessions of the SQL core (sqlcore.h): the data folder with one SQLite file per database, the current
 * database of a session, its transactions and its prepared statements.
 */
#include "engine/session/sqlsession.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/catalog/catalog.h"
#include "engine/session/dblocale.h"
#include "engine/session/errors.h"
#include "engine/routines/routines.h"
#include "engine/session/sqlitehelpers.h"
#include "envtable.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr size_t kMaxDatabaseName = 128;
// How long a connection keeps trying for a lock that another one holds before SQLite reports it as
// busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kFileSuffix = ".db";

// The account name of the effective user id; without one, the USER variable, and last a fixed
// name.
std::string processUser()
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    const char *user = std::getenv("USER");
    return user != nullptr && *user != '\0' ? user : "tessaran";
}

// Lower case only: databaseFileName folds the letters before it tests them.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || c == '_';
}

// Neither '/' nor '.' is allowed, so a name that passes cannot lead out of the data folder when
// pathOf builds a path from it.
bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Bit 0x1 tells of a log and 0x2 of an ANSI database. Since createDatabase makes each ANSI
// database a logged one, such a database gives 0x3.
uint16_t warningsOf(const DatabaseInfo &info)
{
    return static_cast<uint16_t>((info.logged ? 0x1 : 0) | (info.ansi ? 0x2 : 0));
}

// Removes a database file with the journal files SQLite may have left beside it.
int removeDatabaseFiles(const std::string &path)
{
    // errno is taken at once, before the next unlink calls can overwrite it. The journal files are
    // often absent, so their results are ignored and only the main file decides.
    int rc = unlink(path.c_str()) == 0 ? 0 : errno;
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    return rc;
}

// Makes the data folder, and any folder above it that is missing, readable by the engine's user only:
// its file names are the names of the databases. A folder that exists is left as it is. 0 or errno.
int makeDataFolder(const std::string &dir)
{
    // The search starts at 1 to step over a leading '/'. For "/a/b" the first round makes "/a";
    // the second finds no further '/', takes the whole path and ends the loop.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string part = dir.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (end == std::string::npos)
            break;
    }
    // mkdir also gives EEXIST when a plain file has the name, so the full path must still prove to
    // be a folder. An empty dir fails here too.
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The name without the blanks around it (and a terminator at its end).
std::string_view trimmedName(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Turns a name as the client wrote it into the stem of its file: blanks trimmed, the part from '@'
// on cut off, ASCII letters folded to lower case. " Stores@east " gives "stores". An empty name,
// one longer than 128 bytes or one that starts with a digit is refused.
Status databaseFileName(std::string_view raw, std::string &name)
{
    std::string_view text = trimmedName(raw);
    if (size_t at = text.find('@'); at != std::string_view::npos)
        text = text.substr(0, at);
    name.assign(text);
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    bool valid = !name.empty() && name.size() <= kMaxDatabaseName && isNameStart(name[0])
                 && std::all_of(name.begin(), name.end(), isNameChar);
    // The error carries the name as written, not the folded one, and at most 200 bytes of it.
    if (!valid)
        return Status::error(errnum::kBadDatabaseName, std::string(raw.substr(0, 200)));
    return Status::success();
}

// Opens an existing file and sets the connection up. db stays null unless every step succeeds;
// then the caller owns the handle. There is no create flag, so a missing file is an error and
// createDatabase has to make the file first.
Status openConnection(const std::string &path, ConnectionContext *context, sqlite3 *&db)
{
    db = nullptr;
    sqlite3 *handle = nullptr;
    // A Session, and so its connection, is used by one thread at a time: SQLite's own locking of the
    // connection, taken on every column read, would guard nothing.
    int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when the open fails, and it must be closed like any
        // other; closing null does nothing.
        sqlite3_close(handle);
        return Status::error(errnum::kNoSuchDatabase, {}, errnum::kIsamNoRecord);
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // Double-quoted text is never an identifier fallback: the dialect layer turns it into literals.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Pages are read through a mapping of the file (up to 256 MiB of it) rather than copied by a system
    // call each: a cursor's fetch reads page after page.
    if (installFunctions(handle, context) != SQLITE_OK
        || !runSql(handle,
                   "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; PRAGMA journal_mode = WAL; "
                   "PRAGMA synchronous = NORMAL",
                   Activity::Schema)
                .ok()) {
        sqlite3_close(handle);
        return Status::error(errnum::kNoSuchDatabase, {}, errnum::kIsamNoRecord);
    }
    // Reached only by a connection that is fully set up; the failures above close the handle
    // before it is watched.
    watchInterrupts(handle, context);
    db = handle;
    return Status::success();
}

// A transaction still open when the session ends is rolled back, not committed.
Session::Impl::~Impl()
{
    releaseCurrent();
}

std::string Session::Impl::pathOf(const std::string &name) const
{
    return dataDir + "/" + name + std::string(kFileSuffix);
}

// The guard of the operations that change the current database or begin and end transactions:
// while branch is set, they are refused.
Status Session::Impl::refuseInBranch() const
{
    return branch != nullptr ? Status::error(errnum::kInBranch) : Status::success();
}

Status Session::Impl::requireDatabase() const
{
    return db != nullptr ? Status::success() : Status::error(errnum::kNoCurrentDatabase);
}

// In an ANSI database work runs inside a transaction without a BEGIN WORK from the client.
// Elsewhere, or when a transaction is already open, this does nothing and succeeds.
Status Session::Impl::beginImplicitTransaction()
{
    if (db == nullptr || !info.ansi || inTransaction)
        return Status::success();
    if (Status s = runSql(db, "BEGIN", Activity::Schema); !s.ok())
        return s;
    inTransaction = true;
    return Status::success();
}

// The database is checked before the branch, so without a current database that is the error
// reported. Success may leave a new transaction open, which the client has to commit.
Status Session::Impl::beginSchemaChange()
{
    if (Status s = requireDatabase(); !s.ok())
        return s;
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    return beginImplicitTransaction();
}

// SQLite can end a transaction by itself, for instance after a full disk or an I/O error.
// Autocommit being on again shows this, and the session's flag is brought into line with it.
void Session::Impl::syncTransaction()
{
    if (db != nullptr && inTransaction && sqlite3_get_autocommit(db) != 0) {
        inTransaction = false;
        if (branch != nullptr)
            restoreBranch();
    }
}

// Leaves the current database, if there is one. The order matters: statements and large objects
// let go of the connection first, then an open transaction is rolled back, and only then is the
// handle closed.
void Session::Impl::releaseCurrent()
{
    // The statements are detached but stay in the map, so their ids can still be looked up and
    // released.
    for (auto &[id, statement] : statements)
        statement->detach();
    largeObjects.clear();
    if (db == nullptr)
        return;
    if (inTransaction)
        runSql(db, "ROLLBACK", Activity::Schema);
    inTransaction = false;
    // Unlike sqlite3_close, this form does not refuse when a statement is still unfinalized;
    // SQLite then puts off the real close until the last one is gone.
    sqlite3_close_v2(db);
    db = nullptr;
    info = DatabaseInfo{};
    context.textRules.reset();
}

// Takes ownership of handle. newInfo must not refer to info itself, which releaseCurrent clears
// before the copy. The text rules are set last because releaseCurrent resets them.
void Session::Impl::switchTo(sqlite3 *handle, const DatabaseInfo &newInfo)
{
    releaseCurrent();
    db = handle;
    info = newInfo;
    context.textRules.use(info.locale, info.ansi);
}

// On a server named west, "stores@east" gives true with "stores" and "east". "stores", "stores@"
// and "stores@west" give false and are handled here. The server name is compared exactly, without
// folding case.
bool Session::Impl::onOtherServer(const std::string &rawName, std::string &database, std::string &server) const
{
    const std::string_view text = trimmedName(rawName);
    const size_t at = text.find('@');
    if (at == std::string_view::npos)
        return false;
    server.assign(trimmedName(text.substr(at + 1)));
    if (server.empty() || server == serverName)
        return false;
    database.assign(trimmedName(text.substr(0, at)));
    return true;
}

bool Session::Impl::otherDbpathServer(std::string &server) const
{
    std::string_view rest = dbPath;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view element = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (element.substr(0, 2) != "//")
            continue;
        // The name runs from after "//" to the next '/' or the end: "//west/db" has that '/' at 6,
        // so 4 characters are taken. With no further '/', the count is huge and substr stops at
        // the end.
        const std::string_view name = element.substr(2, element.find('/', 2) - 2);
        if (!name.empty() && name != serverName) {
            server.assign(name);
            return true;
        }
    }
    return false;
}

// Makes the file, fills its catalog and makes it the current database. The previous database stays
// current until the very end, so a failed create leaves the session where it was.
Status Session::Impl::createDatabase(const std::string &rawName, const Session::CreateOptions &options,
                                     ExecResult &result)
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    // A name on another server creates nothing here: the result tells the client where to connect,
    // and the options travel along as flags.
    if (Reassociation other; onOtherServer(rawName, other.database, other.server)) {
        other.kind = kConnectCreateDatabase;
        // The plain log flag is sent only when neither ANSI nor buffered is asked for.
        other.flags = kConnectFlagPlainName | (options.ansi ? kConnectFlagAnsi : 0)
                      | (options.buffered ? kConnectFlagBuffered : 0)
                      | (options.withLog && !options.ansi && !options.buffered ? kConnectFlagLog : 0);
        other.second = options.dbspace;
        other.log = options.logPath;
        result.elsewhere = std::move(other);
        return Status::success();
    }
    std::string name;
    if (Status s = databaseFileName(rawName, name); !s.ok())
        return s;
    if (int rc = makeDataFolder(dataDir); rc != 0)
        return Status::error(errnum::kCannotCreateDatabase, name, -rc);
    std::string path = pathOf(name);
    // O_EXCL makes the create fail on an existing file, so a database is never overwritten and
    // removeDatabaseFiles below removes only a file made here. SQLite accepts the empty file as an
    // empty database.
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Status::error(errnum::kCannotCreateDatabase, name, errno == EEXIST ? errnum::kIsamExists : -errno);
    ::close(fd);
    sqlite3 *handle = nullptr;
    DatabaseInfo newInfo;
    newInfo.name = name;
    // An ANSI database is logged even when no log was asked for.
    newInfo.logged = options.withLog || options.ansi;
    newInfo.ansi = options.ansi;
    newInfo.locale = dbLocale;
    // The new connection shares the session's context with the one still open.
    Status s = openConnection(path, &context, handle);
    if (s.ok()) {
        // One transaction holds the whole catalog, so it is written entirely or not at all.
        s = runSql(handle, "BEGIN", Activity::Schema);
        if (s.ok())
            s = createCatalog(handle, newInfo, user, options.dbspace, options.logPath);
        // Keeps the first failure: COMMIT is tried only when the catalog was made.
        s = s.ok() ? runSql(handle, "COMMIT", Activity::Schema) : s;
    }
    if (!s.ok()) {
        // handle is null when openConnection failed. Otherwise closing it also rolls back the
        // unfinished transaction, before the file is removed.
        if (handle != nullptr)
            sqlite3_close_v2(handle);
        removeDatabaseFiles(path);
        // The ISAM code says why: the system's error (-28 for a full disk), else the failure's own number.
        return Status::error(errnum::kCannotCreateDatabase, name, s.isam != 0 ? s.isam : s.code);
    }
    switchTo(handle, newInfo);
    result.warnings = warningsOf(info);
    return Status::success();
}

Status Session::Impl::dropDatabase(const std::string &rawName, ExecResult &result)
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    // Only the server that holds a database drops it (a database of the same name here is not it): the
    // client is sent there with a connect that drops it.
    if (Reassociation other; onOtherServer(rawName, other.database, other.server)) {
        other.kind = kConnectDropDatabase;
        other.flags = kConnectFlagPlainName;
        result.elsewhere = std::move(other);
        return Status::success();
    }
    std::string name;
    if (Status s = databaseFileName(rawName, name); !s.ok())
        return s;
    // The session's own connection must let go of the file before it is removed. This also rolls
    // back an open transaction, and the session has no current database afterwards.
    if (db != nullptr && info.name == name)
        releaseCurrent();
    std::string path = pathOf(name);
    // lstat does not follow a symbolic link, so a link in the data folder counts as no database,
    // in line with the NOFOLLOW flag in openConnection.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Status::error(errnum::kNoSuchDatabase, name, errnum::kIsamNoRecord);
    if (int rc = removeDatabaseFiles(path); rc != 0)
        return Status::error(errnum::kNoSuchDatabase, name, -rc);
    return Status::success();
}

// Checks the new database completely before it replaces the current one: each failure below closes
// the new handle and leaves the old database in use.
Status Session::Impl::openDatabase(const std::string &rawName, bool exclusive, ExecResult &result)
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    if (Reassociation other; onOtherServer(rawName, other.database, other.server)) {
        other.kind = kConnectOpenDatabase;
        other.flags = kConnectFlagPlainName | (exclusive ? kConnectFlagExclusive : 0);
        result.elsewhere = std::move(other);
        return Status::success();
    }
    std::string name;
    if (Status s = databaseFileName(rawName, name); !s.ok())
        return s;
    std::string path = pathOf(name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The client looks for the database along its DBPATH: the next server there may hold it.
        if (Reassociation other; otherDbpathServer(other.server)) {
            // The folded name without its '@' part is sent on, unlike the redirect above, which
            // keeps the spelling the client used.
            other.database = name;
            other.kind = kConnectOpenDatabase;
            other.flags = kConnectFlagPlainName | (exclusive ? kConnectFlagExclusive : 0);
            result.elsewhere = std::move(other);
            return Status::success();
        }
        return Status::error(errnum::kNoSuchDatabase, name, errnum::kIsamNoRecord);
    }
    sqlite3 *handle = nullptr;
    // openConnection does not know the database's name, so its error is built again with the name
    // added.
    if (Status s = openConnection(path, &context, handle); !s.ok())
        return Status::error(s.code, name, s.isam);
    DatabaseInfo newInfo;
    newInfo.name = name;
    if (Status s = readDatabaseInfo(handle, newInfo); !s.ok()) {
        sqlite3_close_v2(handle);
        // The error for an older database passes through unchanged; any other failure to read the
        // information, as with a file of some other kind, is reported as no such database.
        return s.code == errnum::kOlderDatabase ? s
                                                : Status::error(errnum::kNoSuchDatabase, name, errnum::kIsamNoRecord);
    }
    // Text of another code set would be stored beside the database's own, and each read back wrongly.
    if (!sameDbLocale(newInfo.locale, dbLocale)) {
        sqlite3_close_v2(handle);
        return Status::error(errnum::kLocaleMismatch, newInfo.locale);
    }
    // Runs only after the locale has been accepted, so a database refused above never gets this
    // far.
    if (Status s = ensureCatalog(handle); !s.ok()) {
        sqlite3_close_v2(handle);
        return s;
    }
    switchTo(handle, newInfo);
    result.warnings = warningsOf(info);
    return Status::success();
}

// An open transaction is not an obstacle: releaseCurrent rolls it back.
Status Session::Impl::closeDatabase()
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    if (db == nullptr)
        return Status::error(errnum::kNoCurrentDatabase);
    releaseCurrent();
    return Status::success();
}

// Refused in a database without a log. In an ANSI database it also fails once
// beginImplicitTransaction has opened a transaction.
Status Session::Impl::beginWork()
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    if (Status s = requireDatabase(); !s.ok())
        return s;
    if (!info.logged)
        return Status::error(errnum::kNoTransactions);
    if (inTransaction)
        return Status::error(errnum::kAlreadyInTransaction);
    if (Status s = runSql(db, "BEGIN", Activity::Schema); !s.ok())
        return s;
    inTransaction = true;
    return Status::success();
}

Status Session::Impl::commitWork()
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    if (Status s = requireDatabase(); !s.ok())
        return s;
    if (!info.logged)
        return Status::error(errnum::kNoTransactions);
    if (!inTransaction)
        return Status::error(errnum::kNotInTransaction);
    // A COMMIT can fail and leave the transaction open, for example when the database is busy. The
    // flag then stays set, so the client can commit again or roll back; syncTransaction clears it
    // only if SQLite ended the transaction itself.
    Status s = runSql(db, "COMMIT", Activity::Schema);
    syncTransaction();
    if (s.ok())
        inTransaction = false;
    return s;
}

Status Session::Impl::rollbackWork()
{
    if (Status s = refuseInBranch(); !s.ok())
        return s;
    if (Status s = requireDatabase(); !s.ok())
        return s;
    if (!info.logged)
        return Status::error(errnum::kNoTransactions);
    if (!inTransaction)
        return Status::error(errnum::kNotInTransaction);
    // Closed before the ROLLBACK, because SQLite can make a read still in progress fail once its
    // transaction is rolled back.
    for (auto &[id, statement] : statements)
        statement->close();
    Status s = runSql(db, "ROLLBACK", Activity::Schema);
    // Cleared whatever the result: if SQLite had already ended the transaction itself, ROLLBACK
    // reports an error although none is open.
    inTransaction = false;
    return s;
}

// --- Session ---------------------------------------------------------------------------------------

std::string defaultDataDir()
{
    // A variable set to an empty text counts as not set, here and for the installation folder
    // below.
    const char *setting = std::getenv("TSN_ENGINE_DATA");
    if (setting != nullptr && *setting != '\0')
        return setting;
    // The databases live in the installation tree, so that every client of the tree finds the same ones.
    const char *installDir = std::getenv("RIRAVAROVIR");
    if (installDir == nullptr || *installDir == '\0')
        installDir = Tes_DVals[TSN_ENV_RIRAVAROVIR].defval;
    return std::string(installDir) + "/data";
}

// Fills in a default for each empty option that has one. No file is touched yet: the data folder
// is made by the first createDatabase.
Session::Session(SessionOptions options) : impl_(std::make_unique<Impl>())
{
    impl_->dataDir = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
    impl_->user = options.user.empty() ? processUser() : options.user;
    impl_->delimIdent = options.delimIdent;
    impl_->serverName = options.serverName;
    impl_->dbPath = options.dbPath;
    impl_->dbLocale = options.dbLocale.empty() ? std::string(kDefaultDbLocale) : options.dbLocale;
    impl_->clientNumbers = options.clientNumbers;
    // The copy that tsn_user() reads.
    impl_->context.user = impl_->user;
}

Session::~Session() = default;

// Reads the text, builds the statement and files it under an id. On any failure id is -1 and
// nothing is kept.
Status Session::prepare(std::string_view text, int &id)
{
    id = -1;
    // The last token only marks the end, so the last one the client wrote is at size() - 2.
    std::vector<Token> tokens;
    if (!tokenize(text, impl_->delimIdent, tokens))
        return Status::error(errnum::kSyntax);
    // A statement may end with ';'; a second statement after it is refused.
    while (tokens.size() >= 2 && tokens[tokens.size() - 2].isSymbol(";"))
        tokens.erase(tokens.end() - 2);
    const bool routine = isRoutineStatement(tokens); // a routine's body may hold ';'
    for (const Token &t : tokens)
        if (t.isSymbol(";") && !routine)
            return Status::error(errnum::kSyntax);
    // Only the end mark is left: the text was empty or held nothing but ';'.
    if (tokens.size() < 2)
        return Status::error(errnum::kSyntax);
    Status status;
    std::unique_ptr<EngineStatement> statement = routine ? makeRoutineStatement(*impl_, text, std::move(tokens), status)
                                                         : makeStatement(*impl_, std::move(tokens), status);
    if (!statement)
        return status;
    // Finds the lowest free id, relying on the map giving its ids in ascending order. With 0, 1
    // and 3 in use, next reaches 2, meets 3 and stops, so the new statement gets 2.
    int next = 0;
    for (const auto &[used, unused] : impl_->statements) {
        if (used != next)
            break;
        ++next;
    }
    impl_->statements[next] = std::move(statement);
    id = next;
    return Status::success();
}

// The session keeps ownership: the pointer is good until release() is called for this id. An
// unknown id gives nullptr.
Statement *Session::statement(int id)
{
    auto it = impl_->statements.find(id);
    return it == impl_->statements.end() ? nullptr : it->second.get();
}

void Session::release(int id)
{
    impl_->statements.erase(id);
}

// Prepares, runs and releases in one go. A SELECT is refused with a syntax error, and its
// statement is released like the others.
Status Session::execute(std::string_view text, ExecResult &result)
{
    result = ExecResult{};
    int id = -1;
    if (Status s = prepare(text, id); !s.ok())
        return s;
    Statement *statement = this->statement(id);
    Status s = statement->type() == stmt::kSelect ? Status::error(errnum::kSyntax) : statement->execute(result);
    release(id);
    return s;
}

Status Session::execute(std::string_view text)
{
    ExecResult unused;
    return execute(text, unused);
}

Status Session::createDatabase(std::string_view name, const CreateOptions &options, ExecResult &result)
{
    result = ExecResult{};
    return impl_->createDatabase(std::string(name), options, result);
}

Status Session::dropDatabase(std::string_view name, ExecResult &result)
{
    result = ExecResult{};
    return impl_->dropDatabase(std::string(name), result);
}

Status Session::openDatabase(std::string_view name, bool exclusive, ExecResult &result)
{
    result = ExecResult{};
    return impl_->openDatabase(std::string(name), exclusive, result);
}

Status Session::closeDatabase()
{
    return impl_->closeDatabase();
}

Status Session::beginWork()
{
    return impl_->beginWork();
}

Status Session::commitWork()
{
    return impl_->commitWork();
}

Status Session::rollbackWork()
{
    return impl_->rollbackWork();
}

// False also after a create, open or drop that succeeded only by sending the client to another
// server, if no database was current before.
bool Session::databaseOpen() const
{
    return impl_->db != nullptr;
}

// Refers to the session's live data: it changes with the next switch and is blank while no
// database is open.
const DatabaseInfo &Session::database() const
{
    return impl_->info;
}

// Only the pointer is kept, so the source must live for as long as it is set.
void Session::setInterruptSource(InterruptSource *source)
{
    impl_->context.interrupts = source;
}

bool Session::inTransaction() const
{
    return impl_->inTransaction;
}

std::vector<std::string> Session::listDatabases() const
{
    std::vector<std::string> names;
    std::error_code ec;
    // If the folder does not exist yet, the error goes into ec and the loop has no rounds, which
    // gives an empty list.
    for (const auto &entry : std::filesystem::directory_iterator(impl_->dataDir, ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        std::string file = entry.path().filename().string();
        // Skips a bare ".db" and the files SQLite keeps beside a database, such as
        // "stores.db-wal".
        if (file.size() <= kFileSuffix.size() || file.compare(file.size() - kFileSuffix.size(), kFileSuffix.size(), kFileSuffix) != 0)
            continue;
        std::string stem = file.substr(0, file.size() - kFileSuffix.size());
        std::string name;
        // Lists only names that openDatabase could reach: "Stores.db" folds to "stores", which
        // differs from its stem, so it is left out.
        if (databaseFileName(stem, name).ok() && name == stem)
            names.push_back(stem);
    }
    // A directory is read in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

const std::string &Session::user() const
{
    return impl_->user;
}

const std::string &Session::dataDir() const
{
    return impl_->dataDir;
}

// Not owned, and read at each call of a file function; with nullptr those functions fail with
// kFileOpen when they come to the transfer.
void Session::setClientFiles(ClientFiles *files)
{
    impl_->context.clientFiles = files;
}

} // namespace tsn::engine
