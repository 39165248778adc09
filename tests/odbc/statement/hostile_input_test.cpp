// Values, statement texts and trace files a careless or hostile application hands the driver, through
// unixODBC's driver manager (pyodbc, and ctypes on libodbc where an explicit length matters) against the
// engine: each is stored and read back whole, or refused with an error, and the connection goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/odbc/clients_fixture.h"
#include "e2e/e2e_fixture.h"

namespace {

using odbctest::DriverClients;

// Calls on libodbc itself, for what pyodbc cannot ask: texts of an explicit length, C types of choice.
constexpr const char *kDriverManagerCalls = R"PY(
import ctypes
dm = ctypes.CDLL('libodbc.so.2')
dm.SQLAllocHandle.argtypes = [ctypes.c_short, ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
dm.SQLSetEnvAttr.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
dm.SQLDriverConnect.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_short,
                                ctypes.c_void_p, ctypes.c_short, ctypes.c_void_p, ctypes.c_ushort]
dm.SQLExecDirect.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
dm.SQLFetch.argtypes = [ctypes.c_void_p]
dm.SQLGetData.argtypes = [ctypes.c_void_p, ctypes.c_ushort, ctypes.c_short, ctypes.c_void_p, ctypes.c_ssize_t,
                          ctypes.POINTER(ctypes.c_ssize_t)]
def dm_statement():
    env, dbc, stmt = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    dm.SQLAllocHandle(1, None, ctypes.byref(env))
    dm.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)
    dm.SQLAllocHandle(2, env, ctypes.byref(dbc))
    print('connect', dm.SQLDriverConnect(dbc, None, b'DSN=tsn', -3, None, 0, None, 0))
    dm.SQLAllocHandle(3, dbc, ctypes.byref(stmt))
    return stmt
)PY";

// Each test writes a Python script, runs it as a separate process against its own engine and
// checks the lines it printed. A crash in the driver thus ends the script and not the test
// program, and shows in the outcome.
class HostileInput : public DriverClients {
protected:
    void SetUp() override
    {
        DriverClients::SetUp();
        // A skip or return inside the base SetUp ends only that function, so it has to be checked
        // here before anything else is started.
        if (IsSkipped())
            return;
        if (access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "no /usr/bin/python3";
        // A fatal failure inside startEngine also returns only from that function; the macro makes
        // it end SetUp as well.
        ASSERT_NO_FATAL_FAILURE(startEngine(false));
    }

    // Runs a Python script through the driver manager, after connecting as c unless told not to; its
    // output.
    e2e::Outcome python(const std::string &name, const std::string &body, bool connect = true)
    {
        // Scripts lie in the test's own directory under the given name. attempt() in the text
        // below uses the global cur, which exists only with connect true, so a body run without
        // the connection must not call it before making one.
        const std::string script = root_ + "/" + name + ".py";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the interpreter opens it.
        std::ofstream(script) << "import pyodbc\n"
                              << (connect ? "c = pyodbc.connect('DSN=tsn', autocommit=True)\n"
                                            "cur = c.cursor()\n"
                                          : "")
                              << "def attempt(label, *args):\n"
                                 "    try:\n"
                                 "        cur.execute(*args)\n"
                                 "        print(label, 'accepted')\n"
                                 "    except pyodbc.Error as e:\n"
                                 "        print(label, 'refused', e.args[0])\n"
                              << kDriverManagerCalls << body;
        // Nothing is judged here: the caller checks the status, which is not 0 when an exception
        // escapes the script, and then the output.
        return e2e::run("/usr/bin/python3", {script}, clientEnvironment(), 600000);
    }

    // The newline is part of the search, so "rows 4" is not satisfied by "rows 40". On failure the
    // whole output is shown, including the Python traceback.
    void expectLine(const e2e::Outcome &outcome, const std::string &line)
    {
        EXPECT_NE(outcome.out.find(line + "\n"), std::string::npos) << line << "\n" << outcome.out << outcome.err;
    }
};

TEST_F(HostileInput, LongStringParametersAreKeptToTheColumnsLengthOrRefusedAndTheConnectionGoesOn)
{
    // Each character column keeps the first characters of a longer value, as many as its length.
    e2e::Outcome outcome = python("long_strings", R"PY(
for table, column, kept in [('lv', 'lvarchar(32739)', 32739), ('ch', 'char(100)', 100), ('vc', 'varchar(255)', 255)]:
    cur.execute("create table %s (k integer, v %s)" % (table, column))
    for k, text in enumerate(['x' * 32767, 'x' * 32768, '9999' * 10000, 'y' * 1048576]):
        cur.execute("insert into %s values (?, ?)" % table, k, text)
        back = cur.execute("select v from %s where k = ?" % table, k).fetchone()[0]
        print(table, 'length', len(text), back == text[:kept])
    attempt(table + ' too long', "insert into %s values (?, ?)" % table, 9, 'z' * 1048577)
    print(table, 'rows', cur.execute("select count(*) from %s" % table).fetchone()[0])
)PY");
    // The inserts are executed outside attempt(), so an unexpected refusal would raise an
    // exception and give a status other than 0.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    for (const char *table : {"lv", "ch", "vc"}) {
        // The lengths lie on both sides of 32767, the largest signed 16-bit number, and go up to 1
        // MB; 40000 is '9999' repeated 10000 times. True means that the value read back equals the
        // first characters of the text, as many as the column holds.
        for (const char *length : {"32767", "32768", "40000", "1048576"})
            expectLine(outcome, std::string(table) + " length " + length + " True");
        // One character more than 1048576 is refused, and the count of 4 shows that the refused
        // insert left no row.
        expectLine(outcome, std::string(table) + " too long refused HY090");
        expectLine(outcome, std::string(table) + " rows 4");
    }
    EXPECT_TRUE(engine_->alive());
}

TEST_F(HostileInput, StatementTextWithANulIsRefusedWholeNotCutShort)
{
    // pyodbc passes its texts as null-terminated strings: the explicit length goes through ctypes.
    e2e::Outcome outcome = python("nul_text", R"PY(
cur.execute("create table dn (k integer)")
for k in range(1, 6):
    cur.execute("insert into dn values (?)", k)
stmt = dm_statement()
for label, text in [('inner', b'delete from dn\0 where k = 3'), ('quoted', b"delete from dn where k = '3\0' or 1 = 1"),
                    ('terminator', b'delete from dn where k = 3\0')]:
    print(label, dm.SQLExecDirect(stmt, text, len(text)))
    print(label, 'rows', cur.execute("select count(*) from dn").fetchone()[0])
)PY");
    // The script compares two connections: statements go out through ctypes with their full
    // length, NUL included, and the rows are counted through pyodbc.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    expectLine(outcome, "connect 0");
    expectLine(outcome, "inner -1");
    // All five rows must remain. Had the text been cut at the NUL, "delete from dn" would have run
    // without its condition and emptied the table.
    expectLine(outcome, "inner rows 5");
    expectLine(outcome, "quoted -1");
    // Here the NUL stands inside a quoted literal, followed by a condition that is true for each
    // row, and the count again shows that nothing ran.
    expectLine(outcome, "quoted rows 5");
    // A NUL as the last byte counted is taken as the terminator. The statement runs and deletes
    // just the row with k = 3, which leaves four.
    expectLine(outcome, "terminator 0");
    expectLine(outcome, "terminator rows 4");
}

TEST_F(HostileInput, CharacterValueBeginningWithNulIsRefusedNotReadAsNull)
{
    e2e::Outcome outcome = python("nul_first", R"PY(
cur.execute("create table nf (k integer, c char(10), v varchar(10))")
attempt('char', "insert into nf values (1, ?, 'v')", '\0abc')
attempt('varchar', "insert into nf values (2, 'c', ?)", '\0abc')
attempt('inner', "insert into nf values (3, ?, ?)", 'a\0b', 'a\0b')
cur.execute("insert into nf values (4, NULL, NULL)")
print('rows', [r[0] for r in cur.execute("select k from nf order by k")],
      [r[0] for r in cur.execute("select k from nf where c is null or v is null")])
)PY");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("char refused"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("varchar refused"), std::string::npos) << outcome.out;
    // A NUL after the first character does not get the value refused: row 3 is stored, unlike the
    // two values that begin with one.
    expectLine(outcome, "inner accepted");
    // Row 4 holds real NULLs and is there for comparison. It must be the only one that the second
    // query finds; a value mistaken for NULL would add its key to that list.
    expectLine(outcome, "rows [3, 4] [4]");
}

TEST_F(HostileInput, BlobPastTheEnginesLimitIsRefusedAndTheConnectionGoesOn)
{
    // A request holds at most 64 MB: a value that fits is stored, and every larger one, BYTE or TEXT, gets
    // the same error (-610) while the connection goes on.
    e2e::Outcome outcome = python("big_blobs", R"PY(
cur.execute("create table bb (k integer, b byte, t text)")
MB = 1 << 20
for column in ('b', 't'):
    for k, size in enumerate([63 * MB, 64 * MB, 100 * MB]):
        label = '%s %d MB' % (column, size // MB)
        try:
            cur.execute("insert into bb (k, %s) values (?, ?)" % column, k, b'a' * size)
            print(label, 'stored', cur.execute("select length(%s) from bb where k = ?" % column, k).fetchone()[0])
            cur.execute("delete from bb")
        except pyodbc.Error as e:
            print(label, 'refused', e.args[0], '(-610)' in e.args[1])
        print(label, 'then', cur.execute("select count(*) from bb").fetchone()[0])
cur.execute("insert into bb (k, b) values (9, ?)", b'\x02' * MB)
print('after', [(r[0], len(r[1])) for r in cur.execute("select k, b from bb order by k")])
)PY");
    // The refusals are caught and printed inside the script, so status 0 also means that the
    // counts after them and the final insert worked on the same connection.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    for (const char *column : {"b", "t"}) {
        const std::string prefix = std::string(column) + " ";
        // 63 times 1048576 is 66060288, the length the engine itself reports, so the value arrived
        // whole.
        expectLine(outcome, prefix + "63 MB stored 66060288");
        // A value of exactly 64 MB is refused too, since it uses up the limit on its own and
        // leaves nothing for the rest of the request.
        for (const char *size : {"64", "100"})
            expectLine(outcome, prefix + size + " MB refused 22001 True");
        // The count is 0 in each case, though for two reasons: the script deletes the 63 MB row
        // after measuring it, and a refused value never became a row.
        for (const char *size : {"63", "64", "100"})
            expectLine(outcome, prefix + size + " MB then 0");
    }
    // A blob of 1 MB still goes in and comes back complete after the refusals.
    expectLine(outcome, "after [(9, 1048576)]");
    EXPECT_TRUE(engine_->alive());
}

TEST_F(HostileInput, NumberColumnsAreDeliveredAsBinary)
{
    e2e::Outcome outcome = python("binary_numbers", R"PY(
import struct
cur.execute("create table nb (i integer, f float, s smallint)")
cur.execute("insert into nb values (-7, 0.25, 300)")
stmt = dm_statement()
print('select', dm.SQLExecDirect(stmt, b'select i, f, s from nb', -3), dm.SQLFetch(stmt))
buffer, length = ctypes.create_string_buffer(16), ctypes.c_ssize_t()
for column, form in [(1, '<i'), (2, '<d'), (3, '<h')]:
    rc = dm.SQLGetData(stmt, column, -2, buffer, 16, ctypes.byref(length))
    print('column', column, rc, struct.unpack(form, buffer.raw[:length.value])[0] if rc == 0 else None)
)PY");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The two numbers are the results of SQLExecDirect and SQLFetch, both SQL_SUCCESS.
    expectLine(outcome, "select 0 0");
    // Each line gives column, return code and value. struct.unpack accepts only the exact size of
    // its format, 4, 8 and 2 bytes for the three columns, so the reported length is checked along
    // with the value.
    expectLine(outcome, "column 1 0 -7");
    expectLine(outcome, "column 2 0 0.25");
    // 300 does not fit in one byte, so both bytes of the smallint have to be delivered, in the
    // right order.
    expectLine(outcome, "column 3 0 300");
}

TEST_F(HostileInput, EscapeSequenceErrorsSayWhatIsWrong)
{
    e2e::Outcome outcome = python("escape_errors", R"PY(
for text in ["select {d '2001-02-03' from systables", "select {nosuch 1} from systables"]:
    try:
        cur.execute(text)
        print('accepted')
    except pyodbc.Error as e:
        print(e.args[0], e.args[1])
)PY");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // One message serves both mistakes in the script: the {d that is never closed, and the closed
    // {nosuch 1} with an unknown keyword.
    const std::string text = "escape sequence in braces that is not closed or not known";
    const size_t first = outcome.out.find(text);
    EXPECT_NE(first, std::string::npos) << outcome.out;
    // The search starts again just after the first hit, so the text must occur twice, once for
    // each of the two statements.
    EXPECT_NE(outcome.out.find(text, first + 1), std::string::npos) << outcome.out;
}

// A connection string with a user name and no password is refused before any server is asked; the
// message names the user, and no message shows the printf form of its text.
TEST_F(HostileInput, AUserWithoutAPasswordIsRefusedByName)
{
    // The connection is what is being tested, so python() must not open one first; the script
    // makes the attempt itself and catches the error.
    e2e::Outcome outcome = python("no_password", R"PY(
try:
    pyodbc.connect('DSN=tsn;UID=someone', autocommit=True)
    print('accepted')
except pyodbc.Error as e:
    print(e.args[0], e.args[1])
)PY", false);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("The password of user someone is wrong or missing."), std::string::npos)
        << outcome.out << outcome.err;
    // A %s left in the output would mean that the message was shown without its argument filled
    // in.
    EXPECT_EQ(outcome.out.find("%s"), std::string::npos) << outcome.out;
}

TEST_F(HostileInput, TraceToAPipeWhoseReaderHasGoneStopsAndTheProgramGoesOn)
{
    const std::string fifo = root_ + "/trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for appending, because the file is extended with an [ODBC] section and whatever it
    // already holds must stay.
    std::ofstream(root_ + "/odbc.ini", std::ios::app) << "[ODBC]\nTrace = yes\nTraceFile = " << fifo << "\n";
    // Python ignores SIGPIPE; a C program does not, so the script takes the default back. The trace's
    // reader is there when the connection starts, reads a little and goes.
    e2e::Outcome outcome = python("trace_fifo",
                                  "import os, signal\n"
                                  "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                                  "reader = os.open('" + fifo + "', os.O_RDONLY | os.O_NONBLOCK)\n"
                                  "c = pyodbc.connect('DSN=tsn')\n"
                                  "print('read', len(os.read(reader, 100)))\n"
                                  "os.close(reader)\n"
                                  "for n in range(20):\n"
                                  "    c.cursor().execute('select count(*) from systables').fetchone()\n"
                                  "print('alive')\n",
                                  false);
    // With the default action for SIGPIPE, a write to a pipe without a reader kills the process
    // unless the writer prevents it. Status 0 and the line "alive" show that the trace does not
    // bring the program down.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Connecting alone must have traced at least 100 bytes, which shows that the trace was really
    // going to the pipe before its reader left.
    expectLine(outcome, "read 100");
    expectLine(outcome, "alive");
    // The trace does not end silently: a message naming the file goes to standard error.
    EXPECT_NE(outcome.err.find("trace to " + fifo + " stopped"), std::string::npos) << outcome.err;
}

}  // namespace
