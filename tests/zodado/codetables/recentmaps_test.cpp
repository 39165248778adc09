// The thread's recent mappings of a text file and its image: the same unchanged file is not mapped again,
// and a file changed, replaced or gone is never shown as it was.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "zodado/codetables/recentmaps.h"

namespace {

namespace fs = std::filesystem;

// Drives one RecentMap through changes to real files in a temporary directory and compares the
// bytes it shows with what was last stored. Each test writes its files with store, asks by path or
// by descriptor, and reads the result through shown; the directory is created before each test and
// removed with its contents after it.
class RecentMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("recentmaps_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void store(const fs::path &path, const std::string &bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string shown(const gl::multi::RecentMap &map)
    {
        // No mapping reads as "", so an emptied file and a removed one compare alike.
        return map.bytes() == nullptr ? "" : std::string(reinterpret_cast<const char *>(map.bytes()), map.size());
    }
    fs::path dir_;
};

TEST_F(RecentMaps, AFileIsShownAsItIsNowByPathAndByOpenFile)
{
    const fs::path path = dir_ / "file";
    const fs::path other = dir_ / "other";
    gl::multi::RecentMap map;
    store(path, "first bytes");
    ASSERT_TRUE(map.mapPath(path.c_str()));
    const unsigned char *first = map.bytes();
    EXPECT_EQ(shown(map), "first bytes");
    // Asked again, unchanged: the same mapping.
    ASSERT_TRUE(map.mapPath(path.c_str()));
    // Equal text would not prove reuse, as a fresh mapping shows the same bytes; the address does.
    EXPECT_EQ(map.bytes(), first);
    // The cases run in order on one map, each starting from the file the last one left: 11 bytes
    // become 16, 5, 12, 0, then no file.
    const struct {
        const char *name;
        std::function<void()> change;
        std::string now;
    } cases[] = {
        {"rewritten longer", [&] { store(path, "the second bytes"); }, "the second bytes"},
        {"rewritten shorter", [&] { store(path, "third"); }, "third"},
        {"replaced by another file", [&] { store(other, "fourth bytes"); fs::rename(other, path); }, "fourth bytes"},
        {"emptied", [&] { store(path, ""); }, ""},
        {"removed", [&] { fs::remove(path); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(map.mapPath(path.c_str()), !c.now.empty());
        EXPECT_EQ(shown(map), c.now);
    }
    // The last case removed the file, so it is made anew.
    store(path, "by its open file");
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(map.mapOpen(fd));
    EXPECT_EQ(shown(map), "by its open file");
    close(fd);
    EXPECT_FALSE(map.mapOpen(-1));
    // A failed request also drops the mapping shown before it.
    EXPECT_EQ(map.bytes(), nullptr);
}

// A kept mapping stays readable after the thread maps another file.
TEST_F(RecentMaps, AKeptMappingOutlivesTheNextFile)
{
    const fs::path path = dir_ / "kept";
    const fs::path next = dir_ / "next";
    store(path, "kept bytes");
    store(next, "next bytes");
    gl::multi::RecentMap map;
    ASSERT_TRUE(map.mapPath(path.c_str()));
    const unsigned char *kept = map.bytes();
    map.keep();
    ASSERT_TRUE(map.mapPath(next.c_str()));
    EXPECT_EQ(shown(map), "next bytes");
    // The length is written out because map.size() now describes the other file.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(kept), 10), "kept bytes");
}

} // namespace
