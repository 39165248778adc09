/*
 * The SQL core of the stand-in database server: databases as SQLite files, statements of this product's
 * dialect executed on them, and the declared types of every column.
 *
 * The protocol side of the engine drives one Session per client connection. A Session has at most one
 * current database (one SQLite file per database name under the data folder), prepares statement texts
 * into Statements it owns and keys by a small id (the id the wire carries), and runs the database
 * statements (CREATE/DROP DATABASE, DATABASE, CLOSE DATABASE) and the transaction statements itself.
 * Nothing here knows the wire: values come in and go out as Values in the declared types of the columns,
 * and errors are the negative numbers a client expects, with an ISAM code and a message parameter.
 *
 * Every call returns a Status; nothing throws across this interface. A Session is used by one thread at
 * a time; Sessions in different threads or processes may share database files (SQLite locking).
 */
#ifndef TSN_ENGINE_SQLCORE_H
#define TSN_ENGINE_SQLCORE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/clientnumbers.h"

namespace tsn::engine {

// Outcome of a call: code 0 on success, else the negative error number; isam is the secondary (ISAM)
// code, param the text that the error's message shows in place of its %s.
struct Status {
    int code = 0;
    int isam = 0;
    std::string param;

    bool ok() const { return code == 0; }
    static Status success() { return {}; }
    static Status error(int code, std::string param = {}, int isam = 0)
    {
        return Status{code, isam, std::move(param)};
    }
};

// Statement type codes, as the DESCRIBE reply reports them.
namespace stmt {
constexpr int kDatabase = 1;
constexpr int kSelect = 2;
constexpr int kUpdate = 4;
constexpr int kDelete = 5;
constexpr int kInsert = 6;
constexpr int kCreateDatabase = 12;
constexpr int kDropDatabase = 13;
constexpr int kCreateTable = 14;
constexpr int kDropTable = 15;
constexpr int kCreateIndex = 16;
constexpr int kDropIndex = 17;
constexpr int kGrant = 18;
constexpr int kRevoke = 19;
constexpr int kUpdateStatistics = 30;
constexpr int kCloseDatabase = 31;
constexpr int kDeleteAll = 32; // DELETE without WHERE
constexpr int kUpdateAll = 33; // UPDATE without WHERE
constexpr int kBeginWork = 34;
constexpr int kCommitWork = 35;
constexpr int kRollbackWork = 36;
constexpr int kCreateView = 40;
constexpr int kDropView = 41;
constexpr int kSetIsolation = 42;
constexpr int kExecuteProcedure = 56; // EXECUTE PROCEDURE and EXECUTE FUNCTION (routines.h)
} // namespace stmt

// Declared type of a column, in the client's SQL type codes (incl/sqltypes.h, SQLT_*). length is the
// type's length word: the byte count of CHAR/NCHAR and the fixed types (SMALLINT 2, INTEGER and SERIAL 4,
// FLOAT 8, SMALLFLOAT 4, DATE 4, INT8 and SERIAL8 10, BYTE and TEXT 56), precision << 8 | scale for
// DECIMAL and MONEY (scale 255: floating), the qualifier word for DATETIME and INTERVAL, and
// minimum << 8 | maximum for VARCHAR and NVARCHAR.
struct ColumnType {
    int16_t code = 0;
    int32_t length = 0;
    bool notNull = false;
    std::string extended; // SET, MULTISET, LIST and ROW: the type's declaration (engine/extendedtypes/colltype.h)
    // A distinct type over this built-in type (a cast's target): its name, owner and extended type id;
    // empty and 0 for the built-in type itself.
    std::string distinct;
    std::string distinctOwner;
    int32_t distinctId = 0;
    // A built-in type the client knows by its extended id besides its code: BLOB (10) and CLOB (11), both
    // code 41 (handletypes.h); 0 for every other type.
    int32_t extendedId = 0;

    // A nullable type of the code and length word, with no declaration of its own and not distinct.
    static ColumnType of(int16_t code, int32_t length)
    {
        ColumnType type;
        type.code = code;
        type.length = length;
        return type;
    }
    // The type word of a describe reply: the code with 0x100 for NOT NULL.
    int16_t typeWord() const { return static_cast<int16_t>(code | (notNull ? 0x100 : 0)); }
    bool operator==(const ColumnType &) const = default;
};

struct ColumnInfo {
    std::string name;
    ColumnType type;
};

// An input marker (?) of a statement: its type when the statement puts it in a column's place
// (INSERT ... VALUES, UPDATE ... SET c = ?, c <op> ?), else unknown.
struct InputInfo {
    bool known = false;
    std::string column;
    ColumnType type;
    bool written = false; // the value is written into the column (INSERT ... VALUES, SET), not compared
};

// One value going in (bind) or coming out (a fetched row).
//   Integer   integer: SMALLINT, INTEGER, SERIAL, INT8, SERIAL8
//   Double    real: FLOAT, SMALLFLOAT
//   Decimal   text: the decimal number as text ("-12.50"), exact; DECIMAL and MONEY
//   Text      text: CHAR (blank-padded to its length), VARCHAR, TEXT
//   Date      integer: day count, day 0 being 31 December 1899
//   DateTime  text: standard text of the qualifier ("2024-05-06 07:08"), qualifier in qualifier
//   Interval  text: standard text of the qualifier ("123", "-3 04"), qualifier in qualifier
//   Bytes     text: the bytes; BYTE; for SET, MULTISET, LIST and ROW the value's data (collvalue.h), or
//             with qualifier kCollectionStoredForm its stored form with its type description, as a
//             client sends it
//   BOOLEAN columns give Integer 0 or 1.
//   Decimal with qualifier kShortestDecimalForm (from fetchForReply only): text is the number's shortest
//             text ("12.5"), known to fit its column: padded with zeros to the column's scale it is the
//             text above, and it packs to the same bytes
// Fetched values carry the kind of their column's declared type. Bound values are converted to the type
// of the column they stand for when that is known (see InputInfo), with the client's conversion errors.
enum class ValueKind { Null, Integer, Double, Decimal, Text, Date, DateTime, Interval, Bytes };
constexpr int32_t kCollectionStoredForm = 1;
constexpr int32_t kShortestDecimalForm = 2;

struct Value {
    ValueKind kind = ValueKind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;
    int32_t qualifier = 0;

    bool isNull() const { return kind == ValueKind::Null; }
    bool operator==(const Value &) const = default;

    static Value null() { return {}; }
    static Value ofInteger(int64_t v) { return {ValueKind::Integer, v, 0, {}, 0}; }
    static Value ofDouble(double v) { return {ValueKind::Double, 0, v, {}, 0}; }
    static Value ofDecimal(std::string v) { return {ValueKind::Decimal, 0, 0, std::move(v), 0}; }
    static Value ofText(std::string v) { return {ValueKind::Text, 0, 0, std::move(v), 0}; }
    static Value ofDate(int32_t days) { return {ValueKind::Date, days, 0, {}, 0}; }
    static Value ofDateTime(std::string v, int32_t qual) { return {ValueKind::DateTime, 0, 0, std::move(v), qual}; }
    static Value ofInterval(std::string v, int32_t qual) { return {ValueKind::Interval, 0, 0, std::move(v), qual}; }
    static Value ofBytes(std::string v) { return {ValueKind::Bytes, 0, 0, std::move(v), 0}; }
};

// A DATABASE or CREATE DATABASE statement that names a database of another server ("db@server"): the
// statement is not run here; the client is told to connect to that server, which is asked to do it. The
// fields are those of the connect request the client then sends.
struct Reassociation {
    std::string server;
    std::string database;
    uint32_t kind = 0;  // kConnectKind* below
    int32_t flags = 0;  // kConnectFlag* below
    std::string second; // CREATE DATABASE: the dbspace
    std::string log;    // CREATE DATABASE: the log path
};

// Request kinds and flags of a connect request: what the server is asked to do with its database.
constexpr uint32_t kConnectCreateDatabase = 1;
constexpr uint32_t kConnectOpenDatabase = 2;
constexpr uint32_t kConnectDropDatabase = 5; // the client abandons the connection once it is made
constexpr uint32_t kConnectConnection = 11;
constexpr int32_t kConnectFlagPlainName = 0x3;   // the database is a name, not a path
constexpr int32_t kConnectFlagExclusive = 0x4;
constexpr int32_t kConnectFlagLog = 0x80;
constexpr int32_t kConnectFlagBuffered = 0x800;
constexpr int32_t kConnectFlagAnsi = 0x1000000;

// What EXECUTE did. warnings is the DONE warning word: after DATABASE and CREATE DATABASE, 0x1 when the
// database has a transaction log and 0x2 when it is in ANSI mode.
struct ExecResult {
    int64_t rows = 0;     // rows inserted, updated or deleted
    int64_t serial = 0;   // SERIAL or SERIAL8 value of the last row inserted; 0 when none
    bool serial8 = false; // that value belongs to a SERIAL8 column
    int64_t rowid = 0;    // storage row id of the last row inserted
    uint16_t warnings = 0;
    std::optional<Reassociation> elsewhere; // the database statement belongs to another server
};

// A prepared statement, owned by its Session. After the Session's current database changes, every
// statement prepared before answers -410 until it is released.
class Statement {
public:
    virtual ~Statement() = default;

    // stmt::k* code.
    virtual int type() const = 0;
    // Result columns of a SELECT, the values of a routine's call; empty for other statements.
    virtual const std::vector<ColumnInfo> &columns() const = 0;
    virtual const std::vector<InputInfo> &inputs() const = 0;
    size_t inputCount() const { return inputs().size(); }
    // A SELECT, or a call of a routine: its rows come from fetch once it has run.
    bool givesRows() const { return type() == stmt::kSelect || type() == stmt::kExecuteProcedure; }

    // Sets input marker index (0-based) for the next execute; values stay bound until replaced.
    virtual Status bind(size_t index, const Value &value) = 0;
    // Runs the statement. A SELECT is opened: its rows come from fetch. Running it again reopens it.
    virtual Status execute(ExecResult &result) = 0;
    // Next row of an open SELECT into row (one Value per column); more is false after the last row.
    virtual Status fetch(std::vector<Value> &row, bool &more) = 0;
    // fetch for a row written to the reply in its columns' own types and then dropped: a DECIMAL may
    // come in its shortest form (kShortestDecimalForm), which the reply packs without the padded text.
    virtual Status fetchForReply(std::vector<Value> &row, bool &more) { return fetch(row, more); }
    // Ends an open SELECT (no-op otherwise).
    virtual void close() = 0;

    // Positioned changes (current_of.cpp). What a SELECT offers to UPDATE and DELETE ... WHERE CURRENT OF
    // its cursor, or the cursor such a statement names.
    struct CursorTarget {
        bool updatable = false; // a SELECT of one table's rows: fetch notes each row's storage row id
        bool forUpdate = false; // declared FOR UPDATE
        std::string table;      // the table an updatable SELECT reads or the change writes
        std::string cursor;     // UPDATE or DELETE ... WHERE CURRENT OF: the cursor's name
    };
    virtual const CursorTarget &cursorTarget() const;
    // The storage row id of the row an updatable SELECT's fetch gave last.
    virtual int64_t fetchedRowId() const { return 0; }
    // The row the next execute of UPDATE or DELETE ... WHERE CURRENT OF changes.
    virtual void setCurrentRow(int64_t /*rowId*/) {}
};

// Conversions between the standard text of a DATETIME or INTERVAL value and the decimal digits of its
// dec_t: the fields as one decimal number with SECOND at the units position, so 2024-05-06 07:08 YEAR TO
// MINUTE is "20240506070800" and 123 days DAY(3) TO DAY is "123000000"; FRACTION digits follow a point;
// an INTERVAL may be negative. Both give false for text or digits that do not fit the qualifier.
bool timeTextToDigits(std::string_view text, int32_t qualifier, bool interval, std::string &digits);
bool timeDigitsToText(std::string_view digits, int32_t qualifier, bool interval, std::string &text);

// The files of the client's machine, which FILETOBLOB, FILETOCLOB and LOTOFILE read and write while a
// statement runs. The protocol side reaches them through the client; without one, every call fails.
// Each call is one whole transfer (open, read or write, close); a failure is the Status the statement
// reports.
class ClientFiles {
public:
    virtual ~ClientFiles() = default;
    // The whole content of the client's file path.
    virtual Status readFile(const std::string &path, std::string &data) = 0;
    // Creates or replaces the client's file path with data.
    virtual Status writeFile(const std::string &path, std::string_view data) = 0;
};

class InterruptSource; // interrupt.h

struct SessionOptions {
    std::string dataDir;     // folder of the database files; empty: defaultDataDir()
    std::string user;        // the session's user (DEFAULT USER, owners); empty: the process's user
    bool delimIdent = false; // double-quoted text is a delimited identifier, not a string
    // The name under which the client reached this engine. A database named "db@server" with another
    // server (any server when this is empty) lives there, not here.
    std::string serverName;
    // The client's DBPATH text as its connect request sends it ("//server[/folder]" elements joined by ':'):
    // DATABASE of a database this engine lacks sends the client on to the first other server it names.
    std::string dbPath;
    // The connection's database locale (dblocale.h): CREATE DATABASE records it, DATABASE refuses a
    // database of another locale with -23197. Empty: the default locale.
    std::string dbLocale;
    // The separators of the client's number text (clientnumbers.h).
    ClientNumbers clientNumbers;
};

// The data folder setting: TSN_ENGINE_DATA when set and not empty, else "$RIRAVAROVIR/data" (RIRAVAROVIR
// when set and not empty, else the installation prefix).
std::string defaultDataDir();

// A row written while a distributed transaction branch ran: the table, the kind of change (18 INSERT,
// 9 DELETE, 23 UPDATE: SQLite's numbers), the storage row ids before and after, and for INSERT and
// UPDATE every column's value afterwards in SQLite's storage classes.
struct StoredCell {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    int64_t integer = 0;
    double real = 0;
    std::string bytes;
};
struct RowChange {
    std::string table;
    int op = 0;
    int64_t oldRowid = 0;
    int64_t newRowid = 0;
    std::vector<StoredCell> cells;   // the row afterwards (insert, update)
    std::vector<StoredCell> before;  // the row as the branch found it (update, delete)
};
using BranchChanges = std::vector<RowChange>;

// A branch as it is kept once prepared: its format id, global transaction id and branch qualifier.
struct BranchName {
    int32_t formatId = -1;
    std::string gtrid;
    std::string bqual;
    bool operator==(const BranchName &) const = default;
};

struct DatabaseInfo {
    std::string name;
    bool logged = false; // created WITH LOG (transactions available)
    bool ansi = false;   // created WITH LOG MODE ANSI
    std::string locale;  // its database locale, the code set of its text
};

class Session {
public:
    explicit Session(SessionOptions options = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Prepares one statement (a trailing ';' is allowed) and gives its id (0 or more).
    Status prepare(std::string_view text, int &id);
    // The statement of id, or nullptr when there is none.
    Statement *statement(int id);
    void release(int id);
    // Prepares, runs and releases a statement; a SELECT is refused (-201: it has rows to fetch).
    Status execute(std::string_view text, ExecResult &result);
    Status execute(std::string_view text);

    // The database statements, also reachable as statement texts. CREATE DATABASE and DATABASE make the
    // database current (closing the one before); DROP DATABASE of the current one closes it first. A
    // name "db@server" of another server runs nothing here: the statement answers with result.elsewhere.
    struct CreateOptions {
        bool withLog = false;
        bool buffered = false;
        bool ansi = false;
        std::string dbspace;
        std::string logPath;
    };
    Status createDatabase(std::string_view name, const CreateOptions &options, ExecResult &result);
    Status dropDatabase(std::string_view name, ExecResult &result);
    Status openDatabase(std::string_view name, bool exclusive, ExecResult &result);
    Status closeDatabase();

    Status beginWork();
    Status commitWork();
    Status rollbackWork();

    // Distributed transaction branches (sqlbranch.cpp). A branch runs in a transaction of its own whose
    // row changes are noted in changes; parking it ends that transaction and keeps only the notes, which
    // the next beginBranch applies again, so that one session can take up several branches in turn.
    // While a branch runs, the database, transaction and schema statements are refused (-537).
    // A prepared branch's notes are kept in the database file (tables tsn_xa_branch, tsn_xa_change and
    // tsn_xa_cell) until it is committed or rolled back, by this session or any later one.
    Status beginBranch(BranchChanges &changes);
    void parkBranch();
    bool branchRunning() const;
    Status commitChanges(BranchChanges &changes);
    Status prepareBranch(const BranchName &name, const BranchChanges &changes);
    // found is false (and nothing happens) when the database holds no such prepared branch.
    Status commitPrepared(const BranchName &name, bool &found);
    Status rollbackPrepared(const BranchName &name, bool &found);
    Status preparedBranches(std::vector<BranchName> &names);

    bool databaseOpen() const;
    const DatabaseInfo &database() const; // meaningful while databaseOpen()
    bool inTransaction() const;
    // Names of the databases in the data folder, sorted.
    std::vector<std::string> listDatabases() const;
    const std::string &user() const;
    const std::string &dataDir() const;
    // Where the file functions reach the client's files (nullptr: nowhere); files must outlive the
    // statements that run while it is set.
    void setClientFiles(ClientFiles *files);
    // What tells a running statement that the client asked to stop it (nullptr: nothing does); an
    // interrupted statement fails with -213 and the session goes on (interrupt.h).
    void setInterruptSource(InterruptSource *source);

    // Routines called by fast path (routines.h): the routine a signature text names, with its
    // parameter and result types (-674 when none matches), and a call of it by id with its arguments,
    // which gives its results and their types.
    struct RoutineInfo {
        int32_t id = 0;
        std::vector<ColumnType> params;
        std::vector<ColumnType> results;
    };
    Status resolveRoutine(std::string_view signature, RoutineInfo &info);
    Status callRoutine(int32_t id, const std::vector<Value> &args, std::vector<Value> &results,
                       std::vector<ColumnType> &types);

    // Smart large objects of the current database (largeobjects.cpp): created and opened with access
    // flags (lo::kReadOnly, ...), reached by the descriptor that open and create give (0 or more).
    // handle is the 72-byte handle; maxBytes (0: none) the size the object may not grow past.
    Status loCreate(int32_t flags, int64_t maxBytes, std::string &handle, int &descriptor);
    Status loOpen(std::string_view handle, int32_t flags, int &descriptor);
    Status loRead(int descriptor, int64_t length, std::string &bytes);
    Status loWrite(int descriptor, std::string_view bytes);
    Status loSeek(int descriptor, int64_t offset, int32_t whence, int64_t &position);
    Status loTruncate(int descriptor, int64_t size);
    Status loSize(int descriptor, int64_t &size);
    Status loClose(int descriptor);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SQLCORE_H
