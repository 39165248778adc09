// The driver's trace: passwords never reach it, and its file is its owner's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "odbc/trace.h"
#include "odbc_fixture.h"

namespace {

// Runs the password mask on plain strings, then the trace end to end in a scratch directory. The
// second test points the trace at a file and makes one call, points it at a symbolic link and
// makes another, switches it off, and checks what reached the disk.
TEST(DriverTrace, PasswordsAreMasked)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    // The value runs to the next semicolon or the end, so "x=y" goes whole. The key matches in
    // either case and with blanks around it, but not as a prefix of PWDX.
    const Case cases[] = {
        {L"DSN=a;PWD=secret;UID=u", L"DSN=a;PWD=*****;UID=u"},
        {L"pwd=x=y", L"pwd=*****"},
        {L" PWD =s;", L" PWD =*****;"},
        {L"PWDX=keep", L"PWDX=keep"},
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
    std::ofstream(target) << "";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    odbc::setTrace(true, file);
    odbc::traceCall(nullptr, "SQLDriverConnectW", 5041, L"DSN=a;PWD=hidden");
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The link's target was created empty, so any size above 0 would mean the second call was
    // written through the link.
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

}  // namespace
