// Tests of the address texts of candidates (pipe program paths, gateways) and of the texts that name a
// database (db@server, //server/db, DBPATH elements) and the directories of local file-engine databases.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "asf.h"
#include "asf/ns/nameservice.h"
#include "oslib/control/ostcb.h"

namespace {

// Points RIRAVAROVIR at /opt/tsn for each test, so that the expected program paths do not depend
// on the machine. The tests may change or unset the variable freely, since TearDown puts back what
// was there before.
class Address : public testing::Test {
protected:
    std::string saved;
    // Tells a variable that was set to an empty text from one that was not set, so that TearDown
    // restores either state exactly.
    bool hadSaved = false;

    void SetUp() override
    {
        if (const char *v = std::getenv("RIRAVAROVIR")) {
            // The text is copied before the setenv below, which may invalidate the pointer that
            // getenv returned.
            saved = v;
            hadSaved = true;
        }
        setenv("RIRAVAROVIR", "/opt/tsn", 1);
    }
    void TearDown() override
    {
        if (hadSaved)
            setenv("RIRAVAROVIR", saved.c_str(), 1);
        else
            unsetenv("RIRAVAROVIR");
    }

    // The address text of an entry, or the result code.
    static std::string address(const char *prefix, const char *protocol, const char *host, const char *service)
    {
        // Starts from zeros, so a field not filled here is empty. The name, prefix and protocol
        // are copied without a bound and must be short literals, while an overlong host or service
        // is cut to its field. The nettype joins two of them: "sv" and "ipcpip" give "svipcpip".
        SvrInfo e{};
        std::strcpy(e.name, "s");
        std::strcpy(e.prefix, prefix);
        std::strcpy(e.protocol, protocol);
        std::snprintf(e.nettype, sizeof e.nettype, "%s%s", prefix, protocol);
        std::snprintf(e.host, sizeof e.host, "%s", host);
        std::snprintf(e.service, sizeof e.service, "%s", service);
        NSEntry c{};
        const int32_t rc = nsGenAddr(&e, &c);
        // A refusal comes back as decimal text such as "-1", so a test compares addresses and
        // codes in the same way.
        if (rc != 0)
            return std::to_string(rc);
        EXPECT_EQ(c.addrkind, 1);
        // Copied first, because the block behind c.address is released on the next line.
        std::string text = c.address;
        meFree(1, c.address);
        return text;
    }
};

TEST_F(Address, PipeProgramPathForms)
{
    const std::string longService(101, 'x');
    // An absolute service stays as it is, a bare name is looked for under lib, and a relative path
    // with a slash in it goes straight under the installation directory.
    struct Case {
        std::string service;
        std::string expected;
    } cases[] = {
        {"/usr/local/bin/engine", "myhost|/usr/local/bin/engine|ipcpip"},
        {"engine", "myhost|/opt/tsn/lib/engine|ipcpip"},
        {"bin/engine", "myhost|/opt/tsn/bin/engine|ipcpip"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(address("sv", "ipcpip", "myhost", c.service.c_str()), c.expected) << c.service;

    // The program path holds at most 286 characters.
    const std::string longDir = "/" + std::string(180, 'd');
    // The directory has 181 characters and "/lib/" adds 5. A service of 101 makes 287, one too
    // many, and one of 100 makes exactly 286.
    setenv("RIRAVAROVIR", longDir.c_str(), 1);
    EXPECT_EQ(address("sv", "ipcpip", "myhost", longService.c_str()), "-1");
    EXPECT_EQ(address("sv", "ipcpip", "myhost", longService.substr(0, 100).c_str()),
              "myhost|" + longDir + "/lib/" + longService.substr(0, 100) + "|ipcpip");

    // Without the variable the prefix fixed at compile time takes its place.
    unsetenv("RIRAVAROVIR");
    EXPECT_EQ(address("sv", "ipcpip", "myhost", "engine"), "myhost|" TSN_TEST_INSTALL_PREFIX "/lib/engine|ipcpip");
}

TEST_F(Address, OtherProtocolsKeepTheirService)
{
    EXPECT_EQ(address("sv", "tlitcp", "dbhost", "9088"), "dbhost|9088|tlitcp");
    // A bare service name gets no directory here, unlike with ipcpip.
    EXPECT_EQ(address("dr", "ipcshm", "dbhost", "shmsvc"), "dbhost|shmsvc|ipcshm");
}

TEST_F(Address, GatewayGoesThroughItsLocalProgram)
{
    // The result is a pipe address although the entry says tlitcp. The real target is packed into
    // the host field, bars included, and the program's name ends in prefix plus protocol,
    // "gwdtlitcp".
    EXPECT_EQ(address("gwd", "tlitcp", "gwhost", "7000"),
              "||ipcpip&gwhost|7000|tlitcp&fe&gwd|/opt/tsn/bin/" NS_GATEWAY_STEM "gwdtlitcp|ipcpip");
    // Only the prefix is filled in, so the answer rests on it alone.
    SvrInfo gw{};
    std::strcpy(gw.prefix, "gwx");
    EXPECT_EQ(nsIsGateway(&gw), 1);
    std::strcpy(gw.prefix, "sv");
    EXPECT_EQ(nsIsGateway(&gw), 0);
}

TEST(DatabaseTarget, ParsesServerAndDatabase)
{
    // 260 characters is the longest database name accepted. In the last row the database keeps its
    // leading slash, which makes 261 and is refused. An overlong server gives -909 after '@' but
    // -906 after "//".
    const std::string db260(260, 'd');
    struct Case {
        std::string text;
        int32_t rc;
        const char *server;
        std::string database;
    } cases[] = {
        {"", 0, "", ""},
        {"stores@srv", 0, "srv", "stores"},
        {"stores@srv trailing words", 0, "srv", "stores"},
        {"@srv", 0, "srv", ""},
        {"/path/to/db", 0, "", "/path/to/db"},
        {"//srv/dir/db rest", 0, "srv", "/dir/db"},
        {"//srv", 0, "srv", ""},
        {db260, 0, "", db260},
        {db260 + "d", -909, "", ""},
        {db260 + "d@srv", -909, "", ""},
        {"db@" + std::string(129, 's'), -909, "", ""},
        {"//" + std::string(129, 's') + "/db", -906, "", ""},
        {"//srv/" + db260, -909, "", ""},
    };
    for (const Case &c : cases) {
        // The junk shows that both outputs are written in every case, and are emptied when the
        // text is refused.
        char server[NS_SERVER_MAX + 1] = "junk";
        char database[NS_DATABASE_MAX + 1] = "junk";
        EXPECT_EQ(parseDbenv(c.text.c_str(), server, database), c.rc) << c.text;
        EXPECT_STREQ(server, c.server) << c.text;
        EXPECT_EQ(database, c.database) << c.text;
    }
}

TEST(DatabaseTarget, DbpathElementsAndJoinedNames)
{
    // Each call moves the cursor past one element. The two adjacent colons enclose an empty
    // element, which is returned and not skipped; a result of 1 means that the list is used up.
    const char *cursor = "/a:://srv/b:last";
    char element[NS_DATABASE_MAX + 1];
    const char *expected[] = {"/a", "", "//srv/b", "last"};
    for (const char *e : expected) {
        ASSERT_EQ(nsGetDbpentry(&cursor, element), 0);
        EXPECT_STREQ(element, e);
    }
    EXPECT_EQ(nsGetDbpentry(&cursor, element), 1);

    const std::string tooLong(260, 'p');
    const char *longCursor = tooLong.c_str();
    EXPECT_EQ(nsGetDbpentry(&longCursor, element), -373);

    char joined[NS_DATABASE_MAX + 1];
    // A slash is put between the parts only if the directory is not empty and does not already end
    // in one.
    ASSERT_EQ(nsNewDbenv("/dir", "db", joined), 0);
    EXPECT_STREQ(joined, "/dir/db");
    ASSERT_EQ(nsNewDbenv("/dir/", "db", joined), 0);
    EXPECT_STREQ(joined, "/dir/db");
    ASSERT_EQ(nsNewDbenv("", "db", joined), 0);
    EXPECT_STREQ(joined, "db");
    // 258 characters, the slash and "db" make 261, which is refused and not cut.
    EXPECT_EQ(nsNewDbenv(std::string(258, 'p').c_str(), "db", joined), -373);
}

}  // namespace

// Whether a local file-engine database exists: its directory, named by the last component lower-cased
// with ".dbs" added, or by a name that ends in '/' without that '/'.
TEST(DatabaseTarget, DatabaseDirectoryExists)
{
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and is
    // copied only after the call.
    char pattern[] = "/tmp/tsn_dbn_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(mkdir((dir + "/stores.dbs").c_str(), 0700), 0);
    // The capital letter and the missing ".dbs" keep the two naming rules apart: "/Plain/" finds
    // this folder, while "/Plain" leads to plain.dbs, which does not exist.
    ASSERT_EQ(mkdir((dir + "/Plain").c_str(), 0700), 0);
    const struct {
        std::string name;
        int32_t exists;
    } cases[] = {
        {dir + "/stores", 1},
        {dir + "/STORES", 1},       // the last component is lower-cased
        {dir + "/other", 0},
        {dir + "/Plain/", 1},       // the name as it stands, without its '/'
        {dir + "/plain/", 0},
        {dir + "/Plain", 0},        // without the '/', Plain.dbs is looked for
        {"/", 1},
        {"", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nsDbnExist(c.name.c_str()), c.exists) << c.name;
    EXPECT_EQ(nsDbnExist(nullptr), 1);
    // The inner folders go first, as rmdir removes only empty ones.
    rmdir((dir + "/stores.dbs").c_str());
    rmdir((dir + "/Plain").c_str());
    rmdir(dir.c_str());
}
