// The English message texts are the fall-back of every lookup, whatever the client's code set, and reach
// the client unconverted: they stay ASCII, which every supported code set spells the same.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(EnglishMessages, SourcesAreAscii)
{
    const char *root = std::getenv("TSN_SOURCE_DIR");
    const std::string dir = std::string(root != nullptr ? root : ".") + "/data/msg";
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int files = 0;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
            continue;
        ++files;
        std::ifstream in(dir + "/" + name);
        int line = 0;
        for (std::string text; std::getline(in, text);) {
            ++line;
            for (unsigned char c : text)
                EXPECT_LT(c, 0x80) << name << ":" << line;
        }
    }
    closedir(d);
    EXPECT_GT(files, 0);
}

} // namespace
