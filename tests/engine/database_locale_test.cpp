// The database locale: CREATE DATABASE records the connection's, DATABASE refuses a connection that names
// another (-23197, the database's locale as parameter), names are compared in their normalised forms, and
// a file made before the engine recorded a locale has the default one, while a file whose recorded locale
// cannot be read is not opened.
#include <sqlite3.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/dblocale.h"
#include "engine/session/errors.h"
#include "engine_fixture.h"
#include "errnums.h"

namespace tsn::engine::testing {
namespace {

// Each test opens sessions of its own on the fixture's data folder, one per client locale, and
// checks what was stored through a separate SQLite connection. The recorded value is thus seen
// apart from what the engine reports about it.
class DatabaseLocaleTest : public EngineTest {
protected:
    std::unique_ptr<Session> sessionIn(const std::string &dbLocale)
    {
        // The data folder is the one the fixture's own session uses, so a database created by one
        // session can be opened by the next under another locale. An empty dbLocale stands for a
        // connection that names none, which the tests below expect to count as en_US.819.
        SessionOptions options;
        options.dataDir = dataDir_;
        options.user = "alice";
        options.dbLocale = dbLocale;
        return std::make_unique<Session>(options);
    }

    std::string recordedLocale(const std::string &database)
    {
        // The text "(none)" comes back when the file cannot be opened, the column is missing or
        // the table has no row, so a comparison with a real locale name then fails and shows why.
        sqlite3 *db = nullptr;
        std::string locale = "(none)";
        // Opening read-only keeps a wrong path from creating an empty database file.
        if (sqlite3_open_v2(databasePath(database).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *select = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT dblocale FROM tsn_database", -1, &select, nullptr) == SQLITE_OK
                && sqlite3_step(select) == SQLITE_ROW)
                locale = reinterpret_cast<const char *>(sqlite3_column_text(select, 0));
            // The statement is finalized before the close, because SQLite refuses to close a
            // connection that still has one. After a failed prepare the pointer is null, and
            // finalizing null does nothing.
            sqlite3_finalize(select);
        }
        // The close stands outside the success branch because SQLite usually hands out a handle
        // even when the open fails, and that handle must be released too.
        sqlite3_close(db);
        return locale;
    }
};

TEST(DatabaseLocaleNames, TheConnectionsLocaleFollowsTheClientsChoice)
{
    using Env = std::vector<std::pair<std::string, std::string>>;
    // The rows fix an order of choice: DB_LOCALE, then CLIENT_LOCALE, then LC_CTYPE when DBNLS is
    // exactly 1 or 2, then en_US.819. Blanks around a name are dropped, and a name that is empty
    // or all blanks counts as unset: DB_LOCALE "" with CLIENT_LOCALE de_DE.819 gives de_DE.819.
    // LC_COLLATE plays no part.
    const struct {
        Env environment;
        std::string locale;
    } cases[] = {
        {{}, "en_US.819"},
        {{{"CLIENT_LOCALE", "en_US.utf8"}}, "en_US.utf8"},
        {{{"CLIENT_LOCALE", "en_US.utf8"}, {"DB_LOCALE", " ja_JP.ujis "}}, "ja_JP.ujis"},
        {{{"DB_LOCALE", ""}, {"CLIENT_LOCALE", "de_DE.819"}}, "de_DE.819"},
        {{{"DB_LOCALE", "  "}}, "en_US.819"},
        // A client in NLS mode sends LC_CTYPE, and CLIENT_LOCALE or DB_LOCALE only when they are set.
        {{{"DBNLS", "1"}, {"LC_CTYPE", "ja_JP.ujis"}, {"LC_COLLATE", "de_DE.819"}}, "ja_JP.ujis"},
        {{{"DBNLS", "2"}, {"DB_LOCALE", ""}, {"LC_CTYPE", " de_DE.819 "}}, "de_DE.819"},
        {{{"DBNLS", "1"}, {"CLIENT_LOCALE", "en_US.utf8"}, {"LC_CTYPE", "ja_JP.ujis"}}, "en_US.utf8"},
        {{{"DBNLS", "2"}, {"DB_LOCALE", "ja_JP.ujis"}, {"LC_CTYPE", "en_US.utf8"}}, "ja_JP.ujis"},
        {{{"DBNLS", "1"}, {"LC_CTYPE", ""}}, "en_US.819"},
        // Outside NLS mode LC_CTYPE names nothing of the client's.
        {{{"DBNLS", "0"}, {"LC_CTYPE", "ja_JP.ujis"}}, "en_US.819"},
        {{{"DBNLS", "12"}, {"LC_CTYPE", "ja_JP.ujis"}}, "en_US.819"},
        {{{"LC_CTYPE", "ja_JP.ujis"}}, "en_US.819"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(connectionDbLocale(cases[i].environment), cases[i].locale) << "case " << i;
}

TEST(DatabaseLocaleNames, NamesAreComparedInTheirNormalisedForms)
{
    // Language, territory, code set and the part after @ all take part in the comparison. 819 and
    // 8859-1 are two names of one code set, so they match, while adding @euro to the same name
    // makes another locale.
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"en_US.819", "en_US.8859-1", true},
        {"en_US.utf8", "EN_us.UTF-8", true},
        {"ja_JP.ujis", "ja_JP.euc-jp", true},
        {"en_US.819", "en_US.utf8", false},
        {"en_US.819", "de_DE.819", false},
        {"en_US.819", "en_US.819@euro", false},
        // Names the registry cannot normalise are equal only as texts (ignoring case).
        {"xx_YY.nosuchset", "XX_yy.NOSUCHSET", true},
        {"xx_YY.nosuchset", "en_US.819", false},
        {"", "en_US.819", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sameDbLocale(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST_F(DatabaseLocaleTest, CreateRecordsTheLocaleAndDatabaseRefusesAnother)
{
    ExecResult result;
    // The temporary session ends with this statement, so the opens further down read the locale
    // from the file and not from the session that created it.
    ASSERT_EQ(sessionIn("ja_JP.ujis")->execute("create database jp", result).code, 0);
    ASSERT_EQ(sessionIn("")->execute("create database plain", result).code, 0);
    EXPECT_EQ(recordedLocale("jp"), "ja_JP.ujis");
    EXPECT_EQ(recordedLocale("plain"), "en_US.819");

    // A connection without a locale is held to the default and is no wildcard: "" opens plain,
    // recorded as en_US.819, but is refused by jp.
    const struct {
        const char *database;
        const char *connection;
        int code;
    } cases[] = {
        {"jp", "ja_JP.ujis", 0},
        {"jp", "ja_JP.euc-jp", 0},
        {"jp", "en_US.utf8", errnum::kLocaleMismatch},
        {"jp", "", errnum::kLocaleMismatch},
        {"plain", "", 0},
        {"plain", "en_US.8859-1", 0},
        {"plain", "en_US.utf8", errnum::kLocaleMismatch},
    };
    for (const auto &c : cases) {
        std::unique_ptr<Session> session = sessionIn(c.connection);
        Status s = session->openDatabase(c.database, false, result);
        EXPECT_EQ(s.code, c.code) << c.database << " in " << c.connection;
        if (c.code != 0) {
            // The parameter carries the locale of the database, not the one the connection asked
            // for.
            EXPECT_EQ(s.param, recordedLocale(c.database));
            // Nothing stays open: a statement needs a database.
            EXPECT_EQ(session->execute("create table t ( a integer )").code, errnum::kNoCurrentDatabase);
        }
    }
}

TEST_F(DatabaseLocaleTest, AFileWithoutARecordedLocaleHasTheDefault)
{
    run("create database older");
    // The fixture's session lets go of the database before a second connection changes its table.
    session_->closeDatabase();
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath("older").c_str(), &db), SQLITE_OK);
    // Dropping the column gives a file with no place for a locale, which differs from a column
    // holding NULL; the next test expects that one to be refused.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE tsn_database DROP COLUMN dblocale", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ExecResult result;
    EXPECT_EQ(sessionIn("en_US.8859-1")->openDatabase("older", false, result).code, 0);
    Status refused = sessionIn("en_US.utf8")->openDatabase("older", false, result);
    EXPECT_EQ(refused.code, errnum::kLocaleMismatch);
    // The refusal names the default although the file itself records nothing.
    EXPECT_EQ(refused.param, "en_US.819");
}

TEST_F(DatabaseLocaleTest, AFileWhoseLocaleCannotBeReadIsNotOpened)
{
    // In both cases the column exists but yields no locale, so the default must not be assumed as
    // it is for a file without the column. In the second, json('{') raises an error when it is
    // evaluated, because the text is not complete JSON.
    const struct {
        const char *damage;
        const char *sql;
    } cases[] = {
        {"no value", "ALTER TABLE tsn_database DROP COLUMN dblocale; "
                     "ALTER TABLE tsn_database ADD COLUMN dblocale varchar ( 255 )"},
        // The column is there, but reading it fails.
        {"failing read",
         "ALTER TABLE tsn_database RENAME TO tsn_database_row; "
         "CREATE VIEW tsn_database AS SELECT dbname, owner, logging, ansi, dbspace, logpath, created, "
         "json('{') AS dblocale FROM tsn_database_row"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.damage);
        const std::string name = "damaged" + std::to_string(i);
        ExecResult result;
        ASSERT_EQ(sessionIn("en_US.819")->execute("create database " + name, result).code, 0);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath(name).c_str(), &db), SQLITE_OK);
        const int damaged = sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr);
        // The message belongs to the connection, so it is copied before the close. The assertion
        // waits until after the close, so that a failure leaves no handle open.
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_EQ(damaged, SQLITE_OK) << why;
        std::unique_ptr<Session> session = sessionIn("en_US.819");
        // The connection asks for the very locale the database was created with, so the refusal
        // comes from the unreadable value and not from a mismatch.
        EXPECT_EQ(session->openDatabase(name, false, result).code, errnum::kNoSuchDatabase);
        EXPECT_EQ(session->execute("create table t ( a integer )").code, errnum::kNoCurrentDatabase);
    }
}

} // namespace
} // namespace tsn::engine::testing
