// The split of database targets into server and database names.
#include <gtest/gtest.h>

#include <cstring>

#include "genlib/sqltext/sqltext.h"

namespace {

// Splits target texts with _gpdbenv and compares its code, both names and the two flags. Two forms
// name a server: "//server/rest", which sets slashes and keeps the slash before the rest, and
// "database@server", which is split at the first '@'. Text in neither form is all database.
// hasPath tells a directory path such as "/usr/db" from a bare name, and "/db" after a server
// counts as bare.
struct TargetCase {
    const char *spec;
    int serverSize;
    int databaseSize;
    int rc;
    const char *server;
    const char *database;
    int hasPath;
    int slashes;
};

TEST(DatabaseTarget, SplitsServerDatabaseAndPath)
{
    // Sizes include the terminating zero, so a size of 4 holds "abc" but not "abcd". The kept
    // slash counts as well: "//s/ab" yields "/ab", which just fits, and "//s/abc" does not.
    const TargetCase cases[] = {
        {"//srv/usr/db", 129, 261, 0, "srv", "/usr/db", 1, 1},
        {"//srv/db", 129, 261, 0, "srv", "/db", 0, 1},
        {"//srv", 129, 261, 0, "srv", "", 0, 1},
        {"db@srv", 129, 261, 0, "srv", "db", 0, 0},
        {"@srv", 129, 261, 0, "srv", "", 0, 0},
        {"/usr/db@srv", 129, 261, 0, "srv", "/usr/db", 1, 0},
        {"db@srv@x", 129, 261, 0, "srv@x", "db", 0, 0},
        {"db", 129, 261, 0, "", "db", 0, 0},
        {"/usr/data/db", 129, 261, 0, "", "/usr/data/db", 1, 0},
        // Failures leave every output cleared.
        {"", 129, 261, -1, "", "", 0, 0},
        {"db@", 129, 261, -1, "", "", 0, 0},
        {"//", 129, 261, -1, "", "", 0, 0},
        {"///usr/db", 129, 261, -1, "", "", 0, 0},
        // Bounds: a server part as long as its buffer, a database part as long as its buffer.
        {"db@abc", 4, 261, 0, "abc", "db", 0, 0},
        {"db@abcd", 4, 261, -1, "", "", 0, 0},
        {"//abcd/x", 4, 261, -1, "", "", 0, 0},
        {"abc", 129, 4, 0, "", "abc", 0, 0},
        {"abcd", 129, 4, -1, "", "", 0, 0},
        {"abcd@s", 129, 4, -1, "", "", 0, 0},
        {"//s/abc", 129, 4, -1, "", "", 0, 0},
        {"//s/ab", 129, 4, 0, "s", "/ab", 0, 1},
    };
    for (const TargetCase &c : cases) {
        char server[129];
        char database[261];
        // The filler and the flags' 7 match no expected result, so cleared outputs prove that the
        // call wrote them.
        std::memset(server, 'x', sizeof server);
        std::memset(database, 'x', sizeof database);
        int hasPath = 7;
        int slashes = 7;
        EXPECT_EQ(_gpdbenv(c.spec, server, c.serverSize, database, c.databaseSize, &hasPath, &slashes), c.rc)
            << c.spec;
        EXPECT_STREQ(server, c.server) << c.spec;
        EXPECT_STREQ(database, c.database) << c.spec;
        EXPECT_EQ(hasPath, c.hasPath) << c.spec;
        EXPECT_EQ(slashes, c.slashes) << c.spec;
    }
}

TEST(DatabaseTarget, RefusesMissingArguments)
{
    char server[129] = "x";
    char database[261] = "x";
    int hasPath = 7;
    int slashes = 7;
    EXPECT_EQ(_gpdbenv(nullptr, server, 129, database, 261, &hasPath, &slashes), -1);
    EXPECT_STREQ(server, "");
    EXPECT_STREQ(database, "");
    EXPECT_EQ(hasPath, 0);
    EXPECT_EQ(slashes, 0);
    EXPECT_EQ(_gpdbenv("db@srv", nullptr, 129, database, 261, &hasPath, &slashes), -1);
    EXPECT_EQ(_gpdbenv("db@srv", server, 129, nullptr, 261, &hasPath, &slashes), -1);
    EXPECT_EQ(_gpdbenv("db@srv", server, 0, database, 261, &hasPath, &slashes), -1);
    // Only the two flag outputs may be missing; the name buffers are required.
    EXPECT_EQ(_gpdbenv("db@srv", server, 129, database, 261, nullptr, nullptr), 0);
    EXPECT_STREQ(server, "srv");
}

} // namespace
