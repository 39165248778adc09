// The driver's trace: passwords never reach it, and its file is its owner's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "odbc/connection/connstr.h"
#include "odbc/diagnostics/trace.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

// Checks that the trace masks passwords, that its file has owner-only permissions and is not
// written through a symbolic link, and that real ODBC calls show up in it. The first test calls
// the masking function alone, the second drives setTrace and traceCall by hand, and the third lets
// the allocation of an environment switch tracing on from an ini file. The setting is
// process-wide, so the tests that use it turn it off before they read the file.
TEST(DriverTrace, PasswordsAreMasked)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    // The mask is five asterisks whatever the password's length, and a value runs to the next
    // semicolon, so "x=y" is hidden whole. An empty value stays empty.
    const Case cases[] = {
        {L"DSN=a;PWD=secret;UID=u", L"DSN=a;PWD=*****;UID=u"},
        {L"pwd=x=y", L"pwd=*****"},
        {L" PWD =s;", L" PWD =*****;"},
        // Every key the scanner reads as PWD: a blank before it, a longer key, "=" before it.
        {L"\tPWD=x", L"\tPWD=*****"},
        {L"PWDX=x;UID=u", L"PWDX=*****;UID=u"},
        {L"==PWD=x", L"==PWD=*****"},
        {L"DSN=a;PWD=;UID=u", L"DSN=a;PWD=;UID=u"},
        // A rest the scan never reaches (after a one-letter key) is not shown.
        {L"DSN=a;b=1;PWD=x", L"DSN=a*****"},
        {L"no pairs", L"no pairs"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::maskPasswords(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(DriverTrace, TraceFileIsPrivateAndNeverALink)
{
    odbctest::IniFiles scratch;
    const std::string file = scratch.dir() + "/trace.log";
    const std::string link = scratch.dir() + "/link.log";
    const std::string target = scratch.dir() + "/target";
    // Creates the link's target as an empty file, so its size at the end shows whether anything
    // was written through the link.
    std::ofstream(target) << "";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    odbc::setTrace(true, file);
    odbc::traceCall(nullptr, "SQLDriverConnectW", 5041, odbc::maskPasswords(L"DSN=a;PWD=hidden"));
    odbc::setTrace(true, link);
    odbc::traceCall(nullptr, "SQLDriverConnectW", 5041, L"DSN=a");
    odbc::setTrace(false, "SQL.LOG");

    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("SQLDriverConnectW (5041)"), std::string::npos);
    EXPECT_NE(text.str().find("PWD=*****"), std::string::npos);
    EXPECT_EQ(text.str().find("hidden"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// The lines of a file.
std::string fileText(const std::string &path)
{
    // A file that cannot be opened gives an empty string, so the searches in the caller fail.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DriverTrace, SettingIsReadAtEnvironmentAllocationAndCallsAreTracedInAndOut)
{
    odbctest::IniFiles files;
    const std::string file = files.dir() + "/driver.log";
    // Has to be written before the Connection below allocates its environment, which is when the
    // setting is read.
    files.write("[ODBC]\nTrace=Yes\nTraceFile=" + file + "\n");
    // Starts from off, so traceOn() being true later proves that the allocation switched it on.
    odbc::setTrace(false, "SQL.LOG");
    {
        // The block ends the connection while tracing is still on, which puts SQLFreeHandle in the
        // file.
        odbctest::Connection c;
        EXPECT_TRUE(odbc::traceOn());
        // Null, empty and real passwords are traced differently: "(null)", nothing and the mask.
        EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"nosuch", SQL_NTS, (SQLCHAR *)"joe", SQL_NTS, nullptr, 0), SQL_ERROR);
        EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"nosuch", SQL_NTS, (SQLCHAR *)"joe", SQL_NTS, (SQLCHAR *)"", 0), SQL_ERROR);
        EXPECT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"nosuch", SQL_NTS, (SQLCHAR *)"joe", SQL_NTS, (SQLCHAR *)"pw", SQL_NTS),
                  SQL_ERROR);
        SQLCHAR state[6];
        // Called in its narrow form but expected in the trace as SQLGetDiagRecW.
        SQLGetDiagRec(SQL_HANDLE_DBC, c.dbc, 1, state, nullptr, nullptr, 0, nullptr);
        SQLUSMALLINT supported = 0;
        EXPECT_EQ(SQLGetFunctions(c.dbc, SQL_API_SQLFETCH, &supported), SQL_SUCCESS);
    }
    odbc::setTrace(false, "SQL.LOG");
    const std::string text = fileText(file);
    // The newlines pin the end of a line; without one, "PWD=" would match all three connects.
    const char *expected[] = {
        "SQLAllocHandle (1001)", "SQLConnect (5007)", "DSN=nosuch;UID=joe;PWD=(null)\n", "DSN=nosuch;UID=joe;PWD=\n",
        "DSN=nosuch;UID=joe;PWD=*****\n", "returns -1\n", "SQLGetDiagRecW (6011)", "SQLGetFunctions (44)", "SQLFreeHandle (1006)",
    };
    for (const char *piece : expected)
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    // The password comes last on its line, so a leaked one would stand right before the newline.
    EXPECT_EQ(text.find("pw\n"), std::string::npos) << text;
}

}  // namespace
