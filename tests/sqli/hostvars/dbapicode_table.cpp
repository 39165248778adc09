// The DBAPICODE translation: tables from the staged table file, exact-size copies, and the errors of a
// missing, unreadable, foreign or short file (after which the next translation tries the file again).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sqli/outcomes/diag.h"
#include "sqli/outcomes/sqlitcb.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

// A table file in a private folder, named for DBAPICODE by a path relative to the message directory.
class TableFile {
public:
    explicit TableFile(const std::string &bytes)
    {
        char dir[] = "/tmp/dbapiXXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/table";
        write(bytes);
    }
    ~TableFile()
    {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    void write(const std::string &bytes) const
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The message search looks in $RIRAVAROVIR/msg/: climb out of it to the file.
    std::string name() const { return "../../../../../../../../../../../.." + path_; }

private:
    std::string dir_;
    std::string path_;
};

std::string identity_table(const std::string &magic = "crtc00")
{
    std::string bytes = magic;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 256; ++i)
            bytes.push_back(static_cast<char>(i));
    }
    return bytes;
}

class Dbapicode : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("RIRAVAROVIR") == nullptr)
            GTEST_SKIP() << "the tables are found in the staged tree that RIRAVAROVIR names";
        ldtbl = 0;
    }
    void TearDown() override
    {
        unsetenv("DBAPICODE");
        ldtbl = 0;
        _sqsetdbapi(0);
    }
    scripted::Session session;
};

TEST_F(Dbapicode, StagedTableTranslatesBothWaysWithoutATerminator)
{
    setenv("DBAPICODE", "swapcase", 1);
    _sqsetdbapi(1);
    char field[4] = {'a', 'B', '1', '#'};  // an exact-size field: nothing may follow its 3 bytes
    ASSERT_EQ(CPDBTOVAR("aB1", field, 3), 0);
    EXPECT_EQ(std::string(field, 4), "Ab1#");
    ASSERT_EQ(CPVARTODB(field, field, 3), 0);
    EXPECT_EQ(std::string(field, 4), "aB1#");
}

TEST_F(Dbapicode, FileErrorsAreRecordedAndTheFileIsTriedAgain)
{
    TableFile file(identity_table("crtc01"));
    char out[2];
    const struct {
        const char *name;
        std::string bytes;
        int32_t code;
    } cases[] = {
        {"foreign header", identity_table("crtc01"), -33502},
        {"short file", identity_table().substr(0, 300), -33502},
    };
    setenv("DBAPICODE", file.name().c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        file.write(c.bytes);
        session.clear();
        EXPECT_EQ(_sqDBtoVAR("x", out, 1), -1);
        EXPECT_EQ(SQLCODE, c.code);
        EXPECT_EQ(ldtbl, 0);
    }
    file.write(identity_table());
    session.clear();
    EXPECT_EQ(_sqDBtoVAR("xy", out, 2), 0);
    EXPECT_EQ(std::string(out, 2), "xy");
}

TEST_F(Dbapicode, MissingSettingOrFileIs461)
{
    char out[1];
    session.clear();
    EXPECT_EQ(_sqVARtoDB("x", out, 1), -1);
    EXPECT_EQ(SQLCODE, -461);
    setenv("DBAPICODE", "no_such_table", 1);
    session.clear();
    EXPECT_EQ(_sqVARtoDB("x", out, 1), -1);
    EXPECT_EQ(SQLCODE, -461);
}

TEST_F(Dbapicode, WorkBufferGrowsIn512ByteSteps)
{
    sqlitcb *block = session.block();
    EXPECT_EQ(_sqapimem(10, block), 10);
    EXPECT_EQ(block->api_bufsize, 512);
    EXPECT_EQ(_sqapimem(511, block), 511);
    EXPECT_EQ(block->api_bufsize, 512);
    EXPECT_EQ(_sqapimem(512, block), 512);
    EXPECT_EQ(block->api_bufsize, 1024);
}

}  // namespace
