// The engine's database files as files: a plain SQLite reader without the engine's functions and
// collations checks and reads them; a write past the process's file-size limit fails as a full disk and
// leaves the database whole; the data folder is made readable by the engine's user only.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/errors.h"
#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// A statement's rows on a plain SQLite connection (no engine function or collation), each row's
// columns joined by '|'; "error: <message>" when the statement fails.
std::vector<std::string> plainQuery(const std::string &file, const std::string &sql)
{
    sqlite3 *db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"error: cannot open"};
    }
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char *text = sqlite3_column_text(statement, i);
            if (i > 0)
                row += '|';
            row += text != nullptr ? reinterpret_cast<const char *>(text) : "";
        }
        rows.push_back(row);
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE)
        rows = {std::string("error: ") + sqlite3_errmsg(db)};
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// What a statement repeated under a file-size limit came to: the error of the first run that failed (0
// when none did) with its ISAM code, how many runs succeeded before it, and whether the process answered
// and ended of itself (it was not killed).
struct LimitedRuns {
    int code = 0, isam = 0, succeeded = 0;
    bool lived = false;
};

class StorageFilesTest : public EngineTest {
protected:
    // In a child process limited to limitBytes per file, opens database (none when empty) and runs the
    // statement that statementOf gives for 0, 1, 2, ... until one fails.
    LimitedRuns runUnderFileSizeLimit(const std::string &database, rlim_t limitBytes,
                                      const std::function<std::string(int)> &statementOf)
    {
        int results[2];
        if (pipe(results) != 0)
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN); // as the engine's program does
            rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::unique_ptr<Session> child = newSession();
            ExecResult result;
            Status s = database.empty() ? Status::success() : child->openDatabase(database, false, result);
            int runs = 0;
            while (s.ok() && runs < 10000) {
                s = child->execute(statementOf(runs), result);
                runs += s.ok() ? 1 : 0;
            }
            const int out[3] = {s.code, s.isam, runs};
            ssize_t written = write(results[1], out, sizeof out);
            _exit(written == sizeof out ? 0 : 1);
        }
        close(results[1]);
        int out[3] = {0, 0, 0};
        const bool answered = pid > 0 && read(results[0], out, sizeof out) == static_cast<ssize_t>(sizeof out);
        close(results[0]);
        int status = 0;
        if (pid > 0)
            waitpid(pid, &status, 0);
        const bool lived = answered && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return answered ? LimitedRuns{out[0], out[1], out[2], lived} : LimitedRuns{};
    }
};

TEST_F(StorageFilesTest, APlainSqliteReaderChecksAndReadsEveryTable)
{
    run("create database plain with log");
    run("create table state ( code char ( 2 ) , sname char ( 15 ) , primary key ( code ) )");
    run("create table item ( n serial , code char ( 2 ) references state ( code ) , qty smallint check ( qty > 0 ) , "
        "price decimal ( 8 , 2 ) , price2 money ( 6 ) , day date , at datetime year to minute , "
        "span interval day ( 3 ) to day , f float , note varchar ( 20 ) , blob byte , unique ( n ) )");
    run("create index item_code on item ( code )");
    run("create index item_typed on item ( price , price2 , day , at , span )");
    run("create unique index item_day on item ( n , day )");
    run("create unique index state_name on state ( sname )");
    run("create view cheap as select n , price from item where price < 10");
    run("insert into state values ( 'CA' , 'California' )");
    run("insert into state values ( 'NY ' , \"New York\" )");
    for (int i = 0; i < 20; ++i)
        run("insert into item ( code , qty , price , price2 , day , at , span , f , note ) values ( 'CA' , " +
            std::to_string(i + 1) + " , 12.5 , 3 , '05/20/1998' , '2024-05-06 07:08' , '7' , 1.5 , 'x' )");

    const std::string file = databasePath("plain");
    EXPECT_EQ(plainQuery(file, "pragma integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(plainQuery(file, "select count(*) from state"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(plainQuery(file, "select count(*) from item"), (std::vector<std::string>{"20"}));
    // CHAR is stored without its trailing blanks, whether it came as a literal or a bound value.
    EXPECT_EQ(plainQuery(file, "select code from state where code = 'NY'"), (std::vector<std::string>{"NY"}));
    // Every table of the file, the catalog's too, reads in full.
    for (const std::string &table :
         plainQuery(file, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'")) {
        const auto counted = plainQuery(file, "select count(*) from \"" + table + "\"");
        ASSERT_EQ(counted.size(), 1u) << table;
        EXPECT_EQ(counted[0].rfind("error", 0), std::string::npos) << table << ": " << counted[0];
        EXPECT_EQ(plainQuery(file, "select count(*) from \"" + table + "\" not indexed"), counted) << table;
    }
    // The engine still refuses a bad literal with the conversion error, and CHAR keys ignore trailing blanks.
    EXPECT_EQ(errorOf("insert into item ( qty , price ) values ( 1 , 'abc' )"), -1213);
    EXPECT_EQ(errorOf("update item set day = '13/45/1998' where n = 1"), -1205);
    EXPECT_EQ(errorOf("insert into state values ( 'CA   ' , 'Again' )"), -268);
    EXPECT_EQ(query("select count(*) from item where code = 'CA  '").at(0).at(0).integer, 20);
}

// A file of an older build, whose typed columns are ordered by the engine's own collations, is refused
// with its own error rather than read in the wrong order.
TEST_F(StorageFilesTest, ADatabaseOfAnOlderBuildIsRefusedWithItsOwnError)
{
    run("create database older");
    run("create table t ( n integer )");
    session_.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath("older").c_str(), &db), SQLITE_OK);
    // The older build's collation, as it installed it, so that a column can name it.
    sqlite3_create_collation(db, "tsn_decimal", SQLITE_UTF8, nullptr,
                             [](void *, int la, const void *a, int lb, const void *b) {
                                 return std::string_view(static_cast<const char *>(a), static_cast<size_t>(la))
                                     .compare(std::string_view(static_cast<const char *>(b), static_cast<size_t>(lb)));
                             });
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE old ( p decimal_text(8,2) COLLATE tsn_decimal )", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    session_ = newSession();
    ExecResult result;
    Status opened = session_->openDatabase("older", false, result);
    EXPECT_EQ(opened.code, -458);
    EXPECT_EQ(opened.param, "older");
    EXPECT_EQ(errorOf("select count(*) from t"), -349);
}

// A session in a child process under a small file-size limit inserts rows of 2,000 bytes, one statement
// each, until one fails: it fails with the disk-full error, the process lives on, and every row
// acknowledged before it is in the database, which stays whole.
TEST_F(StorageFilesTest, AWritePastTheFileSizeLimitFailsAsAFullDisk)
{
    run("create database limited with log");
    run("create table t ( n integer , c char ( 2000 ) )");
    session_.reset();
    const LimitedRuns runs = runUnderFileSizeLimit("limited", 512 * 1024, [](int n) {
        return "insert into t values ( " + std::to_string(n) + " , 'row' )";
    });
    EXPECT_TRUE(runs.lived) << "the session's process was killed";
    EXPECT_EQ(runs.code, -271) << "isam " << runs.isam;
    EXPECT_EQ(runs.isam, -28);
    EXPECT_GT(runs.succeeded, 0);

    session_ = newSession();
    ExecResult result;
    ASSERT_TRUE(session_->openDatabase("limited", false, result).ok());
    EXPECT_EQ(query("select count(*) from t").at(0).at(0).integer, runs.succeeded);
    EXPECT_EQ(plainQuery(databasePath("limited"), "pragma integrity_check"), (std::vector<std::string>{"ok"}));
}

// A schema statement, COMMIT WORK or CREATE DATABASE that finds no room is refused with its own number
// and the disk-full ISAM code (never as a syntax error), and a database that could not be made leaves no
// file.
TEST_F(StorageFilesTest, SchemaChangesAndNewDatabasesPastTheFileSizeLimitFailAsAFullDisk)
{
    run("create database tables with log");
    run("create database committed with log");
    run("create table c ( n integer , c char ( 2000 ) )");
    run("create database indexed with log");
    run("create table big ( n integer , c char ( 2000 ) )");
    for (int i = 0; i < 100; ++i)
        run("insert into big values ( " + std::to_string(i) + " , 'row " + std::to_string(i) + "' )");
    session_.reset();
    struct Case {
        const char *what, *database;
        rlim_t limit;
        std::function<std::string(int)> statement;
        int code;
    } cases[] = {
        {"create table", "tables", 256 * 1024,
         [](int i) { return "create table t" + std::to_string(i) + " ( n integer , p decimal ( 8 , 2 ) , c char ( 9 ) )"; },
         -261},
        {"create index", "indexed", 512 * 1024,
         [](int i) { return "create index i" + std::to_string(i) + " on big ( c , n )"; }, -261},
        {"commit work", "committed", 256 * 1024,
         [](int i) {
             const char *steps[] = {"begin work", "insert into c values ( 1 , 'x' )", "commit work"};
             return std::string(steps[i % 3]);
         },
         -261},
        {"create database", "", 16 * 1024, [](int i) { return "create database fresh" + std::to_string(i); }, -330},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const LimitedRuns runs = runUnderFileSizeLimit(c.database, c.limit, c.statement);
        EXPECT_EQ(runs.code, c.code);
        EXPECT_EQ(runs.isam, -28);
        EXPECT_LT(runs.succeeded, 10000);
    }
    EXPECT_FALSE(std::filesystem::exists(databasePath("fresh0"))) << "the database that could not be made";
    session_ = newSession();
    ExecResult result;
    for (const char *database : {"tables", "committed", "indexed"}) {
        ASSERT_TRUE(session_->openDatabase(database, false, result).ok()) << database;
        EXPECT_EQ(plainQuery(databasePath(database), "pragma integrity_check"), (std::vector<std::string>{"ok"}));
    }
    EXPECT_EQ(query("select count(*) from big").at(0).at(0).integer, 100);
}

TEST(StorageFailures, WritesWithoutRoomAreTheDiskFullErrorAndOtherIoErrorsAreNot)
{
    struct Case {
        int rc, systemErrno;
        bool diskFull;
    } cases[] = {
        {SQLITE_FULL, 0, true},          {SQLITE_IOERR_WRITE, 0, true},       {SQLITE_IOERR_WRITE, EFBIG, true},
        {SQLITE_IOERR_FSYNC, ENOSPC, true}, {SQLITE_IOERR_WRITE, EIO, false}, {SQLITE_IOERR_READ, 0, false},
    };
    for (const Case &c : cases) {
        const Status s = fromSqlite(c.rc, "disk I/O error", Activity::Insert, 0, c.systemErrno);
        EXPECT_EQ(s.code, -271) << c.rc << "/" << c.systemErrno;
        EXPECT_EQ(s.isam == -ENOSPC, c.diskFull) << c.rc << "/" << c.systemErrno;
    }
}

TEST_F(StorageFilesTest, TheDataFolderIsMadeForTheEnginesUserOnly)
{
    const std::string nested = dataDir_ + "/a/b/data";
    SessionOptions options;
    options.dataDir = nested;
    options.user = "alice";
    Session session(options);
    ExecResult result;
    ASSERT_TRUE(session.createDatabase("first", Session::CreateOptions{}, result).ok());
    for (const std::string &dir : {dataDir_ + "/a", dataDir_ + "/a/b", nested}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    struct stat st {};
    ASSERT_EQ(stat((nested + "/first.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
} // namespace tsn::engine::testing
