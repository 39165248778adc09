// Login and password for a host from the user's .netrc.
#include <gtest/gtest.h>

#include <string>

#include "oslib/hosts/users.h"
#include "users_fakedb.h"
#include "users_tempdir.h"

namespace {

// Gives the fake user alice a temporary home directory, writes a .netrc there and looks up one
// host in it. The two result buffers have exactly the size the lookup expects, OS_NRCVALLEN bytes
// each.
class Netrc : public ::testing::Test {
protected:
    UsersTempDir dir;
    char login[OS_NRCVALLEN];
    char password[OS_NRCVALLEN];
    void SetUp() override
    {
        fakedb::Install();
        // The home directory in this entry is what leads the lookup to the .netrc written by the
        // test.
        fakedb::users.push_back({"alice", "x", dir.path, "/bin/sh", 1001, 100});
    }
    void TearDown() override { fakedb::Restore(); }
    int lookup(const std::string &content, const char *host, mode_t mode = 0600)
    {
        dir.write(".netrc", content, mode);
        return _osnrclookup(host, "alice", login, password);
    }
};

// Login starts as the user's name and password as an empty string, and both keep these values when
// the lookup fails. In "account login login bob" the first "login" is the value of account, so
// only the second acts as a keyword and gives "bob".
TEST_F(Netrc, TokensOfTheMatchingMachine)
{
    struct Case {
        const char *what;
        const char *content;
        const char *host;
        int rc;
        const char *login;
        const char *password;
    } cases[] = {
        {"plain entry", "machine srv1 login bob password pw1\n", "srv1", 0, "bob", "pw1"},
        {"first login wins", "machine srv1 login bob login carl password pw1 password pw2", "srv1", 0, "bob", "pw1"},
        {"entry ends at the next machine", "machine srv1 login bob machine srv2 password pw2", "srv1", 0, "bob", ""},
        {"later machine", "machine srv1 login bob\nmachine srv2 login carl password pw2\n", "srv2", 0, "carl", "pw2"},
        {"account is skipped", "machine srv1 account login login bob", "srv1", 0, "bob", ""},
        {"no login gives the user name", "machine srv1 password pw1", "srv1", 0, "alice", "pw1"},
        {"no entry for the host", "machine srv1 login bob password pw1", "srv9", -1, "alice", ""},
        {"no default entry", "default login bob password pw1", "srv1", -1, "alice", ""},
        {"macro body is skipped up to an empty line",
         "machine srv1 macdef init\nlogin mallory\npassword evil\n\nlogin bob password pw1", "srv1", 0, "bob", "pw1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lookup(c.content, c.host), c.rc) << c.what;
        EXPECT_STREQ(login, c.login) << c.what;
        // The buffers are reused from case to case, so an expected empty password also shows that
        // the previous "pw1" was cleared.
        EXPECT_STREQ(password, c.password) << c.what;
    }
}

// The refusal is said once, on the standard error stream.
TEST_F(Netrc, FileOpenToOthersIsRefusedAndTheFirstRefusalIsSaid)
{
    testing::internal::CaptureStderr();
    // Each mode adds at least one group or other bit to 0600; a lone execute bit, as in 0610 or
    // 0601, is enough for a refusal.
    for (mode_t mode : {0640, 0604, 0644, 0610, 0601}) {
        EXPECT_EQ(lookup("machine srv1 login bob password pw1", "srv1", mode), -1) << std::oct << mode;
        EXPECT_STREQ(login, "alice");
        EXPECT_STREQ(password, "");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string warning = "WARNING: password file \"" + std::string(dir.path) + "/.netrc\" has group or "
                                "world access and is not used; permissions should be u=rw (0600) or less\n";
    // The captured text covers all five refused lookups, so an exact match with one warning rules
    // out a second.
    EXPECT_EQ(said, warning);
}

TEST_F(Netrc, ValueTooLongForTheCallersBufferIsNotCut)
{
    // OS_NRCVALLEN characters leave no room for the terminator, so the lookup fails with an empty
    // password instead of handing out a shortened one.
    std::string longPassword(OS_NRCVALLEN, 'p');
    EXPECT_EQ(lookup("machine srv1 login bob password " + longPassword, "srv1"), -1);
    EXPECT_STREQ(password, "");
    // One character less fills the buffer exactly, terminator included.
    std::string fits(OS_NRCVALLEN - 1, 'p');
    EXPECT_EQ(lookup("machine srv1 login bob password " + fits, "srv1"), 0);
    EXPECT_EQ(std::string(password), fits);
}

TEST_F(Netrc, UserWithoutEntryOrFile)
{
    // The user database has no "ghost", so there is no home directory to search, yet login still
    // receives the name.
    EXPECT_EQ(_osnrclookup("srv1", "ghost", login, password), -1);
    EXPECT_STREQ(login, "ghost");
    EXPECT_EQ(_osnrclookup("srv1", "alice", login, password), -1);  // no .netrc written
    EXPECT_STREQ(login, "alice");
}

}  // namespace
