// The names the data-file search opened its streams by: given back only while the name still names the
// very file open on the stream and is no link, whatever became of the name since; the search notes each
// stream it opens, in the versioned and in the plain directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"
#include "zodado/services/openednames.h"

namespace {

namespace fs = std::filesystem;

class OpenedNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("openednames_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void store(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    // The name kept for the open stream, or "" when none is given.
    static std::string nameOf(FILE *stream, size_t room = 4096)
    {
        struct stat opened {};
        if (fstat(fileno(stream), &opened) != 0)
            return "";
        std::string path(room, '\0');
        if (!gl::svc::openedNameOf(stream, opened, path.data(), room))
            return "";
        return path.c_str();
    }
    // The i-th file of a test (appended, not added to a literal: GCC 12 warns wrongly of the latter).
    fs::path numbered(int i) const
    {
        std::string name(1, 'f');
        name.append(std::to_string(i));
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(OpenedNames, ANameIsGivenWhileItNamesTheOpenFileWithoutALink)
{
    const fs::path path = dir_ / "file.lco";
    const fs::path other = dir_ / "other.lco";
    const fs::path link = dir_ / "link.lco";
    const struct {
        const char *name;
        std::function<void()> change;
        bool given;
    } cases[] = {
        {"unchanged", [] {}, true},
        {"rewritten in place", [&] { store(path, "longer text than before"); }, true},
        {"renamed away", [&] { fs::rename(path, other); }, false},
        {"replaced by another file", [&] { store(other, "another"); fs::rename(other, path); }, false},
        {"removed", [&] { fs::remove(path); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store(path, "text");
        FILE *stream = std::fopen(path.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        gl::svc::noteOpenedName(stream, path.c_str());
        c.change();
        EXPECT_EQ(nameOf(stream), c.given ? path.string() : "");
        std::fclose(stream);
        fs::remove(other);
    }
    // Opened through a link: the name is the link's, which only the system's name of the file resolves.
    store(path, "text");
    fs::create_symlink(path, link);
    FILE *linked = std::fopen(link.c_str(), "r");
    ASSERT_NE(linked, nullptr);
    gl::svc::noteOpenedName(linked, link.c_str());
    EXPECT_EQ(nameOf(linked), "");
    std::fclose(linked);
    // A name that does not fit, and a stream the search never opened.
    FILE *stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(nameOf(stream), "");
    gl::svc::noteOpenedName(stream, path.c_str());
    EXPECT_EQ(nameOf(stream, path.string().size()), "");
    EXPECT_EQ(nameOf(stream, path.string().size() + 1), path.string());
    std::fclose(stream);
}

// The thread keeps the last four names; a stream noted again keeps only its newer name.
TEST_F(OpenedNames, TheLastFewStreamsAreKept)
{
    std::vector<FILE *> streams;
    for (int i = 0; i < 5; ++i) {
        const fs::path path = numbered(i);
        store(path, "text");
        streams.push_back(std::fopen(path.c_str(), "r"));
        ASSERT_NE(streams.back(), nullptr);
        gl::svc::noteOpenedName(streams.back(), path.c_str());
    }
    EXPECT_EQ(nameOf(streams[0]), "");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(nameOf(streams[i]), numbered(i).string());
    // The newest stream noted again under its file's new name: that name is given, and the others stay.
    const fs::path second = dir_ / "second";
    fs::rename(numbered(4), second);
    gl::svc::noteOpenedName(streams[4], second.c_str());
    EXPECT_EQ(nameOf(streams[4]), second.string());
    EXPECT_EQ(nameOf(streams[1]), numbered(1).string());
    for (FILE *stream : streams)
        std::fclose(stream);
}

// The search notes the name it opened a file by, in the versioned directory or in the plain one.
TEST_F(OpenedNames, TheSearchNotesWhatItOpens)
{
    const char *saved = std::getenv("RIRAVAROVIR");
    const std::string savedRoot = saved != nullptr ? saved : "";
    const char *savedPath = std::getenv("GL_PATH");
    const std::string savedGlPath = savedPath != nullptr ? savedPath : "";
    unsetenv("GL_PATH");
    setenv("RIRAVAROVIR", dir_.c_str(), 1);
    fs::create_directories(dir_ / "rir/lc11/en_us");
    fs::create_directories(dir_ / "rir/lc/fr_fr");
    store(dir_ / "rir/lc11/en_us/e01c.lco", "versioned");
    store(dir_ / "rir/lc/fr_fr/e01c.lco", "plain");
    for (const char *name : {"en_us/e01c.lco", "fr_fr/e01c.lco"}) {
        SCOPED_TRACE(name);
        FILE *stream = gl_path_search(nullptr, name, "lc", "11");
        ASSERT_NE(stream, nullptr);
        const std::string kept = nameOf(stream);
        EXPECT_FALSE(kept.empty());
        EXPECT_TRUE(fs::equivalent(kept, dir_ / (std::string(name).starts_with("en") ? "rir/lc11/" : "rir/lc/") / name));
        std::fclose(stream);
    }
    if (saved != nullptr)
        setenv("RIRAVAROVIR", savedRoot.c_str(), 1);
    else
        unsetenv("RIRAVAROVIR");
    if (savedPath != nullptr)
        setenv("GL_PATH", savedGlPath.c_str(), 1);
}

} // namespace
