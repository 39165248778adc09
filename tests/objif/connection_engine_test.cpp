// Database information, connections and name lists on the engine, through the client API: open, reopen,
// close, stamps, frozen information, lending, databases made and dropped in the engine's data folder,
// the lists of databases and servers, and server errors reaching the callbacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "it.h"
#include "platform/miapi/failpoint.h"

// While set, array allocations that ask not to throw fail, as they do when memory runs out.
static bool failNothrowArrays = false;

// Replacing this form of operator new[] affects the whole test program, so while the flag is clear
// it must behave like the ordinary one.
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (failNothrowArrays)
        return nullptr;
    try {
        // The throwing form does the real allocation, so the memory suits the ordinary delete[].
        // Its exception has to be caught here, because one that left a noexcept function would end
        // the program.
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The two vectors grow together, one entry for each call of hear, so errors[i] and levels[i]
// describe the same event.
struct Heard {
    std::vector<std::string> errors;
    std::vector<long> levels;
};

// The user pointer must be the address of a Heard, since it is cast back unchecked. A text without
// data is stored as an empty string, because a std::string cannot be built from a null pointer.
ITCallbackResult hear(const ITErrorManager &owner, void *user, long level)
{
    auto *heard = static_cast<Heard *>(user);
    heard->errors.push_back(owner.ErrorText().Data() != nullptr ? owner.ErrorText().Data() : "");
    heard->levels.push_back(level);
    return 0;
}

// A string without data becomes "(null)", which keeps it apart from an empty one and makes a
// failed comparison readable.
std::string text(const ITString &s)
{
    return s.Data() != nullptr ? s.Data() : "(null)";
}

// The tests share three databases: cx_shop, cx_sales and cx_logged. A test that makes another must
// drop it again, because the database list test expects exactly these three.
class Connections : public e2e::InProcessSuite<Connections> {
public:
    static void prepare()
    {
        // The line is appended, so the entries already there stay and "engine" remains the first
        // server. The added name "other" is what the server list test finds second.
        std::ofstream(runtime_->root() + "/zavevozu", std::ios::app) << "other feipcpip &local tsnengine\n";
        for (const char *name : {"cx_shop", "cx_sales"}) {
            // Failures go into setupError_ instead of an assertion; if several creations fail, the
            // last one is the one named.
            if (ITDBInfo(name, ITString::Null, ITString::Null, ITString::Null).CreateDatabase() != 1)
                setupError_ = std::string("cannot create ") + name;
        }
        // This one has a log because a test runs begin work and commit work in it, which a
        // database without a log refuses.
        if (ITDBInfo("cx_logged", ITString::Null, ITString::Null, ITString::Null).CreateDatabase(MI_DB_LOG) != 1)
            setupError_ = "cannot create cx_logged";
    }

protected:
    // A failure that was armed but not used up must not strike a call of the next test.
    void TearDown() override { tsn_mi_fail_reset(); }

    // Only the database is named. The null strings for user, server and password leave these to
    // the defaults.
    static ITDBInfo info(const char *database) { return ITDBInfo(database, ITString::Null, ITString::Null, ITString::Null); }
    // Looks for the file itself, so that a creation or a drop is confirmed by something other than
    // the client API's own answer.
    static bool exists(const std::string &database) { return std::filesystem::exists(runtime_->databaseFile(database)); }
};

TEST_F(Connections, DefaultInformationNamesTheDefaultServerAndTheDemonstrationDatabase)
{
    ITDBInfo defaults;
    EXPECT_EQ(text(defaults.GetSystem()), "engine");
    EXPECT_EQ(text(defaults.GetDatabase()), "dodaza_vuzo");
    EXPECT_EQ(defaults.GetUser().Data(), nullptr);
    EXPECT_NE(defaults.GetDBLocaleName().Data(), nullptr);

    // The third argument is the server. Naming one here must not change the default server of the
    // process, which the last check of this test asks for.
    ITDBInfo elsewhere("cx_shop", ITString::Null, "other", ITString::Null);
    EXPECT_EQ(text(elsewhere.GetSystem()), "other");
    EXPECT_EQ(text(elsewhere.GetDatabase()), "cx_shop");
    EXPECT_STREQ(mi_sysname(nullptr), "engine") << "the default server is set back";
}

TEST_F(Connections, OpenFreezesTheInformationAndRefusesOtherInformation)
{
    ITDBInfo shop = info("cx_shop");
    ITConnection conn;
    Heard heard;
    conn.AddCallback(hear, &heard);
    ASSERT_EQ(conn.Open(shop), 1);
    EXPECT_EQ(conn.IsOpen(), 1);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
    EXPECT_EQ(shop.Frozen(), 1);
    EXPECT_EQ(shop.SetUser("someone"), 0);
    EXPECT_EQ(shop.Freeze(), 0);
    // Freezing belongs to the shared information, not to its contents: the copy has the same
    // contents but can be changed, while the assigned object is as frozen as its source.
    ITDBInfo copy(shop);
    EXPECT_EQ(copy.Frozen(), 0) << "a copy is independent";
    EXPECT_EQ(copy.SetDatabase("cx_sales"), 1);
    // Read through the original, to show that the change to cx_sales stayed in the copy.
    EXPECT_EQ(text(shop.GetDatabase()), "cx_shop");
    ITDBInfo shared;
    shared = shop;
    EXPECT_EQ(shared.Frozen(), 1) << "an assignment shares";

    // This is a new object with equal contents, so the connection must compare the parameters and
    // not the identity of the information.
    EXPECT_EQ(conn.Open(info("cx_shop")), 1) << "the same information again";
    EXPECT_TRUE(heard.errors.empty());
    // The copy now differs in the database name alone, and that is enough for a refusal. The
    // refusal is reported once and leaves the connection open.
    EXPECT_EQ(conn.Open(copy), 0);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_EQ(heard.errors[0], "The connection is already open with other connection parameters.");
    EXPECT_EQ(conn.IsOpen(), 1);
    EXPECT_EQ(conn.SetDBInfo(copy), 0);

    // Later server errors are still recorded on the connection.
    EXPECT_EQ(mi_exec(conn.GetConn(), "selct 1", 0), -1);
    ASSERT_EQ(heard.errors.size(), 2u);
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // text starts with the SQLSTATE and the error number.
    EXPECT_EQ(heard.errors[1].rfind("X42000 -201: ", 0), 0u) << heard.errors[1];
    EXPECT_EQ(text(conn.SqlState()), "42000");
    EXPECT_EQ(heard.levels[1], MI_LEVEL_ERROR);
}

TEST_F(Connections, ServerErrorsReachTheCallbacksWithTextAndSqlstate)
{
    // The constructor that takes information opens the connection at once, so the test asserts
    // IsOpen instead of calling Open.
    ITConnection conn(info("cx_shop"));
    ASSERT_EQ(conn.IsOpen(), 1);
    Heard heard;
    conn.AddCallback(hear, &heard);
    EXPECT_EQ(mi_exec(conn.GetConn(), "select x from no_such_table", 0), -1);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_NE(heard.errors[0].find("no_such_table"), std::string::npos) << heard.errors[0];
    EXPECT_EQ(text(conn.SqlState()), "42000") << "a missing table is an access-rule violation";
    EXPECT_EQ(conn.Error(), 1);

    // A database that is not there: the server's error reaches the connection being opened.
    ITConnection missing;
    Heard failed;
    // The callback is added before Open, so that it hears the errors of the opening itself.
    missing.AddCallback(hear, &failed);
    EXPECT_EQ(missing.Open(info("cx_nowhere")), 0);
    EXPECT_EQ(missing.IsOpen(), 0);
    // At least one error is asked for, not exactly one, because a server error may be followed by
    // its ISAM error. The assertion also guards the index below.
    ASSERT_GE(failed.errors.size(), 1u);
    EXPECT_NE(failed.errors[0].find(" -329: "), std::string::npos) << failed.errors[0];
}

TEST_F(Connections, CloseKeepsTheConnectionForAReconnectAndChangesTheStamp)
{
    ITConnection conn(info("cx_shop"));
    ASSERT_EQ(conn.IsOpen(), 1);
    // This is a copy taken by value and keeps the stamp as it was before the close. The reference
    // on the next line follows the connection's own stamp as it changes.
    const ITConnectionStamp before = conn.GetStamp();
    const ITConnectionStamp &current = conn.GetStamp();
    EXPECT_EQ(before.Equal(conn.GetStamp()), 1);
    mi_connection *kept = conn.GetConn();

    EXPECT_EQ(conn.Close(), 1);
    EXPECT_EQ(conn.IsOpen(), 0);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNotOpen);
    EXPECT_EQ(conn.Close(), 1) << "closing a closed connection";
    // A stamp has a connection part and a transaction part. Closing changes only the second, so
    // the first comparison still holds, while Equal, which needs both, fails.
    EXPECT_EQ(before.EqualConnInstance(conn.GetStamp()), 1);
    EXPECT_EQ(before.EqualTransactionInstance(conn.GetStamp()), 0);
    EXPECT_EQ(before.Equal(conn.GetStamp()), 0);
    // A reference taken before the close still names the connection's current stamp.
    EXPECT_EQ(&current, &conn.GetStamp());
    EXPECT_EQ(current.Equal(conn.GetStamp()), 1);
    EXPECT_EQ(before.EqualTransactionInstance(current), 0);
    EXPECT_EQ(conn.GetConn(), kept);

    // Reopening needs no new connection: an mi_open armed to fail is not called.
    tsn_mi_fail_next("mi_open", -406);
    // Open without an argument uses the information the connection already holds, and the same
    // mi_connection comes back into use.
    EXPECT_EQ(conn.Open(), 1);
    EXPECT_EQ(conn.GetConn(), kept);
    // Running a statement proves that the server answers again, which IsOpen alone would not show.
    EXPECT_EQ(mi_exec(conn.GetConn(), "create table reopened (a integer)", 0), 0) << "the session is there again";
    EXPECT_EQ(before.EqualConnInstance(conn.GetStamp()), 1);

    ITConnection other(info("cx_sales"));
    // The connection part differs between two connection objects, so a stamp cannot be mistaken
    // for that of another connection.
    EXPECT_EQ(before.EqualConnInstance(other.GetStamp()), 0);
    EXPECT_EQ(conn.Close(), 1);
    EXPECT_EQ(conn.Open(info("cx_sales")), 0) << "a closed connection reopens only its own information";
}

TEST_F(Connections, TheConnectionIsLentToOneBorrowerAtATime)
{
    ITConnection conn(info("cx_shop"));
    ASSERT_EQ(conn.IsOpen(), 1);
    // From here until CheckInConn the connection is lent: a second borrower gets null and Close is
    // refused, so nobody can close it under the borrower.
    mi_connection *lent = conn.CheckOutConn();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(conn.CheckOutConn(), nullptr);
    EXPECT_EQ(conn.Close(), 0) << "not while lent";
    EXPECT_EQ(conn.IsOpen(), 1);

    ITDBNameList list;
    Heard heard;
    list.AddCallback(hear, &heard);
    // Filling a list borrows the connection, so it fails while someone else holds it. The error
    // goes to the callbacks of the list, and its text speaks of a connection that is not open
    // although IsOpen still gives 1.
    EXPECT_EQ(list.Create(conn), 0);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_EQ(heard.errors[0], "The connection is not open.");

    EXPECT_EQ(conn.CheckInConn(), 1);
    EXPECT_EQ(conn.Close(), 1);
    EXPECT_EQ(conn.CheckOutConn(), nullptr) << "a closed connection lends nothing";
}

TEST_F(Connections, FailuresOfTheClientApiReturnZero)
{
    ITConnection conn;
    tsn_mi_fail_next("mi_open", 0);
    EXPECT_EQ(conn.Open(info("cx_shop")), 0);
    EXPECT_EQ(conn.IsOpen(), 0);

    ITConnection opened(info("cx_shop"));
    ASSERT_EQ(opened.IsOpen(), 1);
    // The failures are armed one by one, in the order of the calls: Close goes through mi_logout
    // and the Open after it through mi_server_reconnect. That Open has to reconnect at all shows
    // that the failed logout did not leave the connection counted as open.
    tsn_mi_fail_next("mi_logout", 0);
    EXPECT_EQ(opened.Close(), 0);
    tsn_mi_fail_next("mi_server_reconnect", 0);
    EXPECT_EQ(opened.Open(), 0);
    EXPECT_EQ(opened.IsOpen(), 0);

    // Creating a database first needs a connection to the server. When that fails nothing may be
    // left in the data folder, hence the check for the file.
    tsn_mi_fail_next("mi_server_connect", 0);
    EXPECT_EQ(info("cx_never").CreateDatabase(), 0);
    EXPECT_FALSE(exists("cx_never"));

    // The cast picks the constructor that takes a mi_connection. Wrapping null still gives a
    // usable object, one that is not open and carries the reason as its error text.
    ITConnection wrapped(static_cast<mi_connection *>(nullptr));
    EXPECT_EQ(wrapped.IsOpen(), 0);
    EXPECT_EQ(text(wrapped.ErrorText()), "The object has no connection to the server.");
}

TEST_F(Connections, AWrappedConnectionHearsItsEventsAndFollowsTheTransactionState)
{
    // Opened outside ITConnection and wrapped afterwards. The statements below go to the raw
    // pointer, so the wrapper can follow the transaction only by what it hears from the
    // connection.
    mi_connection *raw = mi_open("cx_logged", nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    ITConnection conn(raw);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
    ASSERT_EQ(mi_exec(raw, "begin work", 0), 0);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransActive);
    ASSERT_EQ(mi_exec(raw, "commit work", 0), 0);
    EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);

    Heard heard;
    conn.AddCallback(hear, &heard);
    EXPECT_EQ(mi_exec(raw, "selct", 0), -1);
    EXPECT_EQ(heard.errors.size(), 1u);
}

// In an ANSI database the server begins a transaction with the first statement: the connection follows
// it, so that its commands commit or roll back the work, a commit leaves it free to close, and the next
// connection finds what was committed.
TEST_F(Connections, AnAnsiDatabasesTransactionsAreFollowedAndEndedByTheConnection)
{
    // This database is made for this test alone and dropped at its end, after both connections
    // have been closed.
    ASSERT_EQ(info("cx_ansi").CreateDatabase(MI_DB_ANSI), 1);
    {
        ITConnection conn(info("cx_ansi"));
        ITQuery q(conn);
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
        // No begin work is sent anywhere: even creating a table makes the state active, and the
        // table must be committed to outlive the rollback that follows.
        ASSERT_EQ(q.ExecForStatus("create table kept (n integer)"), 1) << text(q.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransActive);
        EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransCommit), 1) << text(conn.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);

        ASSERT_EQ(q.ExecForStatus("insert into kept values (1)"), 1) << text(q.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransActive);
        // Takes back the row with 1 but not the table, which was committed before.
        EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransRollback), 1) << text(conn.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);

        ITStatement s(conn);
        ASSERT_EQ(s.Prepare("insert into kept values (?)"), 1) << text(s.ErrorText());
        ITValue *p = s.Param(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->FromPrintable("2"), 1);
        // Param gives the caller a reference, to be released once the value is set. The statement
        // keeps its own and still runs with 2.
        p->Release();
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransActive);
        // Asking for ITTransNone while work is active commits it, as the row with 2 found by the
        // second connection proves.
        EXPECT_EQ(conn.SetTransaction(ITConnection::ITTransNone), 1) << text(conn.ErrorText());
        EXPECT_EQ(conn.GetTransactionState(), ITConnection::ITTransNone);
        s.Drop();
        EXPECT_EQ(conn.Close(), 1) << text(conn.ErrorText());
    }
    ITConnection again(info("cx_ansi"));
    ITQuery q(again);
    // Of the two inserted rows only the second was committed, so the count is 1 and the maximum 2.
    // Had the rollback failed, the count would be 2.
    ITRow *row = q.ExecOneRow("select count(*), max(n) from kept");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    ITValue *count = row->Column(0);
    ITValue *largest = row->Column(1);
    ASSERT_NE(count, nullptr);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(text(count->Printable()), "1");
    EXPECT_EQ(text(largest->Printable()), "2");
    count->Release();
    largest->Release();
    row->Release();
    // The select has begun a transaction too, so it is ended before the close.
    EXPECT_EQ(again.SetTransaction(ITConnection::ITTransNone), 1) << text(again.ErrorText());
    EXPECT_EQ(again.Close(), 1) << text(again.ErrorText());
    EXPECT_EQ(info("cx_ansi").DropDatabase(), 1);
}

TEST_F(Connections, DatabasesAreCreatedAndDroppedInTheEnginesDataFolder)
{
    ITDBInfo fresh = info("cx_fresh");
    Heard heard;
    fresh.AddCallback(hear, &heard);
    ASSERT_EQ(fresh.CreateDatabase(MI_DB_LOG), 1);
    EXPECT_TRUE(exists("cx_fresh"));
    EXPECT_EQ(text(fresh.WarningText()).substr(0, 3), "W01") << "a database with a log is announced by a warning";
    // Emptied so that the count below covers only the second, failing creation and not what the
    // first one reported.
    heard.errors.clear();
    EXPECT_EQ(fresh.CreateDatabase(), 0) << "it exists";
    ASSERT_EQ(heard.errors.size(), 2u) << "the error, then its ISAM error";
    EXPECT_NE(heard.errors[0].find(" -330: "), std::string::npos) << heard.errors[0];
    EXPECT_NE(text(fresh.IsamErrorText()).find("ISAM error -17: "), std::string::npos) << text(fresh.IsamErrorText());
    EXPECT_EQ(fresh.DropDatabase(), 1);
    EXPECT_FALSE(exists("cx_fresh"));
    // The database is gone by now, so a second drop fails instead of passing silently.
    EXPECT_EQ(fresh.DropDatabase(), 0);
}

TEST_F(Connections, TheDatabaseListHoldsTheEnginesDatabasesAndWalksBothWays)
{
    ITDBNameList list;
    ASSERT_EQ(list.Create(), 1);
    std::vector<std::string> names;
    // A string without data marks the end of the list; an empty name would not stop the loop.
    for (ITString name = list.NextDBName(); name.Data() != nullptr; name = list.NextDBName())
        names.push_back(name.Data());
    const std::vector<std::string> expected = {"cx_logged@engine", "cx_sales@engine", "cx_shop@engine"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.NextDBName().Data(), nullptr);
    // The position lies between names. Past the end, a step back gives the last name, and a step
    // forward followed by one back gives the same name twice.
    EXPECT_EQ(text(list.PreviousDBName()), "cx_shop@engine");

    // Names are compared without regard to case. A name without a server is matched against the
    // listed ones, while one with a server must name the server of the list.
    EXPECT_EQ(list.IsDBName("CX_SHOP"), 1);
    EXPECT_EQ(list.IsDBName("cx_shop@engine"), 1);
    EXPECT_EQ(list.IsDBName("cx_shop@other"), 0);
    EXPECT_EQ(list.IsDBName("cx_none"), 0);

    ITDBNameList copy(list);
    copy.Reset();
    EXPECT_EQ(list.PreviousDBName().Data(), nullptr) << "copies share the position";
    EXPECT_EQ(text(copy.NextDBName()), "cx_logged@engine");
    EXPECT_EQ(text(list.PreviousDBName()), "cx_logged@engine");
    // An assigned handle shares the list too, and keeps it when the handles it came from go.
    ITDBNameList assigned;
    {
        // This handle is destroyed at the end of the block, leaving the assigned one to keep the
        // list alive.
        ITDBNameList first(list);
        assigned = first;
    }
    assigned.Reset();
    EXPECT_EQ(text(assigned.NextDBName()), "cx_logged@engine");
    // The other handle has just read cx_logged, so the shared position now stands before cx_sales.
    EXPECT_EQ(text(list.NextDBName()), "cx_sales@engine");

    ITDBNameList named;
    ASSERT_EQ(named.Create("other"), 1);
    EXPECT_EQ(text(named.NextDBName()), "cx_logged@other");
    // A failed Create also empties the list: cx_logged@other was readable before, and now nothing
    // is.
    EXPECT_EQ(named.Create("nosuch"), 0);
    EXPECT_EQ(named.NextDBName().Data(), nullptr);

    ITConnection conn(info("cx_shop"));
    Heard heard;
    conn.AddCallback(hear, &heard);
    ITDBNameList over;
    // The list borrows an open connection for the time of Create only. The checks below show that
    // the connection's own callbacks work again and that it can be lent anew.
    ASSERT_EQ(over.Create(conn), 1);
    EXPECT_EQ(text(over.NextDBName()), "cx_logged@engine");
    // The connection hears its own events again afterwards.
    EXPECT_EQ(mi_exec(conn.GetConn(), "selct", 0), -1);
    EXPECT_EQ(heard.errors.size(), 1u);
    EXPECT_EQ(conn.CheckOutConn(), conn.GetConn()) << "given back";
}

TEST_F(Connections, TheServerListHoldsTheServersOfTheConnectivityFile)
{
    ITSystemNameList servers;
    // Before Create the list is empty, and both searching and stepping must cope with that.
    EXPECT_EQ(servers.IsSystemName("engine"), 0) << "not filled yet";
    EXPECT_EQ(servers.PreviousSystemName().Data(), nullptr);
    ASSERT_EQ(servers.Create(), 1);
    EXPECT_EQ(text(servers.NextSystemName()), "engine");
    EXPECT_EQ(text(servers.NextSystemName()), "other");
    EXPECT_EQ(servers.NextSystemName().Data(), nullptr);
    EXPECT_EQ(text(servers.PreviousSystemName()), "other");
    EXPECT_EQ(servers.IsSystemName("OTHER"), 1);
    EXPECT_EQ(servers.IsSystemName("third"), 0);
    {
        // Copies and assigned handles share the list and its position, and keep it after the first goes.
        auto *first = new ITSystemNameList(servers);
        ITSystemNameList assigned;
        assigned = *first;
        delete first;
        assigned.Reset();
        EXPECT_EQ(text(servers.NextSystemName()), "engine");
        EXPECT_EQ(text(assigned.NextSystemName()), "other");
        EXPECT_EQ(assigned.IsSystemName("engine"), 1);
        assigned.Reset();
    }

    // The flag is set around this one call and the result is kept in a variable, so that no
    // allocation made by the test framework's checks fails with it.
    failNothrowArrays = true;
    const int withoutMemory = servers.Create();
    failNothrowArrays = false;
    EXPECT_EQ(withoutMemory, 0);
    // A Create that runs out of memory leaves an empty list, not the old names. The next Create
    // fills it again.
    EXPECT_EQ(servers.NextSystemName().Data(), nullptr);
    EXPECT_EQ(servers.IsSystemName("engine"), 0);
    ASSERT_EQ(servers.Create(), 1);
    EXPECT_EQ(text(servers.NextSystemName()), "engine");

    // The very first request for a server name fails here, so Create finds none, returns 0 and
    // again leaves the list empty.
    tsn_mi_fail_next("mi_get_next_sysname", 0);
    EXPECT_EQ(servers.Create(), 0) << "no server found";
    EXPECT_EQ(servers.NextSystemName().Data(), nullptr);
}

} // namespace
