// Database paths across remote mounts, through a mount list of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "oslib/files/dbpath.h"
#include "users_tempdir.h"

namespace {

// Points the lookups at a mount list written into a temporary folder, so results don't depend on
// the machine's real mounts. The same folder holds the directories the listed mount points name,
// because database names are resolved against the file system as well as matched to the list.
// TearDown hands back a null list so later tests don't inherit this one.
class DbPath : public ::testing::Test {
protected:
    UsersTempDir dir;
    char path[OS_DBPATHLEN];
    char host[257];

    void SetUp() override
    {
        for (const char *d : {"net/srv/db/stores.dbs", "local/db.dbs", "a/b/c", "rfsmnt/x"})
            std::filesystem::create_directories(dir.path + "/" + d);
        mounts("rootfs / ext4 rw 0 0\n"
               "srv:/export/db " + dir.path + "/net/srv/db nfs rw 0 0\n");
    }
    void TearDown() override { _ossetmounttab(nullptr); }
    void mounts(const std::string &content) { _ossetmounttab(dir.write("mounts", content).c_str()); }
    int realdbn(const std::string &name) { return _osrealdbn(name.c_str(), path, sizeof path, host, sizeof host); }
};

// The database exists on disk as stores.dbs, but is asked for, and answered, without the suffix.
TEST_F(DbPath, DatabaseOnAnNfsMountNamesTheServerAndItsPath)
{
    ASSERT_EQ(realdbn(dir.path + "/net/srv/db/stores"), 0);
    EXPECT_STREQ(host, "srv");
    EXPECT_STREQ(path, "/export/db/stores");
}

// No newdb.dbs exists, so the answer comes from the directory that would hold it.
TEST_F(DbPath, NewDatabaseInAnNfsDirectory)
{
    ASSERT_EQ(realdbn(dir.path + "/net/srv/db/newdb"), 0);
    EXPECT_STREQ(host, "srv");
    EXPECT_STREQ(path, "/export/db/newdb");
}

TEST_F(DbPath, LocalDatabaseGivesItsAbsolutePath)
{
    ASSERT_EQ(realdbn(dir.path + "/local/./db"), 0);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(std::string(path), dir.path + "/local/db");
}

// An unresolvable name is not an error: it comes back as given, with an empty host and result 0. A
// null name also gives 0, while a null path buffer gives -1.
TEST_F(DbPath, NothingResolvedLeavesTheNameUnchanged)
{
    std::string name = dir.path + "/absent/dir/db";
    ASSERT_EQ(realdbn(name), 0);
    EXPECT_STREQ(host, "");
    EXPECT_EQ(std::string(path), name);
    EXPECT_EQ(_osrealdbn(nullptr, path, sizeof path, host, sizeof host), 0);
    EXPECT_EQ(_osrealdbn("x", nullptr, 0, host, sizeof host), -1);
}

// All three mount points are leading text of the name or nearly so, but matching goes by whole
// components: /a/b/cc does not cover /a/b/c, and /a/b beats /a. The remaining /c is then appended
// to /eb.
TEST_F(DbPath, LongestMountPointWins)
{
    mounts("a:/ea " + dir.path + "/a nfs rw 0 0\n"
           "b:/eb " + dir.path + "/a/b nfs rw 0 0\n"
           "c:/ec " + dir.path + "/a/b/cc nfs rw 0 0\n");
    char rpath[OS_DBPATHLEN];
    ASSERT_EQ(_osmntnm((dir.path + "/a/b/c").c_str(), host, sizeof host, rpath, sizeof rpath), 0);
    EXPECT_STREQ(host, "b");
    EXPECT_STREQ(rpath, "/eb/c");
}

TEST_F(DbPath, UnreadableMountListIsReported)
{
    _ossetmounttab((dir.path + "/no-such-list").c_str());
    EXPECT_EQ(realdbn(dir.path + "/local/db"), -916);
}

TEST_F(DbPath, RfsMountAsksTheRemoteNameHelper)
{
    std::string rir = dir.path + "/rir";
    dir.write("rir/lib/att_ns", "#!/bin/sh\necho 'res1 hostA /exp/a'\necho 'res2 hostB /exp/b with blank'\n", 0755);
    const char *old = getenv("RIRAVAROVIR");
    std::string saved = old ? old : "";
    setenv("RIRAVAROVIR", rir.c_str(), 1);
    mounts("dom.res2:/ignored " + dir.path + "/rfsmnt rfs rw 0 0\n");
    char rpath[OS_DBPATHLEN];
    int rc = _osmntnm((dir.path + "/rfsmnt/x").c_str(), host, sizeof host, rpath, sizeof rpath);
    // The variable is put back before the assertions, since a failing ASSERT_EQ leaves the test at
    // once.
    if (old)
        setenv("RIRAVAROVIR", saved.c_str(), 1);
    else
        unsetenv("RIRAVAROVIR");
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(host, "hostB");
    EXPECT_STREQ(rpath, "/exp/b with blank/x");
}

// The first colon divides host from path, so a:b:c gives a and b:c. Without a colon the host is
// empty. The 21-character host cannot fit in 16 bytes and is refused, not cut.
TEST(DbPathSplit, HostAndPathOfAFileSystemName)
{
    char host[16], path[16];
    struct Case {
        const char *text;
        int rc;
        const char *host;
        const char *path;
    } cases[] = {
        {"srv:/export", 0, "srv", "/export"},
        {"/export", 0, "", "/export"},
        {"a:b:c", 0, "a", "b:c"},
        {"averyveryverylonghost:/x", -1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(split_fsname(c.text, host, sizeof host, path, sizeof path), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_STREQ(host, c.host) << c.text;
            EXPECT_STREQ(path, c.path) << c.text;
        }
    }
}

TEST(DbPathSplit, DirectoryAndLastComponent)
{
    char d[32], last[32];
    ASSERT_EQ(split_fname("stores", d, sizeof d, last, sizeof last), 0);
    EXPECT_STREQ(d, ".");
    EXPECT_STREQ(last, "stores");
    ASSERT_EQ(split_fname("/db/x/stores", d, sizeof d, last, sizeof last), 0);
    EXPECT_STREQ(d, "/db/x");
    EXPECT_STREQ(last, "stores");
    ASSERT_EQ(split_fname("/stores", d, sizeof d, last, sizeof last), 0);
    EXPECT_STREQ(d, "/");
    // Four bytes cannot hold /db/x and its terminator.
    EXPECT_EQ(split_fname("/db/x/stores", d, 4, last, sizeof last), -1);
}

TEST(DbPathSplit, PathBelowAMountOntoTheRemotePrefix)
{
    char out[32];
    ASSERT_EQ(transmntnm("/net/srv/db/x", "/net/srv/db", "/export", out, sizeof out), 0);
    EXPECT_STREQ(out, "/export/x");
    // A remote prefix of / must not produce a double slash.
    ASSERT_EQ(transmntnm("/net/srv/db/x", "/net/srv/db", "/", out, sizeof out), 0);
    EXPECT_STREQ(out, "/x");
    EXPECT_EQ(transmntnm("/other/x", "/net/srv/db", "/export", out, sizeof out), -1);
    EXPECT_EQ(transmntnm("/net/srv/db/x", "/net/srv/db", "/export/far/too/long/for/it/xxxx", out, sizeof out), -1);
    ASSERT_EQ(transmntnm("/net/srv/db", "/net/srv/db", "/export", out, sizeof out), 0);
    EXPECT_STREQ(out, "/export");
    // The prefix and the output may be the same buffer.
    strcpy(out, "/exp");
    ASSERT_EQ(transmntnm("/m/y", "/m", out, out, sizeof out), 0);
    EXPECT_STREQ(out, "/exp/y");
}

// Case is ignored and nfs4 counts as nfs, but merely ending in fs, as tmpfs does, is not enough.
TEST(DbPathSplit, RemoteMountTypes)
{
    EXPECT_EQ(isrmnttype("nfs"), 1);
    EXPECT_EQ(isrmnttype("NFS"), 1);
    EXPECT_EQ(isrmnttype("rfs"), 1);
    EXPECT_EQ(isrmnttype("nfs4"), 1);
    EXPECT_EQ(isrmnttype("ext4"), 0);
    EXPECT_EQ(isrmnttype("tmpfs"), 0);
}

}  // namespace
