// Tests of candidate lists: the named server, TESSARANSERVER groups, DBPATH and its omit rule, explicit
// addresses, the identity presented, and the errors of a build.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "envtable.h"
#include "ns_fixture.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char *kServers =
    "# servers of the tests\n"
    "srv    svtlitcp  hostA  9088\n"
    "direct drtlitcp  hostD  9090\n"
    "direct2 drtlitcp hostE  9091\n"
    "grp    group     -      -\n"
    "m1     svtlitcp  hostB  9001  g=grp\n"
    "m2     drtlitcp  hostC  9002  g=grp\n"
    "fsrv   fetlitcp  otherhost 9003\n";

TEST_F(NameService, DatabaseAtServerGivesThatServerAndNoDbpathCandidates)
{
    write(kServers);
    setenv("DBPATH", "/d1://direct/x", 1);
    EXPECT_EQ(build(3, "stores@srv"), (Lines{"srv stores hostA|9088|tlitcp"}));
    EXPECT_EQ(build(3, "stores@grp"), (Lines{"m1 stores hostB|9001|tlitcp", "m2 stores hostC|9002|tlitcp"}));
}

TEST_F(NameService, BareDatabaseTakesTheEnvironmentGroupThenDbpathWithTheOmitRule)
{
    write(kServers);
    setenv("TESSARANSERVER", "grp", 1);
    setenv("DBPATH", "/d1:/d2/://direct2/x", 1);
    // The server engine m1 is dropped from the directory forms; the direct m2 and direct2 are kept.
    EXPECT_EQ(build(3, "stores"), (Lines{"m1 stores hostB|9001|tlitcp", "m2 stores hostC|9002|tlitcp",
                                         "m2 /d1/stores hostC|9002|tlitcp", "m2 /d2/stores hostC|9002|tlitcp",
                                         "direct2 /x/stores hostE|9091|tlitcp"}));
    // Without DBPATH only the current directory is searched; a listener leaves DBPATH out entirely.
    unsetenv("DBPATH");
    EXPECT_EQ(build(3, "stores"), (Lines{"m1 stores hostB|9001|tlitcp", "m2 stores hostC|9002|tlitcp",
                                         "m2 ./stores hostC|9002|tlitcp"}));
    EXPECT_EQ(build(3, "stores", 1), (Lines{"m1 stores hostB|9001|tlitcp", "m2 stores hostC|9002|tlitcp"}));
}

TEST_F(NameService, UnknownDbpathServerGivesACandidateWithoutAddress)
{
    write(kServers);
    setenv("TESSARANSERVER", "direct", 1);
    setenv("DBPATH", "//nosuch/dir", 1);
    // Nothing but the name is known of it: not even the element's database goes with it.
    EXPECT_EQ(build(3, "db"), (Lines{"direct db hostD|9090|tlitcp", "nosuch  - status=-25559"}));
}

// Every client sends TESSARANSERVER with its connect; a DBPATH element that names a server still names
// the server to try next.
TEST_F(NameService, DbpathServerStaysWhenTheConnectSendsTessaranserver)
{
    write(kServers);
    setenv("TESSARANSERVER", "direct", 1);
    setenv("DBPATH", "//direct2/x:/y", 1);
    const char *names[] = {"TESSARANSERVER"};
    char value[] = "direct";
    char *values[] = {value};
    const evlist sent{1, names, values};
    EXPECT_EQ(build(3, "db", 0, asfAuth{0, nullptr, nullptr, 0, 0}, &sent),
              (Lines{"direct db hostD|9090|tlitcp", "direct2 /x/db hostE|9091|tlitcp", "direct /y/db hostD|9090|tlitcp"}));
}

TEST_F(NameService, SlashSlashServerTarget)
{
    write(kServers);
    // On a server engine "//server/db" asks for database db; on a file engine for the path /db.
    EXPECT_EQ(build(3, "//srv/stores"), (Lines{"srv stores hostA|9088|tlitcp"}));
    EXPECT_EQ(build(3, "//fsrv/stores"), (Lines{"fsrv /stores otherhost|9003|tlitcp"}));
    // A server named without a database, and the default connection, ask for no database.
    EXPECT_EQ(build(3, "//srv"), (Lines{"srv  hostA|9088|tlitcp"}));
    setenv("TESSARANSERVER", "srv", 1);
    setenv("DBPATH", "/d1", 1);
    EXPECT_EQ(build(7, nullptr), (Lines{"srv  hostA|9088|tlitcp"}));
}

TEST_F(NameService, ErrorsOfABuild)
{
    write(kServers);
    const std::string longName(129, 's');
    const std::string longDb(261, 'd');
    struct Case {
        int32_t kind;
        std::string text;
        const char *tessaranserver;
        std::string dbpath;
        int32_t code;
    } cases[] = {
        {3, "db@nosuch", nullptr, "", -25555},
        {3, "db", nullptr, "", -25560},
        {3, "db", "nosuch", "", -25596},
        {3, "//" + longName + "/db", nullptr, "", -906},
        {3, "db@" + longName, nullptr, "", -909},
        {3, longDb, "srv", "", -909},
        {3, "db", "direct", "/" + std::string(260, 'p'), -373},
        {3, "", nullptr, "", -25563},
        {5, "db", nullptr, "", -25563},
        {1, "hostonly|9088", nullptr, "", -25557},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.tessaranserver)
            setenv("TESSARANSERVER", c.tessaranserver, 1);
        else
            unsetenv("TESSARANSERVER");
        if (!c.dbpath.empty())
            setenv("DBPATH", c.dbpath.c_str(), 1);
        else
            unsetenv("DBPATH");
        EXPECT_EQ(build(c.kind, c.text.c_str()), (Lines{std::to_string(c.code)}));
    }
}

TEST_F(NameService, UnknownServerNamesItInTheErrorText)
{
    write(kServers);
    svcexec st{};
    asfAuth id{};
    asfDbSpec spec{3, const_cast<char *>("db@nosuch")};
    NSReg *reg = nullptr;
    ASSERT_EQ(nsGetRegistry(&st, 0, &id, &spec, &reg, nullptr), -1);
    EXPECT_EQ(st.asfcode, -25555);
    EXPECT_STREQ(st.errstr, "nosuch");
}

TEST_F(NameService, ServerFromTheConnectTimeVariablesReplacesTheEnvironment)
{
    write(kServers);
    setenv("TESSARANSERVER", "srv", 1);
    const char *names[] = {"DBPATH", "TESSARANSERVER"};
    char value[] = "direct";
    char *values[] = {nullptr, value};
    evlist evl{2, names, values};
    svcexec st{};
    asfAuth id{};
    asfDbSpec spec{3, const_cast<char *>("db")};
    NSReg *reg = nullptr;
    ASSERT_EQ(nsGetRegistry(&st, 1, &id, &spec, &reg, &evl), 0) << st.asfcode;
    ASSERT_EQ(reg->count, 1);
    EXPECT_EQ(describe(reg->entry[0]), "direct db hostD|9090|tlitcp");
    ASF_FreeNSReg(reg);
}

TEST_F(NameService, ExplicitAddressGivesOneCandidateWithoutZavevozu)
{
    unsetenv("TESSARANZAVEVOZU");
    setenv("TESSARANZAVEVOZU", (dir + "/absent").c_str(), 1);
    EXPECT_EQ(build(1, "127.0.0.1|9088|tlitcp"), (Lines{"127.0.0.1 - 127.0.0.1|9088|tlitcp"}));
    EXPECT_EQ(build(1, "||*|svc||ipcpip|"), (Lines{"* - *|svc|ipcpip"}));

    svcexec st{};
    asfAuth id{};
    asfDbSpec spec{1, const_cast<char *>("h|9088|tlitcp|k=0,b=1000")};
    NSReg *reg = nullptr;
    ASSERT_EQ(nsGetRegistry(&st, 1, &id, &spec, &reg, nullptr), 0);
    EXPECT_EQ(reg->entry[0].options.keepalive, 0u);
    EXPECT_EQ(reg->entry[0].options.bufsize, 1000);
    EXPECT_STREQ(reg->entry[0].protocol, "tlitcp");
    ASF_FreeNSReg(reg);

    // Without an options field the options stay all zero, not the zavevozu defaults.
    spec.text = const_cast<char *>("h|9088|tlitcp");
    ASSERT_EQ(nsGetRegistry(&st, 1, &id, &spec, &reg, nullptr), 0);
    EXPECT_EQ(reg->entry[0].options.security, 0);
    EXPECT_EQ(reg->entry[0].options.keepalive, 0u);
    ASF_FreeNSReg(reg);
}

TEST_F(NameService, IdentityOfTheCandidates)
{
    write(kServers);
    svcexec st{};
    asfDbSpec spec{3, const_cast<char *>("db@srv")};
    NSReg *reg = nullptr;

    // No user: the current user, kind 17, without a password.
    asfAuth none{};
    ASSERT_EQ(nsGetRegistry(&st, 0, &none, &spec, &reg, nullptr), 0);
    EXPECT_EQ(reg->entry[0].idkind, 17);
    EXPECT_STREQ(reg->entry[0].user, "tester");
    EXPECT_EQ(reg->entry[0].password, nullptr);
    ASF_FreeNSReg(reg);

    asfAuth given{1, const_cast<char *>("alice"), const_cast<char *>("secret"), 5, 77};
    ASSERT_EQ(nsGetRegistry(&st, 0, &given, &spec, &reg, nullptr), 0);
    EXPECT_EQ(reg->entry[0].idkind, 1);
    EXPECT_STREQ(reg->entry[0].user, "alice");
    EXPECT_STREQ(reg->entry[0].password, "secret");
    EXPECT_EQ(reg->entry[0].idflags, 5);
    EXPECT_EQ(reg->entry[0].idvalue, 0);   // kept only for kind 16
    ASF_FreeNSReg(reg);
    EXPECT_STREQ(given.user, "alice");      // the caller's record is untouched

    // The current user cannot be found.
    fakedb::users.clear();
    EXPECT_EQ(build(3, "db@srv"), (Lines{"-25590"}));
}

TEST_F(NameService, NetrcGivesLoginAndPasswordForARemoteHostUnlessLookupIsOff)
{
    write("srv svtlitcp hostA 9088\nnolookup svtlitcp hostA 9088 r=0\n");
    const std::string netrc = dir + "/.netrc";
    std::ofstream(netrc) << "machine hostA login remoteuser password remotepw\n";
    ASSERT_EQ(chmod(netrc.c_str(), 0600), 0);

    svcexec st{};
    asfAuth id{1, const_cast<char *>("tester"), nullptr, 0, 0};
    asfDbSpec spec{3, const_cast<char *>("db@srv")};
    NSReg *reg = nullptr;
    ASSERT_EQ(nsGetRegistry(&st, 0, &id, &spec, &reg, nullptr), 0);
    EXPECT_EQ(reg->entry[0].idkind, 1);
    EXPECT_STREQ(reg->entry[0].user, "remoteuser");
    EXPECT_STREQ(reg->entry[0].password, "remotepw");
    ASF_FreeNSReg(reg);

    spec.text = const_cast<char *>("db@nolookup");
    ASSERT_EQ(nsGetRegistry(&st, 0, &id, &spec, &reg, nullptr), 0);
    EXPECT_STREQ(reg->entry[0].user, "tester");
    EXPECT_EQ(reg->entry[0].password, nullptr);
    ASF_FreeNSReg(reg);
}

TEST_F(NameService, ListHoldsAtMost101Candidates)
{
    std::string file = "big group - -\n";
    for (int i = 0; i < 101; ++i)
        file += 'm' + std::to_string(i) + " drtlitcp h" + std::to_string(i) + " 1 g=big\n";
    write(file);
    setenv("TESSARANSERVER", "big", 1);
    setenv("DBPATH", "/d1", 1);
    // A full list stops the DBPATH loop quietly.
    EXPECT_EQ(build(3, "db").size(), 101u);
    // One more member inside the group fails the build.
    write(file + "m101 drtlitcp h 1 g=big\n");
    EXPECT_EQ(build(3, "db"), (Lines{"-25557"}));
}

}  // namespace
