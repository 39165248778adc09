// The OS control block, its scratch buffer, the path helpers and gerrno, exclusive temporary files, the
// stored blob descriptor and the no-op wrappers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "oslib/storedforms/byteorder.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"
#include "oslib/storedforms/padstr.h"
#include "scratchdir.h"

namespace {

using tsn::test::ScratchDir;

// The path helpers return malloc'ed strings that the caller owns, so they must be released with
// free and not delete.
struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};
using Owned = std::unique_ptr<char, FreeDeleter>;

// Turns a null result into the text "<null>", so that failures and strings can be compared in one
// table.
std::string str(const Owned &p) { return p ? std::string(p.get()) : std::string("<null>"); }

// The control block is created by the first CheckOsInit and handed out again by later ones, so
// tests share it and must put back what they change.
TEST(OsControlBlock, CreatedOnceWithItsCreationValues)
{
    ostcb *block = CheckOsInit();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CheckOsInit(), block);
    // Zero is a valid descriptor number, so these entries start at -1 and not at the zero of a
    // cleared block.
    EXPECT_EQ(block->be_fds[0], -1);
    EXPECT_EQ(block->be_fds[1], -1);
    EXPECT_EQ(std::memcmp(block->lowmap, _qz2lowmap, 256), 0);
    EXPECT_EQ(getoserr(), 0);

    int saved = tsn_osgetconn();
    // The setter returns the value just stored, not the previous one.
    EXPECT_EQ(tsn_ossetconn(7), 7);
    EXPECT_EQ(tsn_osgetconn(), 7);
    tsn_ossetconn(saved);
}

TEST(OsControlBlock, ScratchBufferGrowsInStepsOf128)
{
    ostcb *block = CheckOsInit();
    ASSERT_NE(block, nullptr);
    // Start from a fresh buffer: the comparisons of other tests may have grown it already.
    std::free(block->scratch);
    // Pointer and size must be cleared together. With the old size left in place, a request that
    // fits it would be answered with the buffer just freed.
    block->scratch = nullptr;
    block->scratch_size = 0;

    ASSERT_NE(allocnbspace(1), nullptr);
    EXPECT_EQ(block->scratch_size, 128);
    ASSERT_NE(allocnbspace(300), nullptr);
    // 300 is rounded up to the next multiple of 128, which is 3 * 128 = 384.
    EXPECT_EQ(block->scratch_size, 384);
    char *kept = block->scratch;
    // 200 fits into 384, so the buffer neither moves nor shrinks. Pointers into it stay valid only
    // while requests fit.
    EXPECT_EQ(allocnbspace(200), kept);
    EXPECT_EQ(block->scratch_size, 384);
}

TEST(PathHelpers, BuildAndSplitPaths)
{
    struct Case {
        Owned result;
        std::string expected;
        int err;
    };
    const char *cursor = "a:b::c";
    std::vector<std::string> elements;
    for (;;) {
        // Each call advances the cursor and returns one element as a new string. "a:b::c" gives
        // "a", "b", "" and "c": the empty element is a real result, and only a null pointer ends
        // the walk.
        Owned e(ggetpelm(&cursor));
        if (!e)
            break;
        elements.emplace_back(e.get());
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"a", "b", "", "c"}));
    // Reaching the end of the path is reported with the same code as an empty argument.
    EXPECT_EQ(gerrno, -6);

    // The edge cases are the slashes: "/x" keeps the root as its directory, "a/b/c" loses its last
    // part, "abc" has no directory to return, and "a/" has no base name. Two null arguments to
    // gcatfpath still give "/".
    Case cases[] = {
        {Owned(gbldpath(nullptr, nullptr, nullptr)), "<null>", -4},
        {Owned(gbldpath("/a", "b", ".c")), "/a/b.c", 0},
        {Owned(gbldpath(nullptr, "b", ".c")), "b.c", 0},
        {Owned(gcatfpath(nullptr, nullptr)), "/", 0},
        {Owned(gcatfpath("d", "f")), "d/f", 0},
        {Owned(gcatspath("a", "b")), "a:b", 0},
        {Owned(gcatspath("", "b")), "<null>", -6},
        {Owned(gcatspath(nullptr, "b")), "<null>", -7},
        {Owned(gpathname("/x")), "/", 0},
        {Owned(gpathname("a/b/c")), "a/b", 0},
        {Owned(gpathname("abc")), "<null>", -3},
        {Owned(gbasename("a/b.c", ".c")), "b", 0},
        {Owned(gbasename("a/b.c", nullptr)), "b.c", 0},
        {Owned(gbasename("a/", nullptr)), "<null>", -3},
        {Owned(gbasename("", nullptr)), "<null>", -6},
    };
    // Each case ran in order, so gerrno is checked again here with a fresh call of the same kind.
    for (Case &c : cases)
        EXPECT_EQ(str(c.result), c.expected);
    Owned probe(gbldpath(nullptr, nullptr, nullptr));
    EXPECT_EQ(gerrno, -4);
    probe.reset(gpathname("abc"));
    EXPECT_EQ(gerrno, -3);
    probe.reset(gcatspath(nullptr, "b"));
    EXPECT_EQ(gerrno, -7);
    probe.reset(gbasename("a/b", nullptr));
    // A success sets gerrno back to 0, so the -7 of the call before does not linger.
    EXPECT_EQ(gerrno, 0);
}

// Negative gerrno values report bad arguments, such as -7 for null and -6 for empty, while a
// failed system call leaves its positive errno value there.
TEST(PathHelpers, RemoveAndRenameReportThroughGerrno)
{
    ScratchDir dir;
    std::string from = dir.write("old", "x");
    std::string to = dir.file("new");
    ASSERT_EQ(grenfile(from.c_str(), to.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_TRUE(std::filesystem::exists(to));
    EXPECT_EQ(_ofreadable(to.c_str()), 1);
    EXPECT_EQ(grmfile(to.c_str()), 0);
    EXPECT_EQ(_ofreadable(to.c_str()), 0);
    EXPECT_EQ(grmfile(to.c_str()), -1);
    EXPECT_EQ(gerrno, ENOENT);
    EXPECT_EQ(grmfile(nullptr), -1);
    EXPECT_EQ(gerrno, -7);
    EXPECT_EQ(grenfile("", to.c_str()), -1);
    EXPECT_EQ(gerrno, -6);
}

TEST(TempFiles, NamesFollowTheSequenceAndAreCreatedExclusively)
{
    ScratchDir dir;
    char pid[16];
    // The name carries the last five digits of the process id, padded with zeros: 42 gives "00042"
    // and 1234567 gives "34567".
    std::snprintf(pid, sizeof pid, "%05ld", static_cast<long>(getpid()) % 100000);

    std::string first = dir.file("xNNNXXXXX.tmp");
    // gmktemp writes the finished name over the pattern and returns the same pointer, so it needs
    // a writable, terminated copy. NNN becomes three letters and XXXXX the process id.
    std::vector<char> t1(first.begin(), first.end());
    t1.push_back('\0');
    ASSERT_EQ(gmktemp(t1.data()), t1.data());
    std::string made = t1.data();
    // The file name has 13 characters: "x", three letters, five digits and ".tmp". Its first nine
    // are compared; the letters start 12 from the end and are taken as found, since they depend on
    // earlier calls in the process.
    EXPECT_EQ(made.substr(made.size() - 13, 9), std::string("x") + made.substr(made.size() - 12, 3) + pid);
    struct stat st;
    ASSERT_EQ(lstat(made.c_str(), &st), 0) << "the name is reserved by an empty file";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    // The next two names of the sequence already exist (one as a dangling link): both are passed over.
    std::string letters = made.substr(made.size() - 12, 3);
    // Counts up three letters like an odometer, the rightmost moving fastest: "aab" follows "aaa",
    // "azz" turns into "baa", and "zzz" wraps round to "aaa".
    auto next = [](std::string s) {
        for (int i = 2; i >= 0; --i) {
            if (s[i] != 'z') {
                ++s[i];
                return s;
            }
            s[i] = 'a';
        }
        return s;
    };
    std::string l2 = next(letters);
    std::string l3 = next(l2);
    std::string l4 = next(l3);
    dir.write("x" + l2 + pid + ".tmp", "taken");
    // An existence check that follows links would take this name for free, since its target is
    // absent. Exclusive creation fails on the link itself.
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("x" + l3 + pid + ".tmp").c_str()), 0);

    std::vector<char> t2(first.begin(), first.end());
    t2.push_back('\0');
    ASSERT_NE(gmktemp(t2.data()), nullptr);
    // The second and third names are taken, so the next call must land on the fourth.
    EXPECT_EQ(std::string(t2.data()), dir.file("x" + l4 + pid + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere"))) << "a link was followed";

    char noPattern[] = "/tmp/plain";
    EXPECT_EQ(gmktemp(noPattern), nullptr);
    EXPECT_EQ(gerrno, -4);
    EXPECT_EQ(gmktemp(nullptr), nullptr);
    EXPECT_EQ(gerrno, -7);
    // With the directory missing no name can be created, and the system's ENOENT is passed on
    // through gerrno.
    std::string missing = dir.file("no/such/dirNNNXXXXX");
    std::vector<char> t3(missing.begin(), missing.end());
    t3.push_back('\0');
    EXPECT_EQ(gmktemp(t3.data()), nullptr);
    EXPECT_EQ(gerrno, ENOENT);
}

// The stored form takes 56 bytes with the high byte first, independent of the machine's byte order
// and of the alignment of the target address.
TEST(Tblob, StoredFormRoundTripsAtAnyAlignment)
{
    tblob blob{};
    blob.tb_word1 = -3;
    blob.tb_word2 = 2;
    blob.tb_int1 = 0x01020304;
    blob.tb_start = 1;
    blob.tb_end = 2500;
    blob.tb_int7 = -1;
    blob.tb_word4 = 0xFFFE;
    blob.tb_flags = TBLOB_NULL;
    blob.tb_int11 = 0x7FFFFFFF;

    alignas(8) unsigned char storage[64];
    // The 0xAA fill serves as a guard: the bytes just before and just after the 56 stored ones
    // must still hold it.
    std::memset(storage, 0xAA, sizeof storage);
    // An offset of 3 from an 8-byte boundary leaves two-byte and four-byte fields misaligned, so
    // plain pointer casts would not do for storing them.
    unsigned char *odd = storage + 3;
    tblobstore(&blob, odd);
    EXPECT_EQ(storage[2], 0xAA);
    EXPECT_EQ(storage[3 + 56], 0xAA);
    // -3 in 16 bits is 0xFFFD, stored as 0xFF and then 0xFD.
    EXPECT_EQ(odd[0], 0xFF);
    EXPECT_EQ(odd[1], 0xFD);
    EXPECT_EQ(ldlong(odd + 4), 0x01020304);
    EXPECT_EQ(ldlong(odd + 8), 1);
    EXPECT_EQ(ldlong(odd + 12), 2500);
    EXPECT_EQ(odd[34], 0xFF);
    EXPECT_EQ(odd[35], 0xFE);
    EXPECT_EQ(odd[38], 0x00);
    EXPECT_EQ(odd[39], 0x01);
    EXPECT_EQ(ldlong(odd + 52), 0x7FFFFFFF);
    // This field was never set in the zeroed blob, and its zero must still be written over the
    // 0xAA fill.
    EXPECT_EQ(ldlong(odd + 16), 0);

    tblob back;
    // The 0x55 fill makes the final memcmp fail if the load leaves any byte of the structure
    // unwritten.
    std::memset(&back, 0x55, sizeof back);
    tblobload(&back, odd);
    EXPECT_EQ(std::memcmp(&back, &blob, sizeof blob), 0);
}

TEST(Wrappers, LocksDoNothingAndMemoryIsZeroed)
{
    // Starts as a non-null value so that the null seen afterwards must have been written by the
    // init call.
    tsnOS_cond_t cond = reinterpret_cast<tsnOS_cond_t>(0x1);
    EXPECT_EQ(tsnOS_condInit(&cond, "sl_mux_recv"), 0);
    EXPECT_EQ(cond, nullptr);
    tsnOS_mutex_t mutex = nullptr;
    EXPECT_EQ(tsnOS_mutexInit(&mutex, "asf_global", 0), 0);
    EXPECT_EQ(tsnOS_mutexLock(mutex), 0);
    // Trying a lock already taken succeeds as well, because the wrappers keep no state. For the
    // same reason the wait below returns at once with no one to signal it.
    EXPECT_EQ(tsnOS_mutexTryLock(mutex), 0);
    EXPECT_EQ(tsnOS_condWait(cond, mutex), 0);
    EXPECT_EQ(tsnOS_mutexUnLock(mutex), 0);
    EXPECT_EQ(tsnOS_recursive_mutexInit(&mutex, "initgls_once", 0), 0);
    EXPECT_EQ(tsnOS_recursive_mutexLock(mutex), 0);
    EXPECT_EQ(tsnOS_recursive_mutexLock(mutex), 0);
    EXPECT_EQ(tsnOS_recursive_mutexUnLock(mutex), 0);
    EXPECT_EQ(tsnOS_recursive_mutexUnLock(mutex), 0);
    EXPECT_EQ(tsnOS_recursive_mutexDestroy(mutex), 0);

    auto *p = static_cast<unsigned char *>(meAlloc(2, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(_gIsRangeFilled(p, 64, 0), 1);
    // The old pointer is replaced by the result, since the block may have moved.
    p = static_cast<unsigned char *>(meRealloc(2, p, 128));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(meFree(2, p), 0);
    EXPECT_EQ(meFree(0, nullptr), -1);

    char host[64];
    // The size includes the terminator: 1 leaves room for an empty string only, and 0 has no room
    // even for that and is refused.
    EXPECT_EQ(rhostname(host, 1), 0);
    EXPECT_EQ(host[0], '\0');
    EXPECT_EQ(rhostname(host, 0), -1);
    ASSERT_EQ(rhostname(host, sizeof host), 0);
    EXPECT_LT(std::strlen(host), sizeof host);

    char cwd[1026];
    // No size is passed, so the caller must supply a buffer large enough for the path.
    ASSERT_EQ(ggetcwd(cwd), 0);
    EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
    EXPECT_EQ(_osftabsize(), 20);
}

} // namespace
