// The driver library through unixODBC's own clients (isql, iusql, pyodbc) against the engine, and the
// linked-in driver's connect, PAM exchange and disconnect against the same engine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tests/odbc/clients_fixture.h"
#include "e2e/e2e_fixture.h"
#include "odbc/connection/attributes.h"
#include "odbc/connection/connstr.h"
#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::DriverClients;
using odbctest::LinkedDriver;
using odbctest::kPamAnswer;

// Goes through the driver manager, so the data source and driver entries come from the environment
// the fixture builds, not from the handles of this process.
TEST_F(DriverClients, IsqlAndIusqlConnectAndDisconnect)
{
    startEngine(false);
    for (const char *program : {"/usr/bin/isql", "/usr/bin/iusql"}) {
        // With -v the client prints the diagnostics in full, which the refused case below needs in
        // order to find the database name in the output.
        e2e::Outcome outcome = e2e::run(program, {"-v", "tsn"}, clientEnvironment());
        EXPECT_EQ(outcome.status, 0) << program << "\n" << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("Connected!"), std::string::npos) << program << "\n" << outcome.out;
    }
    // The data source exists but its database does not. The server's message has to come through
    // the driver and the driver manager with the name in it, and the engine has to outlive the
    // refusal.
    e2e::Outcome refused = e2e::run("/usr/bin/isql", {"-v", "wrongdb"}, clientEnvironment());
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("nosuchdb"), std::string::npos) << refused.out << refused.err;
    EXPECT_TRUE(engine_->alive());
}

TEST_F(DriverClients, PyodbcConnectsReadsInfoAndGetsTheState)
{
    // Only the interpreter is looked for. Where it is present without the pyodbc module, the
    // script fails and so does the status check.
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/client.py";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it. The second connection uses a full string without a data source and
    // with short keywords such as SERV and PRO.
    std::ofstream(script) << "import pyodbc\n"
                             "c = pyodbc.connect('DSN=tsn')\n"
                             "print('dsn', c.getinfo(pyodbc.SQL_DBMS_NAME), c.getinfo(pyodbc.SQL_DBMS_VER))\n"
                             "c.close()\n"
                             "c = pyodbc.connect('DRIVER={Tessaran};SERVER=engine;DATABASE=odbcdb;HOST=h;SERV=s;PRO=p;UID=joe;PWD=pw')\n"
                             "print('string', c.getinfo(pyodbc.SQL_DRIVER_NAME), c.getinfo(pyodbc.SQL_USER_NAME))\n"
                             "c.close()\n"
                             "try:\n"
                             "    pyodbc.connect('DSN=wrongdb')\n"
                             "except pyodbc.Error as e:\n"
                             "    print('state', e.args[0])\n";
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // Only the start of the version is compared, so the digits after "09." may change without
    // breaking the test.
    EXPECT_NE(outcome.out.find("dsn Tessaran 09."), std::string::npos) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("string tsnodbc.so joe"), std::string::npos) << outcome.out << outcome.err;
    // The exception's first argument is the SQLSTATE, so this shows the state that a refused
    // database has after passing through the driver manager.
    EXPECT_NE(outcome.out.find("state 42000"), std::string::npos) << outcome.out << outcome.err;
}

// The call-back of the PAM test: answers the server's prompt.
int answerPrompt(int type, void *response, int size, int *length, void *, int, int *)
{
    // Other message types are left without an answer, with the response and its length untouched,
    // and still return 0 for success.
    if (type == 1 || type == 2) {
        // The copy is limited to the size the driver passes in. The length reported next, -3,
        // equals SQL_NTS and marks the answer as a terminated string instead of giving a count.
        std::snprintf(static_cast<char *>(response), static_cast<size_t>(size), "%s", kPamAnswer);
        *length = -3;
    }
    return 0;
}

// Answers every message type, and gives the length as a count: 5 for "wrong". Together with the
// other call-back this covers both ways to report a length.
int answerWrongly(int type, void *response, int size, int *length, void *, int, int *)
{
    std::snprintf(static_cast<char *>(response), static_cast<size_t>(size), "%s", "wrong");
    *length = 5;
    return 0;
}


TEST_F(LinkedDriver, PamEngineIsAnsweredThroughTheCallback)
{
    startEngine(true);
    odbctest::Connection c;
    // The attributes below hand over the addresses of these buffers, so the buffers must live
    // until the connect has finished.
    char response[64] = {};
    SQLINTEGER responseLength = 0;
    char challenge[64] = {};
    // The results of these calls are not checked. A setting that was refused would show up as a
    // failed connect below.
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamFunction, reinterpret_cast<SQLPOINTER>(&answerPrompt), 0);
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamResponseBuf, response, 0);
    // SQL_IS_INTEGER is required for the buffer lengths: with SQL_NTS the driver refuses them with
    // HY105. The 64 bytes are below the 512 to which larger response lengths are cut.
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamResponseBufLen, reinterpret_cast<SQLPOINTER>(sizeof response),
                      SQL_IS_INTEGER);
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamResponseLen, &responseLength, 0);
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamChallengeBuf, challenge, 0);
    SQLSetConnectAttr(c.dbc, odbc::kAttrPamChallengeBufLen, reinterpret_cast<SQLPOINTER>(sizeof challenge),
                      SQL_IS_INTEGER);
    SQLCHAR in[] = "DSN=tsn;CONNECTDATABASE=no";
    ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    // The challenge buffer now holds the prompt the server sent during the exchange, which shows
    // that the text reaches the application and not only the call-back.
    EXPECT_STREQ(challenge, "Password: ");
    // Connected: the handle cannot be freed, a second connect is refused, a statement can be had.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c.dbc), SQL_ERROR);
    EXPECT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "08002");
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    // The statement is still allocated here. Disconnecting frees it together with the session, so
    // its handle must not be used afterwards.
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "08003");

    // A wrong answer is refused by the server.
    odbctest::Connection wrong;
    // A connection of its own is used because the attributes stay with the handle. The response
    // buffer is shared with the first connection, which is finished with it.
    SQLSetConnectAttr(wrong.dbc, odbc::kAttrPamFunction, reinterpret_cast<SQLPOINTER>(&answerWrongly), 0);
    SQLSetConnectAttr(wrong.dbc, odbc::kAttrPamResponseBuf, response, 0);
    SQLSetConnectAttr(wrong.dbc, odbc::kAttrPamResponseBufLen, reinterpret_cast<SQLPOINTER>(sizeof response),
                      SQL_IS_INTEGER);
    SQLSetConnectAttr(wrong.dbc, odbc::kAttrPamResponseLen, &responseLength, 0);
    EXPECT_EQ(SQLDriverConnect(wrong.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_ERROR);
    SQLINTEGER refused = 0;
    odbctest::sqlState(SQL_HANDLE_DBC, wrong.dbc, &refused);
    // The code comes from the server, so the wrong answer did travel there and was judged by it.
    EXPECT_EQ(refused, -1809);

    // Without a call-back the connect ends with another code than a wrong answer does, so an
    // application can tell a missing call-back from a refused password.
    odbctest::Connection without;
    EXPECT_EQ(SQLDriverConnect(without.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_ERROR);
    SQLINTEGER native = 0;
    odbctest::sqlState(SQL_HANDLE_DBC, without.dbc, &native);
    EXPECT_EQ(native, -11060);
    EXPECT_TRUE(engine_->alive());
}

TEST_F(LinkedDriver, DriverConnectChecksAndCompletedString)
{
    startEngine(false);
    odbctest::Connection c;
    SQLCHAR in[] = "DSN=tsn;UID=joe;PWD=pw;CURB=1";
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    // The completion modes of ODBC run from 0 to 3, so 4 is the first invalid one. The refusal
    // leaves the handle unconnected, and the same handle connects further down.
    EXPECT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, out, sizeof out, &length, 4), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY110");
    odbctest::Connection incomplete;
    SQLCHAR missing[] = "DRIVER={Tessaran};SERVER=engine;DATABASE=odbcdb";
    // The window handle is null, so the missing keywords cannot be asked for and the call fails
    // instead of completing the string.
    EXPECT_EQ(SQLDriverConnect(incomplete.dbc, nullptr, missing, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_ERROR);
    SQLINTEGER native = 0;
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, incomplete.dbc, &native), "HY000");
    EXPECT_EQ(native, -11060);
    // The message names what is missing, so that the user need not guess among the required keywords.
    const struct {
        const char *input;
        const char *names;
    } lacking[] = {
        {"DRIVER={Tessaran};SERVER=engine;DATABASE=odbcdb", "Missing: HOST, SERVICE, PROTOCOL."},
        {"DRIVER={Tessaran};SERVER=engine;HOST=h;SERVICE=s;DATABASE=odbcdb", "Missing: PROTOCOL."},
        {"DRIVER={Tessaran};HOST=h;SERVICE=s;PROTOCOL=p", "Missing: DATABASE, SERVER."},
    };
    for (const auto &l : lacking) {
        // Each input gets a fresh connection, so no keyword of an earlier attempt can fill a gap
        // in a later one.
        odbctest::Connection attempt;
        SQLCHAR *text = reinterpret_cast<SQLCHAR *>(const_cast<char *>(l.input));
        ASSERT_EQ(SQLDriverConnect(attempt.dbc, nullptr, text, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
                  SQL_ERROR);
        SQLCHAR state[6], message[512];
        SQLSMALLINT size = 0;
        // The record is read directly because the message text is needed here, and the fixture's
        // helper gives only the state and the native code.
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, attempt.dbc, 1, state, &native, message, sizeof message, &size),
                  SQL_SUCCESS);
        const std::string said(reinterpret_cast<char *>(message));
        // The end of the text is compared, which leaves room for whatever prefix and wording come
        // before the list.
        EXPECT_TRUE(said.ends_with(l.names)) << l.input << ": " << said;
    }
    SQLCHAR tooShort[10];
    // Ten bytes hold nine characters and the terminator, "DSN=tsn;U". The cut is only a warning:
    // the connection is open, so it has to be disconnected before the same handle can connect
    // again.
    ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, tooShort, sizeof tooShort, &length, SQL_DRIVER_PROMPT),
              SQL_SUCCESS_WITH_INFO)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    EXPECT_STREQ(reinterpret_cast<char *>(tooShort), "DSN=tsn;U");
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "01004");
    // The length from the cut call is kept for comparison with the whole string below. Both must
    // be equal, because an application uses this number to size its next buffer.
    const SQLSMALLINT full = length;
    ASSERT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT), SQL_SUCCESS);
    const std::string completed(reinterpret_cast<char *>(out));
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(completed.size()));
    EXPECT_EQ(full, length);
    // The mask has five asterisks for a password of two characters, so it does not show the length
    // either.
    EXPECT_NE(completed.find("PWD=*****;"), std::string::npos) << completed;
    EXPECT_EQ(completed.find("pw;"), std::string::npos) << completed;
    // Keywords that the input gave and that are not required must also come back, or the completed
    // string would not open the same kind of connection.
    EXPECT_NE(completed.find("CURB=1;"), std::string::npos) << completed;
}

TEST_F(LinkedDriver, ConnectionWhoseEngineIsGoneCanBeDisconnectedAndFreed)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    // The server goes away while the session is open. The disconnect that follows may succeed or
    // fail, and the test accepts both.
    engine_.reset();
    // Whatever the server's end gives, a failure is explained and the session is over.
    if (SQLDisconnect(c.dbc) == SQL_ERROR) {
        EXPECT_NE(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "");
    }
    // The second call must find no session, whichever way the first one ended. Otherwise the
    // handle could never be freed after the loss of a server.
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "08003");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c.dbc), SQL_SUCCESS);
    // The test has freed the handle itself, so the connection object must not keep it when it goes
    // out of scope.
    c.dbc = nullptr;
}

TEST_F(LinkedDriver, DisconnectedConnectionHasItsDefaultsAndTheLayerCanBeRestarted)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    ASSERT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
    // The reference looks into the handle's own block. It shows that disconnecting puts back the
    // defaults, so the settings of one data source do not leak into the next connect on the same
    // handle.
    const odbc::ConnInfo &info = static_cast<odbc::DbcBlock *>(c.dbc)->info;
    EXPECT_EQ(info.cursor_behavior, odbc::kCursorClose);
    EXPECT_EQ(info.fetch_buffer_size, odbc::kDefaultFetchBufferSize);
    EXPECT_EQ(info.optimize_autocommit, 1);
    // Ends the layer while the process goes on, with no session open. The next connect, on the
    // same handle, has to start it again by itself.
    odbc::endAssociationLayer();
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

// A completed string longer than the driver's own limit on input reaches a buffer that holds it whole,
// and its length counts bytes narrow and characters wide.
TEST_F(LinkedDriver, CompletedStringIsDeliveredWhole)
{
    startEngine(false);
    // These four long values come to about 900 characters, and the other keywords of the completed
    // string take it beyond 1024.
    const std::string long259(259, 'd'), long256(256, 'o'), long128(128, 't');
    // One d is dropped because the accented letter takes its place as the first character: 1 + 258
    // makes 259 characters again, though 260 bytes in UTF-8. The two units are what the narrow and
    // the wide half of the test tell apart.
    const std::string rest = long259.substr(1) + ";TDLL=" + long259 + ";OPT=" + long256 + ";TOPT=" + long128;
    // CLOC names the client locale, so the two bytes after DESC are read as one accented letter.
    const std::string in = "DSN=tsn;CLOC=en_US.utf8;DESC=\xC3\xA9" + rest;
    odbctest::Connection narrow;
    SQLCHAR out[4096] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLDriverConnect(narrow.dbc, nullptr, (SQLCHAR *)in.c_str(), SQL_NTS, out, sizeof out, &length,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, narrow.dbc);
    const std::string completed(reinterpret_cast<char *>(out));
    // Without this check the test could pass on a string too short to say anything about the
    // limit.
    EXPECT_GT(completed.size(), 1024u);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(completed.size()));
    EXPECT_NE(completed.find("DESC=\xC3\xA9"), std::string::npos);
    EXPECT_EQ(SQLDisconnect(narrow.dbc), SQL_SUCCESS);

    odbctest::Connection wide;
    const std::u16string wideIn = u"DSN=tsn;CLOC=en_US.utf8;DESC=\u00e9" + std::u16string(rest.begin(), rest.end());
    SQLWCHAR wideOut[4096] = {};
    // The buffer size of the wide call counts characters, not bytes, hence 4096 and not the size
    // of the array.
    ASSERT_EQ(SQLDriverConnectW(wide.dbc, nullptr, (SQLWCHAR *)wideIn.c_str(), SQL_NTS, wideOut, 4096, &length,
                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, wide.dbc);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::u16string(reinterpret_cast<char16_t *>(wideOut)).size()));
    EXPECT_GT(length, 1024);
    // A buffer one character short cuts it with the warning, and the length stays the whole one.
    const SQLSMALLINT whole = length;
    // The first wide connect succeeded, so its session must end before the handle is used for the
    // call with the shorter buffer.
    EXPECT_EQ(SQLDisconnect(wide.dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLDriverConnectW(wide.dbc, nullptr, (SQLWCHAR *)wideIn.c_str(), SQL_NTS, wideOut, whole, &length,
                                SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, wide.dbc), "01004");
    EXPECT_EQ(length, whole);
    // The terminator takes one of the units offered, so one unit less than the whole text arrives.
    // A whole of 1100, for example, gives 1099.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(wideOut)).size(), static_cast<size_t>(whole - 1));
    EXPECT_EQ(SQLDisconnect(wide.dbc), SQL_SUCCESS);
}

TEST_F(LinkedDriver, TypedPasswordIsKeptInTheClientCodeSetOfTheString)
{
    // No engine is started: the string is parsed directly into a local block, and the handle is
    // needed only as the context of the call.
    odbctest::Connection c;
    odbc::ConnInfo info;
    int32_t word = 0;
    // The string's CLIENT_LOCALE decides, wherever it stands.
    EXPECT_EQ(odbc::processDlgString(static_cast<odbc::DbcBlock *>(c.dbc), info,
                                     L"UID=u;PWD=caf\u00e9;CLIENT_LOCALE=en_US.utf8", word),
              0);
    // The password is kept as wide characters that each hold one byte of the client code set. The
    // letter U+00E9 thus becomes the two elements C3 and A9, although the locale that asks for
    // UTF-8 stands after the password in the string.
    EXPECT_STREQ(info.pwd, L"caf\xc3\xa9");
}

TEST_F(LinkedDriver, UnknownKeywordConnectsWithAWarning)
{
    startEngine(false);
    odbctest::Connection c;
    // The unknown keyword stands in the middle, so the test also shows that parsing goes on after
    // it: the CURB=1 behind it still takes effect.
    SQLCHAR in[] = "DSN=tsn;Foo=1;CURB=1";
    ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    // The warning has to be read before the disconnect, since a new call on the handle starts with
    // fresh diagnostics.
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "01S00");
    EXPECT_EQ(static_cast<odbc::DbcBlock *>(c.dbc)->info.cursor_behavior, odbc::kCursorPreserve);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

TEST_F(LinkedDriver, ConnectLengthsAreChecked)
{
    // Only a server entry is written and no engine is started. The refusals below therefore have
    // to come from the driver's own checks, before it tries to reach a server.
    writeServer("engine svtlitcp 127.0.0.1 1");
    odbctest::Connection c;
    const std::string longUser(33, 'u');
    const std::string longDsn(129, 'd');
    EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, (SQLCHAR *)longUser.c_str(), SQL_NTS, (SQLCHAR *)"p", SQL_NTS),
              SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "28000");
    EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)longDsn.c_str(), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY090");
    // A user name without a password is refused with the same state as a user name that is too
    // long.
    EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, (SQLCHAR *)"joe", SQL_NTS, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "28000");
    struct WideCase {
        std::u16string dsn;
        SQLSMALLINT length;
        SQLINTEGER native;
    };
    // A negative length is valid only as SQL_NTS, which is -3, so -5 is refused. The second name
    // has 129 characters and gives them as a count. The third begins with a high surrogate that no
    // low surrogate follows, so it is not valid UTF-16 and fails in the conversion instead of the
    // length check.
    const WideCase wideCases[] = {
        {u"tsn", -5, -11071},
        {std::u16string(129, u'd'), 129, -11071},
        {std::u16string(1, char16_t(0xD800)) + u"x", SQL_NTS, -21001},
    };
    for (const WideCase &w : wideCases) {
        SQLINTEGER native = 0;
        EXPECT_EQ(SQLConnectW(c.dbc, (SQLWCHAR *)w.dsn.c_str(), w.length, nullptr, 0, nullptr, 0), SQL_ERROR);
        odbctest::sqlState(SQL_HANDLE_DBC, c.dbc, &native);
        EXPECT_EQ(native, w.native) << w.length;
    }
}

// The first record's message text, narrow.
std::string narrowMessage(SQLHDBC dbc)
{
    SQLCHAR state[6], text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // A failed call, or a handle without records, gives an empty text, so a search in the result
    // fails cleanly. A message longer than the buffer still counts as success and is returned cut
    // to 511 bytes.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, text, sizeof text, &length)))
        return "";
    return reinterpret_cast<char *>(text);
}

// The same, wide (UTF-16, the driver's form when odbcinst.ini names none), as UTF-16 units.
std::u16string wideMessage(SQLHDBC dbc)
{
    SQLWCHAR state[6], text[512];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // The size is 512 characters here, where the narrow call takes bytes.
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, state, &native, text, 512, &length)))
        return u"";
    return std::u16string(reinterpret_cast<const char16_t *>(text));
}

// Connects with a string and gives back the completed one when the caller wants it. The buffer
// starts out zeroed, so after a failed connect the caller gets an empty string unless the driver
// wrote something.
SQLRETURN connectNarrow(SQLHDBC dbc, const std::string &in, std::string *out = nullptr)
{
    SQLCHAR completed[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)in.c_str(), SQL_NTS, completed, sizeof completed, &length,
                                    SQL_DRIVER_NOPROMPT);
    if (out != nullptr)
        *out = reinterpret_cast<char *>(completed);
    return rc;
}

// Passes no buffer for the completed string, so a cut string can never turn the result into a
// warning.
SQLRETURN connectWide(SQLHDBC dbc, const std::u16string &in)
{
    return SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)in.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

SQLINTEGER nativeError(SQLHDBC dbc)
{
    // Stays 0 when the helper has no code to store, and 0 matches none of the codes the tests
    // expect.
    SQLINTEGER native = 0;
    odbctest::sqlState(SQL_HANDLE_DBC, dbc, &native);
    return native;
}

// The engine refuses a database name that is not its own name form, and names it in the message.
bool refusedDatabase(SQLHDBC dbc)
{
    // Two codes count as this refusal. The callers print the native code when neither of them
    // came.
    SQLINTEGER native = nativeError(dbc);
    return native == -329 || native == -354;
}

// A UTF-8 client with the default ISO 8859-1 database: the database name travels in 8859-1 and the
// server's message that names it comes back right, narrow in UTF-8 and wide in UTF-16.
TEST_F(LinkedDriver, Utf8ClientTextReachesTheLatin1DatabaseAndComesBack)
{
    startEngine(false);
    odbctest::Connection c;
    // The literal is split after the accented letter because a hexadecimal escape takes in all hex
    // digits that follow, and the "e" of "es" is one.
    ASSERT_EQ(connectNarrow(c.dbc, "DSN=tsn;CLIENT_LOCALE=en_US.utf8;DATABASE=donn\xC3\xA9" "es"), SQL_ERROR);
    EXPECT_TRUE(refusedDatabase(c.dbc)) << nativeError(c.dbc);
    // The same record is read in both forms. Reading does not use it up, so the narrow and the
    // wide text can be compared after a single failure.
    EXPECT_NE(narrowMessage(c.dbc).find("donn\xC3\xA9" "es"), std::string::npos) << narrowMessage(c.dbc);
    EXPECT_NE(wideMessage(c.dbc).find(u"donn\u00E9es"), std::u16string::npos);

    odbctest::Connection w;
    // The way in is wide this time, and the message is again read both ways. The form of the
    // connect call must not decide how the text comes out.
    ASSERT_EQ(connectWide(w.dbc, u"DSN=tsn;CLIENT_LOCALE=en_US.utf8;DATABASE=caf\u00E9"), SQL_ERROR);
    EXPECT_TRUE(refusedDatabase(w.dbc)) << nativeError(w.dbc);
    EXPECT_NE(wideMessage(w.dbc).find(u"caf\u00E9"), std::u16string::npos);
    EXPECT_NE(narrowMessage(w.dbc).find("caf\xC3\xA9"), std::string::npos) << narrowMessage(w.dbc);

    // A connect that succeeds gives its completed string in the client code set.
    odbctest::Connection ok;
    std::string completed;
    // The locale is given under its short keyword here. The accents are in DESC, which the driver
    // copies into the completed string.
    ASSERT_EQ(connectNarrow(ok.dbc, "DSN=tsn;CLOC=en_US.utf8;DESC=caf\xC3\xA9 cr\xC3\xA8me", &completed), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, ok.dbc);
    EXPECT_NE(completed.find("DESC=caf\xC3\xA9 cr\xC3\xA8me;"), std::string::npos) << completed;
    EXPECT_EQ(SQLDisconnect(ok.dbc), SQL_SUCCESS);
}

// Text the database code set lacks, or that is no text of the client code set, is refused with the
// code-set diagnostic before anything reaches the server; a locale that has no files, with the locale error.
TEST_F(LinkedDriver, TextTheCodeSetsLackIsRefused)
{
    startEngine(false);
    struct Case {
        const char *what;
        std::string narrow;
        std::u16string wide;
        SQLINTEGER native;
    };
    // Each row sets one of the two strings and leaves the other empty. U+6570 and U+0141 are valid
    // text but have no place in ISO 8859-1, which gives -21001. In "a\xC3" the lead byte has no
    // second byte, so it is no UTF-8 at all and gives -21004. The last row fails earlier, when the
    // locale is loaded.
    const Case cases[] = {
        {"CJK database name, narrow", "DSN=tsn;CLIENT_LOCALE=en_US.utf8;DATABASE=\xE6\x95\xB0", u"", -21001},
        {"CJK database name, wide", "", u"DSN=tsn;DATABASE=\u6570\u636E", -21001},
        {"user name beyond 8859-1", "", u"DSN=tsn;UID=\u0141ukasz;PWD=pw", -21001},
        {"broken UTF-8", "DSN=tsn;CLIENT_LOCALE=en_US.utf8;DATABASE=a\xC3", u"", -21004},
        {"client locale without locale files", "DSN=tsn;CLIENT_LOCALE=xx_YY.nothing", u"", -23101},
    };
    for (const Case &k : cases) {
        odbctest::Connection c;
        // An empty wide string selects the narrow call.
        SQLRETURN rc = k.wide.empty() ? connectNarrow(c.dbc, k.narrow) : connectWide(c.dbc, k.wide);
        EXPECT_EQ(rc, SQL_ERROR) << k.what;
        EXPECT_EQ(nativeError(c.dbc), k.native) << k.what;
    }
    EXPECT_TRUE(engine_->alive());
}

// Two connections of one environment with different client locales each read and write their own code set.
TEST_F(LinkedDriver, ConnectionsOfOneEnvironmentKeepTheirOwnLocales)
{
    startEngine(false);
    odbctest::Connection c;
    // The second handle is allocated in the environment of the first one, so the two share
    // everything that is kept per environment.
    SQLHDBC latin = c.dbc, utf8 = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, c.env, &utf8), SQL_SUCCESS);
    ASSERT_EQ(connectNarrow(utf8, "DSN=tsn;CLIENT_LOCALE=en_US.utf8;DATABASE=\xC3\xA9t\xC3\xA9"), SQL_ERROR);
    // The byte E9 is the same letter in ISO 8859-1. This string names no client locale, so the
    // default applies.
    ASSERT_EQ(connectNarrow(latin, "DSN=tsn;DATABASE=\xE9t\xE9"), SQL_ERROR);
    // Both connects have failed before either message is read. If the locale were kept in one
    // shared place, the second connect would have changed it, and this text would come out in the
    // wrong code set.
    EXPECT_NE(narrowMessage(utf8).find(" \xC3\xA9t\xC3\xA9 "), std::string::npos) << narrowMessage(utf8);
    EXPECT_NE(narrowMessage(latin).find(" \xE9t\xE9 "), std::string::npos) << narrowMessage(latin);
    // In UTF-16 the two messages show the same letters, whatever the client locale of the
    // connection.
    EXPECT_NE(wideMessage(utf8).find(u" \u00E9t\u00E9 "), std::u16string::npos);
    EXPECT_NE(wideMessage(latin).find(u" \u00E9t\u00E9 "), std::u16string::npos);

    std::string completed;
    ASSERT_EQ(connectNarrow(utf8, "DSN=tsn;DATABASE=odbcdb;CLIENT_LOCALE=en_US.utf8;DESC=\xC3\xA9t\xC3\xA9", &completed), SQL_SUCCESS);
    EXPECT_NE(completed.find("DESC=\xC3\xA9t\xC3\xA9;"), std::string::npos) << completed;
    // The first connection is still open here, so two sessions with different code sets exist side
    // by side.
    ASSERT_EQ(connectNarrow(latin, "DSN=tsn;DATABASE=odbcdb;DESC=\xE9t\xE9", &completed), SQL_SUCCESS);
    EXPECT_NE(completed.find("DESC=\xE9t\xE9;"), std::string::npos) << completed;
    EXPECT_EQ(SQLDisconnect(utf8), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(latin), SQL_SUCCESS);
    // This handle was allocated by the test, so the test frees it. It must be disconnected first
    // and freed before the environment goes away.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, utf8), SQL_SUCCESS);
}

// Once connected, a catalog change runs a DATABASE statement on the connection; a name that is not an
// identifier never reaches the server; a server without the full-server mark is sent no isolation
// statement and keeps its default level, a full server is sent the SET ISOLATION statement of the level.
TEST_F(LinkedDriver, CatalogAndIsolationOfAConnectedSession)
{
    startEngine(false);
    // The second database has to exist before the connection can change to it.
    ASSERT_EQ(demoDatabase("otherdb").status, 0);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    // The last name contains a blank and a semicolon. It would turn one DATABASE statement into
    // more text than a name, so the driver has to refuse it.
    SQLCHAR other[] = "otherdb", missing[] = "nosuchdb", hostile[] = "otherdb; drop table x";
    EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, other, SQL_NTS), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, missing, SQL_NTS), SQL_ERROR);
    SQLINTEGER native = 0;
    odbctest::sqlState(SQL_HANDLE_DBC, c.dbc, &native);
    // A negative native code is the server's error, so this name, unlike the next one, was sent.
    EXPECT_LT(native, 0);
    EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, hostile, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "HY024");
    char name[32] = {};
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, nullptr), SQL_SUCCESS);
    // Two failed changes lie between the first call and this one. The catalog must still be the
    // last database that was really opened.
    EXPECT_STREQ(name, "otherdb");

    SQLUINTEGER before = 0, after = 0;
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, &before, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_SERIALIZABLE), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, &after, 0, nullptr), SQL_SUCCESS);
    // The call succeeds although nothing was sent, so only reading the level back shows that it
    // was not changed.
    EXPECT_EQ(after, before);

    // A full server is sent the statement of each level (the engine takes exactly those texts).
    auto *dbc = static_cast<odbc::DbcBlock *>(c.dbc);
    // The mark is set by hand, which makes the driver send the statements to this engine as well.
    dbc->full_server = 1;
    // The repeatable read level is missing because it has no statement. The committed level comes
    // last, so every step is a change from the one before it.
    for (SQLUINTEGER level : {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_SERIALIZABLE, SQL_TXN_READ_COMMITTED}) {
        EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0),
                  SQL_SUCCESS)
            << level << " " << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
        ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, &after, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(after, level);
    }
    // Cursor stability has an attribute of its own because ODBC has no isolation level for it.
    EXPECT_EQ(SQLSetConnectAttr(c.dbc, odbc::kAttrCursorStability, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    EXPECT_EQ(dbc->cursor_stability, 1);

    // A statement run for the connection (as the pending options are at connect) keeps what the call
    // recorded before it.
    int32_t word = 0;
    // The list is cleared first so that the warning recorded next is the only record. If the
    // statement cleared the diagnostics, the state read below would no longer be 01S00, and a
    // connect would lose its warnings whenever pending options are applied.
    odbc::clearDiagnostics(dbc);
    odbc::recordDriverError(dbc, odbc::kErrBadConnAttribute, word);
    EXPECT_EQ(odbc::executeOnConnection(dbc, odbc::isolationStatement(SQL_TXN_READ_COMMITTED), word), 0);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c.dbc), "01S00");
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

}  // namespace

namespace {

// Every column type the engine has, written by pyodbc with executemany (with and without parameter
// arrays, fast_executemany binding each column as SQLDescribeParam describes it: a floating DECIMAL
// keeps every digit, a timestamp without a fraction goes into a column with one) and read back equal
// with fetchall, fetchmany and the description; INTERVAL is read as text, pyodbc having no type for it.
// SERIAL and SERIAL8 columns number rows written through either road.
TEST_F(DriverClients, PyodbcWritesAndReadsEveryColumnType)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/every_type.py";
    std::ofstream(script) << R"PY(
import datetime, decimal, pyodbc, sys
c = pyodbc.connect('DSN=tsn', autocommit=True)
cur = c.cursor()
try:
    cur.execute("drop table every")
except pyodbc.Error:
    pass
cur.execute("create table every (i integer, s smallint, b int8, f float, r smallfloat, d decimal(12,2), "
            "m money(10,2), dt date, ts datetime year to second, ch char(10), vc varchar(40), "
            "lv lvarchar(100), t text, y byte, bo boolean, nv nvarchar(40), hs datetime hour to second, "
            "fd decimal(16), tf datetime year to fraction(3), nc nchar(10), iv interval day(3) to second)")
rows = []
for n in range(int(sys.argv[1])):
    rows.append((n, n % 1000, n * 100000000000, n / 4.0, float(n % 64) / 2, decimal.Decimal(n) / 100,
                 decimal.Decimal(n % 500) / 4, datetime.date(2000 + n % 20, 1 + n % 12, 1 + n % 28),
                 datetime.datetime(2001, 2, 3, 4, 5, n % 60), 'c%d' % n, 'v\u00e9%d' % n, 'l' * (n % 50),
                 't' * (n % 3), bytes([n % 256]) * (n % 3),
                 n % 2 == 0, '\u00fc' * (n % 41),
                 datetime.time(n % 24, n % 60, 59), decimal.Decimal(n * 1000003) / 64,
                 datetime.datetime(2001, 2, 3, 4, 5, n % 60, (n % 2) * 123000), '\u00f1%d' % (n % 1000),
                 '%d %02d:%02d:%02d' % (n % 1000, n % 24, n % 60, n % 59)))
rows.append((None,) * 21)
cur.fast_executemany = False
cur.executemany("insert into every values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", rows[:len(rows)//2])
cur.fast_executemany = True
cur.executemany("insert into every values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", rows[len(rows)//2:3*len(rows)//4])
# The last quarter as parameter arrays through insert cursors.
ic = pyodbc.connect('DSN=tsn;ICUR=1', autocommit=True)
icur = ic.cursor()
icur.fast_executemany = True
icur.executemany("insert into every values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", rows[3*len(rows)//4:])
icur.execute("create table keyed (k integer primary key)")
try:
    icur.executemany("insert into keyed values (?)", [(1,), (2,), (1,), (3,)])
    print('duplicate accepted')
except pyodbc.Error as e:
    print('duplicate refused', icur.execute("select count(*) from keyed").fetchone()[0])
ic.close()
# pyodbc has no Python type for an interval: the column comes back as text.
cur.execute("select i, s, b, f, r, d, m, dt, ts, ch, vc, lv, t, y, bo, nv, hs, fd, tf, nc, "
            "iv::varchar(30) from every order by i")
got = cur.fetchall()
want = sorted(rows, key=lambda r: (r[0] is not None, r[0] if r[0] is not None else 0))
def same(a, b):
    a = list(a)
    for padded in (9, 19):
        a[padded] = a[padded].rstrip() if a[padded] is not None else None
    return a == list(b)
bad = [(g, w) for g, w in zip(got, want) if not same(g, w)]
print('rows', len(got), 'mismatches', len(bad), bad[:2])
print('description', [(d[0], d[1].__name__, d[3]) for d in cur.description][:6])
big = ('x\u00e9' * 1500000, bytes(range(256)) * 12288)
cur = c.cursor()
cur.execute("insert into every (i, t, y) values (?, ?, ?)", 100000, big[0], big[1])
cur.execute("select t, y from every where i = 100000")
row = cur.fetchone()
print('large', row[0] == big[0], row[1] == big[1], len(row[1]))
cur.execute("select i, vc from every where i < 10 order by i")
print('fetchmany', [tuple(r) for r in cur.fetchmany(3)])
cur.execute("update every set s = 0 where i < 10")
print('updated', cur.rowcount)
cur.execute("delete from every where i < 5")
print('deleted', cur.rowcount)
cur.execute("update every set s = 0 where i < 0")
print('none', cur.rowcount)
# SERIAL and SERIAL8 columns number the rows written as 0, with and without parameter arrays, and a
# value given goes in as it is and moves the count on.
for table, kind in (('counted', 'serial'), ('counted8', 'serial8')):
    cur.execute("create table %s (n %s, k integer)" % (table, kind))
    for fast in (False, True):
        cur.fast_executemany = fast
        cur.executemany("insert into %s values (?, ?)" % table, [(0, k) for k in range(500)])
    cur.execute("insert into %s values (?, ?)" % table, 5000000000 if kind == 'serial8' else 2000000, -1)
    cur.execute("insert into %s values (0, -2)" % table)
    numbered = cur.execute("select n, k from %s order by n" % table).fetchall()
    print(kind, [n for n, k in numbered] == list(range(1, 1001)) + [numbered[-2][0], numbered[-2][0] + 1],
          numbered[-2:])
)PY";
    // Each parameter set without an insert cursor and each BYTE or TEXT value fetched is a round trip to
    // the engine: under the sanitizers about 1.5 minutes alone, up to nine on a machine busy with builds.
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script, "10000"}, clientEnvironment(), 900000);
    // An exception that the script does not catch ends Python with a nonzero status, and its trace
    // is in the error output printed here.
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The count is the 10000 numbered rows and the one of 21 nulls. Trailing blanks are cut from
    // the two fixed-length character columns before the comparison, since those come back padded.
    EXPECT_NE(outcome.out.find("rows 10001 mismatches 0"), std::string::npos) << outcome.out << outcome.err;
    // The script prints six columns and four are compared. The number in each entry is the
    // precision, for example 10 digits for an integer and 19 for an int8.
    EXPECT_NE(outcome.out.find("description [('i', 'int', 10), ('s', 'int', 5), ('b', 'int', 19), ('f', 'float', 15)"),
              std::string::npos) << outcome.out;
    // The literals are split before each digit because a digit would be taken as part of the
    // hexadecimal escape.
    EXPECT_NE(outcome.out.find("fetchmany [(0, 'v\xc3\xa9" "0'), (1, 'v\xc3\xa9" "1'), (2, 'v\xc3\xa9" "2')]"),
              std::string::npos) << outcome.out;
    // The BYTE value is 256 different bytes repeated 12288 times, which makes 3145728 and covers
    // every byte value. The TEXT value has 3000000 characters, half of them accented.
    EXPECT_NE(outcome.out.find("large True True 3145728"), std::string::npos) << outcome.out;
    // The rows 0 to 9 match. The null row does not, because a comparison with null is never true.
    EXPECT_NE(outcome.out.find("updated 10"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("deleted 5"), std::string::npos) << outcome.out;
    // An update that touches nothing must reach Python as a count of 0, not as an exception.
    EXPECT_NE(outcome.out.find("none 0"), std::string::npos) << outcome.out;
    // The array holds 1, 2, 1 and 3. The third value breaks the primary key, so the two rows
    // before it stay and the one after it is not inserted.
    EXPECT_NE(outcome.out.find("duplicate refused 2"), std::string::npos) << outcome.out;
    // Two batches of 500 zeros are numbered 1 to 1000. The value 2000000 is then stored as given,
    // and the next zero continues with 2000001.
    EXPECT_NE(outcome.out.find("serial True [(2000000, -1), (2000001, -2)]"), std::string::npos) << outcome.out;
    // The value given here does not fit in 32 bits, so it would be damaged by any step that
    // handled a SERIAL8 as a plain integer.
    EXPECT_NE(outcome.out.find("serial8 True [(5000000000, -1), (5000000001, -2)]"), std::string::npos) << outcome.out;
    EXPECT_TRUE(engine_->alive());
}

}  // namespace

namespace {

// Data at execution with two parameters, then reading the rows back: bound columns, SQLGetData in
// pieces, row counts, scrolling on a static cursor, and SQLCancel.
TEST_F(LinkedDriver, DataAtExecutionFetchAndCancel)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    // The result is ignored because the table need not exist, and then the statement fails.
    SQLExecDirect(s, (SQLCHAR *)"drop table dae", SQL_NTS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"create table dae (a integer, b varchar(250))", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(s, (SQLCHAR *)"insert into dae values (?, ?)", SQL_NTS), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    // Both ways to ask for data at execution are used: the plain constant, and the macro with a
    // length, which gives -100 for 0. The array is bound by address, so it has to stay valid until
    // the last execution that uses it.
    SQLLEN atExec[2] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(0)};
    // The value pointer is not an address here but a token. The driver never reads through it and
    // hands it back from SQLParamData to say which parameter it wants.
    ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)1, 0, &atExec[0]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 250, 0, (SQLPOINTER)2, 0, &atExec[1]),
              SQL_SUCCESS);
    const std::string piece(100, 'p');
    SQLRETURN rc;
    for (int row = 1; row <= 2; ++row) {
        // The same prepared statement and bindings serve both rows, so the first round must leave
        // nothing behind for the second.
        ASSERT_EQ(SQLExecute(s), SQL_NEED_DATA) << odbctest::sqlState(SQL_HANDLE_STMT, s);
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQLParamData(s, &token), SQL_NEED_DATA);
        EXPECT_EQ(token, (SQLPOINTER)1);
        EXPECT_EQ(SQLParamData(s, &token), SQL_ERROR);  // nothing put yet
        // The early call is an error but does not end the sequence: the driver still waits for
        // parameter 1, and the put below supplies it.
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "HY010");
        SQLINTEGER a = row;
        ASSERT_EQ(SQLPutData(s, &a, sizeof a), SQL_SUCCESS);
        ASSERT_EQ(SQLParamData(s, &token), SQL_NEED_DATA);
        EXPECT_EQ(token, (SQLPOINTER)2);
        if (row == 1) {
            // Pieces longer than any inline area are all kept.
            for (int i = 0; i < 2; ++i)
                ASSERT_EQ(SQLPutData(s, (SQLPOINTER)piece.data(), static_cast<SQLLEN>(piece.size())), SQL_SUCCESS);
        } else {
            // A null is sent as a single put with no data, and must not be followed by further
            // pieces.
            ASSERT_EQ(SQLPutData(s, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
        }
        // With the last parameter supplied, this call runs the insert and returns its result.
        ASSERT_EQ(SQLParamData(s, &token), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    }
    // A parameter array of three sets: the walk runs once a set, and every set is inserted.
    SQLLEN arrayAtExec[2][3] = {{SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC},
                                {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC}};
    // The contents of these arrays are not used. Their addresses serve as tokens, and each set
    // gets the address of its own element.
    SQLINTEGER values[3] = {};
    char texts[3][8] = {};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, values, 0, arrayAtExec[0]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, texts, 8, arrayAtExec[1]),
              SQL_SUCCESS);
    rc = SQLExecute(s);
    int asked = 0;
    // The result of the last SQLParamData is the result of the whole execution, so it is kept in
    // rc and checked after the loop.
    while (rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        rc = SQLParamData(s, &token);
        if (rc != SQL_NEED_DATA)
            break;
        ++asked;
        // A token inside the array belongs to the first parameter, and its distance from the start
        // is the set number. The sets thus get 10, 11 and 12, which the fetch below finds again.
        if (token >= static_cast<SQLPOINTER>(values) && token < static_cast<SQLPOINTER>(values + 3)) {
            SQLINTEGER v = 10 + static_cast<SQLINTEGER>(static_cast<SQLINTEGER *>(token) - values);
            ASSERT_EQ(SQLPutData(s, &v, sizeof v), SQL_SUCCESS);
        } else {
            ASSERT_EQ(SQLPutData(s, (SQLPOINTER) "set", SQL_NTS), SQL_SUCCESS);
        }
    }
    EXPECT_EQ(rc, SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    // Two parameters for each of three sets make six requests.
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(processed, 3u);
    // The size goes back to one set and both parameters are bound to tokens again, because the
    // bindings still point to the three-element arrays.
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, (SQLPOINTER)1, 0, &atExec[0]),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 250, 0, (SQLPOINTER)2, 0, &atExec[1]),
              SQL_SUCCESS);

    // A cancelled sequence leaves the statement prepared.
    ASSERT_EQ(SQLExecute(s), SQL_NEED_DATA);
    EXPECT_EQ(SQLCancel(s), SQL_SUCCESS_WITH_INFO);
    // After the cancel no parameter is waiting, so there is nothing the data could belong to.
    EXPECT_EQ(SQLPutData(s, (SQLPOINTER) "x", 1), SQL_ERROR);
    // Removes the bindings, which point to the local array and hold tokens in place of addresses.
    ASSERT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS);

    // Bound columns, then the rest by SQLGetData in pieces.
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"select a, b from dae order by a", SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT columns = 0;
    ASSERT_EQ(SQLNumResultCols(s, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 2);
    SQLCHAR name[8];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(s, 2, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "b");
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(size, 250u);
    // The result has two columns, so 3 is the first number out of range.
    EXPECT_EQ(SQLDescribeCol(s, 3, name, sizeof name, &nameLength, &type, &size, &digits, &nullable), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "07009");
    SQLLEN rows = 0;
    EXPECT_EQ(SQLRowCount(s, &rows), SQL_SUCCESS);
    // The number of rows of a SELECT is not known before they are fetched, and -1 says so.
    EXPECT_EQ(rows, -1);
    SQLINTEGER a = 0;
    SQLLEN aInd = 0;
    ASSERT_EQ(SQLBindCol(s, 1, SQL_C_SLONG, &a, 0, &aInd), SQL_SUCCESS);
    // A forward-only cursor cannot go back. The refusal must not move it either, as the next fetch
    // still gives the first row.
    EXPECT_EQ(SQLFetchScroll(s, SQL_FETCH_PRIOR, 0), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "HY106");
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    EXPECT_EQ(a, 1);
    std::string text;
    char chunk[64];
    SQLLEN left = 0;
    // Each call fills at most 63 characters and a terminator, so the 200 characters arrive as 63,
    // 63, 63 and 11. A further call gives SQL_NO_DATA and ends the loop. The calls before the last
    // return a warning for the cut, which the check inside accepts.
    while ((rc = SQLGetData(s, 2, SQL_C_CHAR, chunk, sizeof chunk, &left)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << odbctest::sqlState(SQL_HANDLE_STMT, s);
        text += chunk;
    }
    EXPECT_EQ(text, piece + piece);
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    EXPECT_EQ(a, 2);
    // A null is a success without text, and only the indicator tells it from an empty string.
    EXPECT_EQ(SQLGetData(s, 2, SQL_C_CHAR, chunk, sizeof chunk, &left), SQL_SUCCESS);
    EXPECT_EQ(left, SQL_NULL_DATA);
    for (SQLINTEGER v = 10; v < 13; ++v) {
        ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
        EXPECT_EQ(a, v);
    }
    EXPECT_EQ(SQLFetch(s), SQL_NO_DATA);
    EXPECT_EQ(SQLMoreResults(s), SQL_NO_DATA);

    // A static cursor scrolls over the rows it has read.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    // The flag has to be set before the cursor type, or the static cursor would be replaced by a
    // forward-only one with a warning.
    static_cast<odbc::DbcBlock *>(c.dbc)->info.scrollable_cursors = 1;  // as ENABLESCROLLABLECURSORS=1 gives
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"select a from dae order by a", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(s, 1, SQL_C_SLONG, &a, 0, &aInd), SQL_SUCCESS);
    // The rows are 1, 2, 10, 11 and 12. Going to the last one makes the driver read all of them.
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_LAST, 0), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    EXPECT_EQ(a, 12);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_ABSOLUTE, 1), SQL_SUCCESS);
    EXPECT_EQ(a, 1);
    // From row 1 five steps lead to row 6 of 5, so the cursor stops behind the end. The step back
    // that follows therefore gives the last row and not the first.
    EXPECT_EQ(SQLFetchScroll(s, SQL_FETCH_RELATIVE, 5), SQL_NO_DATA);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(a, 12);
    // The cursor has to be closed before the statement can run the next SQL text.
    ASSERT_EQ(SQLCloseCursor(s), SQL_SUCCESS);

    // An UPDATE of no rows is no data for an ODBC 3 application.
    EXPECT_EQ(SQLExecDirect(s, (SQLCHAR *)"update dae set a = 0 where a > 100", SQL_NTS), SQL_NO_DATA);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"delete from dae", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLRowCount(s, &rows), SQL_SUCCESS);
    // The two single rows and the three of the parameter array are all gone.
    EXPECT_EQ(rows, 5);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
    EXPECT_EQ(SQLCancel(s), SQL_INVALID_HANDLE);
}

}  // namespace

namespace {

TEST_F(DriverClients, IsqlRunsAScriptAndPrintsTheRows)
{
    startEngine(false);
    const std::string script = root_ + "/script.sql";
    // The client reads one statement from each line. The drop fails on a new database, which is
    // why the exit status is not checked and only the printed rows count.
    std::ofstream(script) << "drop table isqlrows\n"
                             "create table isqlrows (n integer, name char(8), price decimal(8,2), day date)\n"
                             "insert into isqlrows values (1, 'one', 1.50, '2024-02-29')\n"
                             "insert into isqlrows values (2, 'two', NULL, '1999-12-31')\n"
                             "select n, name, price, day from isqlrows order by n\n";
    // A shell is needed to feed the script to the client's standard input. The options turn off
    // the prompts and separate the columns with commas.
    e2e::Outcome outcome =
        e2e::run("/bin/sh", {"-c", "/usr/bin/isql -b -d, tsn < " + script}, clientEnvironment());
    // The name is padded with blanks to the eight characters of its column, so the five blanks
    // after "one" are part of the expected text.
    EXPECT_NE(outcome.out.find("1,one     ,1.50,2024-02-29"), std::string::npos) << outcome.out << outcome.err;
    // The null price prints as nothing, which leaves two commas side by side.
    EXPECT_NE(outcome.out.find("2,two     ,,1999-12-31"), std::string::npos) << outcome.out << outcome.err;
}

}  // namespace

namespace {

// pyodbc's manual commit (autocommit=False): commit() and rollback(), what another connection then
// sees, and the rollback pyodbc makes when it closes a connection with work still open.
TEST_F(DriverClients, PyodbcCommitsAndRollsBack)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    startEngine(false);
    const std::string script = root_ + "/transactions.py";
    // The database is created over a connection that opens none, and with a log, because without
    // one the driver keeps auto-commit on and there would be nothing to roll back. The count after
    // the rollback opens a new transaction, which the second commit ends together with the insert
    // of 2.
    std::ofstream(script) << R"PY(
import pyodbc
made = pyodbc.connect('DSN=tsn;CONNECTDATABASE=no', autocommit=True)
made.cursor().execute("create database txdb with log")
made.close()
c = pyodbc.connect('DSN=tsn;DATABASE=txdb', autocommit=False)
cur = c.cursor()
cur.execute("create table tx (i integer)")
c.commit()
cur.execute("insert into tx values (1)")
c.rollback()
print('after rollback', cur.execute("select count(*) from tx").fetchone()[0])
cur.execute("insert into tx values (2)")
c.commit()
other = pyodbc.connect('DSN=tsn;DATABASE=txdb', autocommit=True)
print('other sees', [r[0] for r in other.cursor().execute("select i from tx").fetchall()])
other.close()
cur.execute("insert into tx values (3)")
c.close()
c = pyodbc.connect('DSN=tsn;DATABASE=txdb')
print('after close', [r[0] for r in c.cursor().execute("select i from tx order by i").fetchall()])
c.rollback()
c.close()
)PY";
    e2e::Outcome outcome = e2e::run("/usr/bin/python3", {script}, clientEnvironment());
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // The whole output is compared, so an extra line or row fails as well. The value 3 is missing
    // from the last line because its connection was closed without a commit.
    EXPECT_EQ(outcome.out, "after rollback 0\nother sees [2]\nafter close [2]\n") << outcome.err;
    EXPECT_TRUE(engine_->alive());
}

}  // namespace
