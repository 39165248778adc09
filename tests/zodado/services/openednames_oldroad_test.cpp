// The image a stream's kept name leads to against the one the system's name of the open file
// (/proc/self/fd) leads to: whenever a kept name is given, the file beside it must be the file beside the
// system's name, however the name was written (links among its directories, "..", relative after a change
// of directory), however the names changed since the open, and whatever became of the streams noted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "zodado/services/libsvc.h"
#include "zodado/services/openednames.h"

namespace {

namespace fs = std::filesystem;

constexpr const char *kImage = ".img";

// The name the system gives the file open on fd, or "" when it gives none that fits.
std::string systemsName(int fd)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 8);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path - 8)
        return "";
    return std::string(path, static_cast<size_t>(n));
}

// Which file a name of an image names: its device and inode, or "" when there is none.
std::string identityOf(const std::string &path)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The image the load looks in now and the one it looked in before the kept names: the image beside the
// kept name when one is given, else beside the system's name; before, always beside the system's name.
struct Images {
    std::string kept; // the kept name given, "" when none
    std::string now;
    std::string before;
};

Images imagesOf(FILE *stream)
{
    Images images;
    struct stat opened {};
    if (fstat(fileno(stream), &opened) != 0)
        return images;
    char path[4096];
    const std::string system = systemsName(fileno(stream));
    if (gl::svc::openedNameOf(stream, opened, path, sizeof path - 8))
        images.kept = path;
    const std::string nowName = !images.kept.empty() ? images.kept : system;
    images.now = identityOf(nowName.empty() ? "" : nowName + kImage);
    images.before = identityOf(system.empty() ? "" : system + kImage);
    return images;
}

class OpenedNamesAgainstTheSystemsName : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("openednames_oldroad_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        fs::remove_all(dir_);
    }
    static void store(const fs::path &path, const std::string &bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file and an image beside it that tells which it is.
    static void storeWithImage(const fs::path &path, const std::string &which)
    {
        store(path, "text");
        store(path.string() + kImage, which);
    }
    fs::path dir_;
    std::string cwd_;
};

// Names whose image is the system name's image, or that are not given: each case opens by name, notes
// it as the search does, changes what it changes, and compares.
TEST_F(OpenedNamesAgainstTheSystemsName, TheKeptNameFindsTheSystemsImage)
{
    const fs::path real = dir_ / "real";
    const fs::path other = dir_ / "other";
    const struct {
        const char *name;
        std::function<std::string()> open;   // makes the files, gives the name to open
        std::function<void()> change;        // after the open
        bool given;
    } cases[] = {
        {"absolute, unchanged", [&] { storeWithImage(real / "f.lco", "real"); return (real / "f.lco").string(); }, [] {}, true},
        {"a link among the directories",
         [&] {
             storeWithImage(real / "sub/f.lco", "real");
             fs::create_directory_symlink(real / "sub", dir_ / "linked");
             return (dir_ / "linked/f.lco").string();
         },
         [] {}, true},
        {"\"..\" after a link among the directories",
         [&] {
             storeWithImage(real / "f.lco", "real");
             storeWithImage(dir_ / "f.lco", "lexical parent");
             fs::create_directories(real / "deep");
             fs::create_directory_symlink(real / "deep", dir_ / "linked");
             return (dir_ / "linked/../f.lco").string();
         },
         [] {}, true},
        {"a directory link turned to another copy",
         [&] {
             storeWithImage(real / "f.lco", "real");
             storeWithImage(other / "f.lco", "other");
             fs::create_directory_symlink(real, dir_ / "linked");
             return (dir_ / "linked/f.lco").string();
         },
         [&] {
             fs::remove(dir_ / "linked");
             fs::create_directory_symlink(other, dir_ / "linked");
         },
         false},
        {"relative, then into a directory with another file of the name",
         [&] {
             storeWithImage(real / "rir/f.lco", "real");
             storeWithImage(other / "rir/f.lco", "other");
             EXPECT_EQ(chdir(real.c_str()), 0);
             return std::string("rir/f.lco");
         },
         [&] { EXPECT_EQ(chdir(other.c_str()), 0); }, false},
        {"relative, then into the same directory by a link",
         [&] {
             storeWithImage(real / "rir/f.lco", "real");
             fs::create_directory_symlink(real, dir_ / "linked");
             EXPECT_EQ(chdir(real.c_str()), 0);
             return std::string("rir/f.lco");
         },
         [&] { EXPECT_EQ(chdir((dir_ / "linked").c_str()), 0); }, false},
        {"the last part a link to the file",
         [&] {
             storeWithImage(real / "f.lco", "real");
             fs::create_symlink(real / "f.lco", dir_ / "named.lco");
             store(dir_ / "named.lco.img", "beside the link");
             return (dir_ / "named.lco").string();
         },
         [] {}, false},
        {"renamed away, another file in its place",
         [&] { storeWithImage(real / "f.lco", "real"); return (real / "f.lco").string(); },
         [&] {
             fs::rename(real / "f.lco", real / "g.lco");
             store(real / "f.lco", "another");
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(chdir(cwd_.c_str()), 0);
        const std::string name = c.open();
        FILE *stream = std::fopen(name.c_str(), "r");
        ASSERT_NE(stream, nullptr);
        gl::svc::noteOpenedName(stream, name.c_str());
        c.change();
        const Images images = imagesOf(stream);
        EXPECT_EQ(!images.kept.empty(), c.given) << images.kept;
        EXPECT_EQ(images.now, images.before) << images.kept;
        std::fclose(stream);
    }
}

// Another thread's stream: the names are the thread's own, so a stream noted on one thread is looked up
// by the system's name on another.
TEST_F(OpenedNamesAgainstTheSystemsName, AnotherThreadsStreamIsNotGiven)
{
    storeWithImage(dir_ / "f.lco", "real");
    FILE *stream = std::fopen((dir_ / "f.lco").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    gl::svc::noteOpenedName(stream, (dir_ / "f.lco").c_str());
    Images elsewhere;
    std::thread([&] { elsewhere = imagesOf(stream); }).join();
    EXPECT_EQ(elsewhere.kept, "");
    EXPECT_EQ(elsewhere.now, elsewhere.before);
    std::fclose(stream);
}

// The file opened is moved to another directory and its old name made a second (hard) link of it, as a
// tree rotated by "mv" then "cp -al" is: the old name still names the open file and is no link, but the
// system names the file where it now lies, whose image is the one the load read before.
TEST_F(OpenedNamesAgainstTheSystemsName, AFileMovedWithAHardLinkLeftAtItsNameFindsTheSystemsImage)
{
    storeWithImage(dir_ / "lc11/f.lco", "left behind");
    const fs::path opened = dir_ / "lc11/f.lco";
    FILE *stream = std::fopen(opened.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    gl::svc::noteOpenedName(stream, opened.c_str());
    fs::create_directories(dir_ / "lc11.old");
    fs::rename(opened, dir_ / "lc11.old/f.lco");
    store(dir_ / "lc11.old/f.lco.img", "moved with the file");
    fs::create_hard_link(dir_ / "lc11.old/f.lco", opened);
    const Images images = imagesOf(stream);
    EXPECT_EQ(systemsName(fileno(stream)), (dir_ / "lc11.old/f.lco").string());
    EXPECT_EQ(images.now, images.before) << "kept name given: " << images.kept;
    std::fclose(stream);
}

// A stream noted and closed, its address given by the C library to the next stream opened, not by the
// search, of a second (hard) link of the same file in another directory: the old record names the first.
TEST_F(OpenedNamesAgainstTheSystemsName, AClosedStreamsRecordIsNotGivenForTheStreamAtItsAddress)
{
    storeWithImage(dir_ / "a/f.lco", "first directory");
    fs::create_directories(dir_ / "b");
    fs::create_hard_link(dir_ / "a/f.lco", dir_ / "b/f.lco");
    store(dir_ / "b/f.lco.img", "second directory");
    FILE *noted = std::fopen((dir_ / "a/f.lco").c_str(), "r");
    ASSERT_NE(noted, nullptr);
    gl::svc::noteOpenedName(noted, (dir_ / "a/f.lco").c_str());
    const void *address = noted;
    std::fclose(noted);
    FILE *stream = std::fopen((dir_ / "b/f.lco").c_str(), "r");
    ASSERT_NE(stream, nullptr);
    if (static_cast<const void *>(stream) != address) {
        std::fclose(stream);
        GTEST_SKIP() << "the C library gave the new stream another address (an allocator that keeps freed blocks)";
    }
    const Images images = imagesOf(stream);
    EXPECT_EQ(images.now, images.before) << "kept name given: " << images.kept;
    std::fclose(stream);
}

// A file deeper than the system's names reach (PATH_MAX), opened by a relative name: the system gives no
// name, so before the load read the text; the kept relative name finds an image.
TEST_F(OpenedNamesAgainstTheSystemsName, AFileBeyondTheSystemsNamesFindsNoImageAsBefore)
{
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const std::string part(200, 'd');
    int depth = 0;
    for (; depth < 24; ++depth) {
        ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(chdir(part.c_str()), 0);
    }
    std::ofstream("f.lco") << "text";
    std::ofstream("f.lco.img") << "image";
    FILE *stream = std::fopen("f.lco", "r");
    ASSERT_NE(stream, nullptr);
    gl::svc::noteOpenedName(stream, "f.lco");
    const Images images = imagesOf(stream);
    EXPECT_EQ(systemsName(fileno(stream)), "");
    EXPECT_EQ(images.now, images.before) << "kept name given: " << images.kept;
    std::fclose(stream);
    unlink("f.lco");
    unlink("f.lco.img");
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(part.c_str()), 0);
    }
}

// A program whose exit handler loads a file (a last message, a disconnection's conversion) searches
// after the exiting thread's own objects are gone: the search must not touch the names it kept.
TEST_F(OpenedNamesAgainstTheSystemsName, ASearchFromAnExitHandlerExitsCleanly)
{
    static std::string shortName;
    static std::string longName;
    shortName = (dir_ / std::string(40, 's')).string();
    longName = (dir_ / std::string(120, 'l')).string();
    store(shortName, "text");
    store(longName, "text");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 4; ++i) {
                FILE *file = gl_path_search(nullptr, shortName.c_str(), "lc", "11");
                if (file != nullptr)
                    std::fclose(file);
            }
            std::atexit([] {
                FILE *file = gl_path_search(nullptr, longName.c_str(), "lc", "11");
                if (file != nullptr)
                    std::fclose(file);
                file = gl_path_search(nullptr, shortName.c_str(), "lc", "11");
                if (file != nullptr)
                    std::fclose(file);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
