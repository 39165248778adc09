// The conversion services of the data-type library over the installed conversion files: the buffer forms,
// the named code-set services, paths of file-system calls, the converting reader and the printers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "genlib/locale/cvwrap.h"
#include "zodado/cv_fixture.h"
#include "zodado/stream_fixture.h"
#include "zodado/services/libsvc.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"

namespace {

// A conversion loaded by code-set names, released at the end.
class Conversion {
public:
    // A load counts as successful only when gl_cv_load returns 1. With any other result get()
    // gives null and the destructor unloads nothing.
    Conversion(const char *target, const char *source) { loaded_ = gl_cv_load(&cv_, target, source, nullptr, nullptr); }
    ~Conversion()
    {
        if (loaded_ == 1)
            gl_cv_unload(cv_);
    }
    // A copy would unload the same descriptor a second time.
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    // The gcv functions take a null conversion as "copy unchanged", so a failed load could pass
    // for a working call. That is why tests assert that get() is not null before relying on it.
    gl_cv_desc *get() const { return loaded_ == 1 ? cv_ : nullptr; }

private:
    gl_cv_desc *cv_ = nullptr;
    int loaded_ = -1;
};

// Sets one conversion of the current environment for the test's life.
class EnvConversion {
public:
    // The member pointer selects which conversion of the settings is replaced. The object only
    // borrows cv: declare it after the conversion's owner, so that reverse destruction puts the
    // old pointer back before the descriptor is unloaded.
    EnvConversion(gl_cv_desc *RirEnvSettings::*which, gl_cv_desc *cv) : which_(which)
    {
        // The initialisation comes first because the settings fetched on the next line are kept
        // for the object's whole life.
        chkglsinit();
        settings_ = CheckRirEnv()->settings;
        saved_ = settings_->*which_;
        settings_->*which_ = cv;
    }
    // This writes through the settings pointer taken at construction, so the environment must not
    // be released while the object lives.
    ~EnvConversion() { settings_->*which_ = saved_; }
    EnvConversion(const EnvConversion &) = delete;
    EnvConversion &operator=(const EnvConversion &) = delete;

private:
    gl_cv_desc *RirEnvSettings::*which_;
    RirEnvSettings *settings_ = nullptr;
    gl_cv_desc *saved_ = nullptr;
};

// Error words expected from get_glserror() after a call returned -1. kArguments follows a null
// source, an empty or negative count, or no room; kInvalid follows source bytes that form no
// character or a character the target lacks.
constexpr int kArguments = -23112;
constexpr int kInvalid = -23103;

TEST(CvWrap, ExternalBufferCases)
{
    Conversion toUtf8("utf8", "8859-1");
    Conversion toLatin1("8859-1", "utf8");
    ASSERT_NE(toUtf8.get(), nullptr);
    ASSERT_NE(toLatin1.get(), nullptr);
    struct Case {
        const char *what;
        gl_cv_desc *cv;
        std::string src;
        bool counted; // the source's length is given (else NUL-terminated)
        int size;
        // result is -1 for a failure, 0 for a plain copy without a conversion, and otherwise the
        // number of bytes written, which includes the NUL when the source is NUL-terminated.
        // stopped is 1 when the room ran out before the source did.
        int result, stopped, error;
        std::string output;
    };
    // In the conversions to UTF-8 an \xE9 grows to two bytes. Terminated "caf\xE9" gives 3 + 2 + 1
    // for the NUL = 6; counted "\xE9t\xE9" gives 2 + 1 + 2 = 5. With room for 4, "caf" leaves one
    // byte, too little for the last character, so the result is 3 and stopped is 1.
    const Case cases[] = {
        {"copy without a conversion", nullptr, "abc", false, 8, 0, 0, 0, std::string("abc\0", 4)},
        {"copy cut at the buffer's end", nullptr, "abcdef", true, 4, 0, 1, 0, "abcd"},
        {"terminated text with its NUL", toUtf8.get(), "caf\xE9", false, 8, 6, 0, 0, std::string("caf\xC3\xA9\0", 6)},
        {"counted text", toUtf8.get(), "\xE9t\xE9", true, 8, 5, 0, 0, "\xC3\xA9t\xC3\xA9"},
        {"buffer too small stops at a whole character", toUtf8.get(), "caf\xE9", true, 4, 3, 1, 0, "caf"},
        {"invalid input", toLatin1.get(), "ab\xFF", true, 8, -1, 0, kInvalid, ""},
        {"character cut at the end", toLatin1.get(), "ab\xC3", true, 8, -1, 0, kInvalid, ""},
        {"no mapping in the target", toLatin1.get(), "\xE6\x97\xA5", true, 8, -1, 0, kInvalid, ""},
        {"empty count", toUtf8.get(), "", true, 8, -1, 0, kArguments, ""},
        {"no room", toUtf8.get(), "abc", true, 0, -1, 0, kArguments, ""},
    };
    for (const Case &c : cases) {
        char buffer[16];
        // The filler makes a write past the given size visible in the last loop.
        std::memset(buffer, '#', sizeof buffer);
        int len = static_cast<int>(c.src.size());
        // Neither 0 nor 1, so a successful call has to store its own answer.
        int stopped = -1;
        // Cleared for each row, so that an error left by the row before cannot be taken for this
        // one's.
        set_glserror(0);
        const int result = gcv_extbuf(c.cv, c.src.c_str(), c.counted ? &len : nullptr, buffer, c.size, &stopped);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(get_glserror(), c.error) << c.what;
        // For a failing call only the result and the error word are checked; the stopped and
        // output values of those rows are not used. The comparison takes its length from the
        // expected output, since a plain copy returns 0 although it wrote bytes.
        if (c.result >= 0) {
            EXPECT_EQ(stopped, c.stopped) << c.what;
            EXPECT_EQ(std::string(buffer, c.output.size()), c.output) << c.what;
        }
        // Nothing is ever written beyond the room given.
        for (int i = c.size < 0 ? 0 : c.size; i < static_cast<int>(sizeof buffer); ++i)
            EXPECT_EQ(buffer[i], '#') << c.what << " byte " << i;
    }
    EXPECT_EQ(gcv_extbuf(toUtf8.get(), nullptr, nullptr, nullptr, 4, nullptr), -1);
    EXPECT_EQ(get_glserror(), kArguments);
}

TEST(CvWrap, AllocatingAndGrowingForms)
{
    Conversion toUtf8("utf8", "8859-1");
    Conversion toLatin1("8859-1", "utf8");
    ASSERT_NE(toUtf8.get(), nullptr);

    char *out = nullptr;
    // Two accented letters of two bytes each, three plain letters and the NUL: 4 + 3 + 1 = 8. The
    // caller owns the block and releases it with free().
    EXPECT_EQ(gcv_malloc(toUtf8.get(), "\xE9l\xE8ve", nullptr, &out), 8);
    EXPECT_EQ(std::string(out, 8), std::string("\xC3\xA9l\xC3\xA8ve\0", 8));
    std::free(out);
    out = nullptr;
    // Without a conversion the result is 0, yet the caller still receives an allocated copy to
    // free.
    EXPECT_EQ(gcv_malloc(nullptr, "plain", nullptr, &out), 0);
    EXPECT_STREQ(out, "plain");
    std::free(out);
    // Reset so that the check after the failing call shows that no block was handed out.
    out = nullptr;
    int len = 2;
    // \xC3 opens a two-byte UTF-8 character, but \x28 cannot continue one, so the input is invalid
    // and not merely cut short.
    EXPECT_EQ(gcv_malloc(toLatin1.get(), "\xC3\x28", &len, &out), -1);
    EXPECT_EQ(get_glserror(), kInvalid);
    EXPECT_EQ(out, nullptr);

    // An empty buffer is a valid start: gcv_reuse allocates on first use, keeps the block while it
    // is large enough and grows it otherwise. The caller frees data at the end.
    gcv_buffer buffer{0, nullptr};
    EXPECT_EQ(gcv_reuse(toUtf8.get(), "\xE9\xE9\xE9", nullptr, &buffer), 7);
    EXPECT_EQ(std::string(buffer.data, 7), std::string("\xC3\xA9\xC3\xA9\xC3\xA9\0", 7));
    EXPECT_GE(buffer.capacity, 7);
    // The next result needs only 2 bytes, so the capacity must stay as it is; the 200 bytes after
    // that force it to grow.
    const int grown = buffer.capacity;
    len = 1;
    EXPECT_EQ(gcv_reuse(toUtf8.get(), "\xE9", &len, &buffer), 2);
    EXPECT_EQ(buffer.capacity, grown);
    std::string longer(100, '\xE9');
    len = 100;
    EXPECT_EQ(gcv_reuse(toUtf8.get(), longer.c_str(), &len, &buffer), 200);
    EXPECT_GE(buffer.capacity, 200);
    EXPECT_EQ(gcv_reuse(toUtf8.get(), "x", nullptr, nullptr), -1);
    std::free(buffer.data);

    char text[16] = "caf\xE9";
    int stopped = -1;
    EXPECT_EQ(gcv_inplace(toUtf8.get(), text, nullptr, sizeof text, &stopped), 6);
    EXPECT_EQ(std::string(text, 6), std::string("caf\xC3\xA9\0", 6));
    EXPECT_EQ(stopped, 0);
    // The array has 8 bytes but the call is told 5. Two characters take 4 of them and the third
    // needs two more, so the result is 4 and stopped is 1.
    char tight[8] = "\xE9\xE9\xE9";
    EXPECT_EQ(gcv_inplace(toUtf8.get(), tight, nullptr, 5, &stopped), 4);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(std::string(tight, 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(gcv_inplace(nullptr, text, nullptr, sizeof text, &stopped), 0);
}

TEST(CvWrap, Lengths)
{
    Conversion toUtf8("utf8", "8859-1");
    ASSERT_NE(toUtf8.get(), nullptr);
    EXPECT_EQ(gcv_lenonly(nullptr, 9), 9);
    // gcv_lenonly sees no text, only a length, so it returns the most that the conversion could
    // need: 3 source bytes times 2.
    EXPECT_EQ(gcv_lenonly(toUtf8.get(), 3), 6);
    cvfix::CvoText text;
    // The factor need not be whole, and the size is rounded up: 3 * 1.5 = 4.5 gives 5. Rounding
    // down would make a buffer one byte short.
    text.factor = "1.5";
    text.forward.push_back(cvfix::byte('a', 'a'));
    cvfix::Loaded halfAgain(cvfix::text(text));
    ASSERT_EQ(halfAgain.result(), 0);
    EXPECT_EQ(gcv_lenonly(halfAgain.get(), 3), 5);

    // Without a count the NUL is part of the length: 3 + 1 = 4.
    EXPECT_EQ(gcv_len(nullptr, "abc", nullptr), 4);
    int len = 7;
    // A given count is returned as it stands, even where the text's NUL comes earlier.
    EXPECT_EQ(gcv_len(nullptr, "abc", &len), 7);
    len = -1;
    EXPECT_EQ(gcv_len(nullptr, "abc", &len), -1);
    EXPECT_EQ(get_glserror(), kArguments);
    EXPECT_EQ(gcv_len(toUtf8.get(), "caf\xE9", nullptr), 6);
    len = 2;
    EXPECT_EQ(gcv_len(toUtf8.get(), "\xE9\xE9", &len), 4);
    // The error word still held kArguments from the negative count, so this shows that a success
    // clears it.
    EXPECT_EQ(get_glserror(), 0);
}

// A NUL-terminated wide source ends at its first all-zero unit, not at the zero byte inside its first
// character: every form sizes and converts the whole text.
TEST(CvWrap, TerminatedWideSourcesEndAtTheirZeroUnit)
{
    cvfix::CvoText ucs2; // UCS-2 in host (little-endian) order to a single-byte code set
    // Every source character is exactly two bytes wide.
    ucs2.source_min = ucs2.source_max = 2;
    // The keys are written high byte first, while the source text below is in little-endian order:
    // the key 20 AC stands for the source bytes AC 20. Strings that contain a zero byte need an
    // explicit length, or they would end at it.
    ucs2.forward = {{std::string("\0\0", 2), GL_CV_MAPPED | GL_CV_TERMINATOR | 1, std::string(1, '\0')},
                    {std::string("\0A", 2), GL_CV_MAPPED | 1, "A"},
                    {"\x20\xAC", GL_CV_MAPPED | 1, "\x80"}};
    cvfix::Loaded cv(cvfix::text(ucs2));
    ASSERT_EQ(cv.result(), 0);
    // Four units: A, 20AC, the zero unit, and another A that must not be converted. The second
    // byte is already zero, so a byte-wise search for the end would stop inside the first
    // character.
    const std::string source("A\0\xAC\x20\0\0A\0", 8);
    const std::string converted("A\x80\0", 3);

    // The length is in bytes and includes the terminator: three units of two bytes.
    EXPECT_EQ(gl_cv_terminated_len(cv.get(), source.data()), 6);
    EXPECT_EQ(gcv_len(cv.get(), source.data(), nullptr), 3);
    char *out = nullptr;
    ASSERT_EQ(gcv_malloc(cv.get(), source.data(), nullptr, &out), 3);
    EXPECT_EQ(std::string(out, 3), converted);
    std::free(out);
    gcv_buffer buffer{0, nullptr};
    EXPECT_EQ(gcv_reuse(cv.get(), source.data(), nullptr, &buffer), 3);
    EXPECT_EQ(std::string(buffer.data, 3), converted);
    std::free(buffer.data);
    char dst[8] = {};
    int stopped = -1;
    EXPECT_EQ(gcv_extbuf(cv.get(), source.data(), nullptr, dst, sizeof dst, &stopped), 3);
    EXPECT_EQ(std::string(dst, 3), converted);
    EXPECT_EQ(stopped, 0);
    char text[8];
    // Copied by size, because string functions would stop at the zero byte inside the first
    // character.
    std::memcpy(text, source.data(), sizeof text);
    EXPECT_EQ(gcv_inplace(cv.get(), text, nullptr, sizeof text, &stopped), 3);
    EXPECT_EQ(std::string(text, 3), converted);
}

TEST(CvWrap, ArgumentCopies)
{
    Conversion toUtf8("utf8", "8859-1");
    char a[] = "\xE9t\xE9";
    char b[] = "x";
    char *args[] = {a, b, nullptr};
    // gcvargs replaces each non-null pointer by an allocated copy, also for "x", whose text does
    // not change. A null entry stays null. The caller frees the copies.
    EXPECT_EQ(gcvargs(toUtf8.get(), 3, args), 0);
    EXPECT_STREQ(args[0], "\xC3\xA9t\xC3\xA9");
    EXPECT_STREQ(args[1], "x");
    EXPECT_EQ(args[2], nullptr);
    std::free(args[0]);
    std::free(args[1]);
    char *untouched[] = {a};
    // Without a conversion the pointers are left alone, so here there is nothing to free; the
    // entry still points to the local array.
    EXPECT_EQ(gcvargs(nullptr, 1, untouched), 0);
    EXPECT_EQ(untouched[0], a);
}

TEST(CvWrap, NamedCodeSets)
{
    // Only the code set behind the dot decides: different languages with the same code set need no
    // conversion. An unknown code set gives -1, not "needed".
    EXPECT_EQ(tsn_gl_conv_needed("en_us.8859-1", "de_de.8859-1"), 0);
    EXPECT_EQ(tsn_gl_conv_needed("en_us.8859-1", "en_us.utf8"), 1);
    EXPECT_EQ(tsn_gl_conv_needed("en_us.nosuch", "en_us.utf8"), -1);
    EXPECT_EQ(tsn_gl_cv_outbuflen("utf8", "8859-1", 3), 6);
    EXPECT_EQ(tsn_gl_cv_outbuflen("utf8", "nosuch", 3), -1);

    // The conversion's error word becomes the locale's after a success too.
    ASSERT_EQ(chkglsinit(), 0);
    int *localeError = _gl_ext_errno(CheckRirEnv()->locale);
    *localeError = 99;
    char src[] = "na\xEFve";
    char out[16];
    std::memset(out, '#', sizeof out);
    char *sp = src;
    // The count leaves out the source's NUL. The output gets a terminator all the same, but oleft
    // does not count it: 10 - 6 converted bytes = 4.
    int sleft = 5;
    char *op = out;
    int oleft = 10;
    EXPECT_EQ(tsn_gl_cv_mconv(nullptr, &op, &oleft, "utf8", &sp, &sleft, "8859-1"), 0);
    EXPECT_EQ(*localeError, 0);
    EXPECT_STREQ(out, "na\xC3\xAFve");
    EXPECT_EQ(oleft, 4);
    EXPECT_EQ(sleft, 0);
    // A full output gets no terminator behind it.
    std::memset(out, '#', sizeof out);
    // Pointers and counts are passed by address and the call updates them, so all four are set
    // again before the next use.
    sp = src;
    sleft = 5;
    op = out;
    oleft = 3;
    // With room for 3, "na" fits and \xEF needs two bytes where one is left, so the call fails
    // with oleft at 1. The terminator goes into that spare byte and the '#' behind the room
    // survives.
    EXPECT_EQ(tsn_gl_cv_mconv(nullptr, &op, &oleft, "utf8", &sp, &sleft, "8859-1"), 14);
    EXPECT_EQ(*localeError, 14);
    EXPECT_EQ(std::string(out, 4), std::string("na\0#", 4));
    EXPECT_EQ(oleft, 1);

    unsigned char *table = nullptr;
    // The table is indexed by the source byte and holds the target byte, with 0 for a byte that
    // has no image.
    EXPECT_EQ(tsn_gl_cv_sb2sb_table("cp1252", "8859-1", &table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0x41], 0x41);
    // Every byte the conversion maps has its image, also after the C1 controls, which CP1252 lacks.
    for (const auto &[byte, image] : {std::pair{0x80, 0x00}, std::pair{0x9F, 0x00}, std::pair{0xA0, 0xA0},
                                      std::pair{0xE9, 0xE9}, std::pair{0xFF, 0xFF}})
        EXPECT_EQ(table[byte], image) << byte;
    unsigned char *again = nullptr;
    EXPECT_EQ(tsn_gl_cv_sb2sb_table("cp1252", "8859-1", &again), 0);
    // A second request yields the same table, so it is shared and callers must not free it.
    EXPECT_EQ(again, table);
    // A multibyte target cannot be expressed as a byte table. That is no error: the result is 0
    // and the pointer is set to null, so callers have to check both.
    EXPECT_EQ(tsn_gl_cv_sb2sb_table("utf8", "8859-1", &table), 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(tsn_gl_cv_sb2sb_table("utf8", "nosuch", &table), -1);
}

// Gives each test a fresh directory under /tmp, so the file names the conversions produce cannot
// meet those of another test or run.
class CvFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cvfilesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Removed recursively, because tests leave files behind, some under names that are not valid
    // UTF-8.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string dir_;
};

TEST_F(CvFiles, PathsAreConvertedToTheFileSystemCodeSet)
{
    Conversion toLatin1("8859-1", "utf8");
    ASSERT_NE(toLatin1.get(), nullptr);
    // From here the gcv file functions turn client paths from UTF-8 into Latin-1. Plain system
    // calls are unaffected, which lets the test look at the real name on disk.
    EnvConversion env(&RirEnvSettings::cv_client_to_fs, toLatin1.get());
    const std::string utf8Name = dir_ + "/caf\xC3\xA9";
    FILE *f = gcvfopen(utf8Name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string latin1Name = dir_ + "/caf\xE9";
    // The unconverted call proves that the file was created under the one-byte spelling.
    EXPECT_EQ(access(latin1Name.c_str(), F_OK), 0);
    EXPECT_EQ(gcvaccess(utf8Name.c_str(), F_OK), 0);
    struct stat st {};
    EXPECT_EQ(gcvstat(utf8Name.c_str(), &st), 0);
    const int fd = gcvopen(utf8Name.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    close(fd);
    // Both paths of a link are converted, the existing name and the new one.
    EXPECT_EQ(gcvlink(utf8Name.c_str(), (dir_ + "/th\xC3\xA9").c_str()), 0);
    EXPECT_EQ(access((dir_ + "/th\xE9").c_str(), F_OK), 0);
    EXPECT_EQ(gcvunlink(utf8Name.c_str()), 0);
    EXPECT_NE(access(latin1Name.c_str(), F_OK), 0);

    // A path with no counterpart in the file system's code set, or too long, reaches no system call.
    EXPECT_EQ(gcvfopen((dir_ + "/\xE6\x97\xA5").c_str(), "w"), nullptr);
    const std::string tooLong = dir_ + "/" + std::string(300, 'a');
    EXPECT_EQ(gcvcreat(tooLong.c_str(), 0600), -1);
    // \xFF occurs in no UTF-8 character, unlike the path given to gcvfopen above, which is valid
    // UTF-8 but has no Latin-1 counterpart.
    EXPECT_EQ(gcvchdir((dir_ + "/\xFF").c_str()), -1);
}

TEST_F(CvFiles, ReaderConvertsFileContents)
{
    Conversion toUtf8("utf8", "8859-1");
    ASSERT_NE(toUtf8.get(), nullptr);
    const std::string name = dir_ + "/text";
    FILE *w = std::fopen(name.c_str(), "w");
    // The literal is split because "\xE9b" would be read as one longer hexadecimal escape.
    std::fputs("a\xE9" "b", w);
    std::fclose(w);
    FILE *r = std::fopen(name.c_str(), "r");
    ASSERT_NE(r, nullptr);
    {
        EnvConversion env(&RirEnvSettings::cv_fs_to_client, toUtf8.get());
        std::string read;
        // gcvgetc returns one converted byte per call, so the single \xE9 arrives as \xC3 and then
        // \xA9. Bytes from 0x80 up come back as positive values; a negative value ends the loop.
        for (int c; (c = gcvgetc(r)) >= 0;)
            read.push_back(static_cast<char>(c));
        EXPECT_EQ(read, "a\xC3\xA9" "b");
    }
    std::rewind(r);
    // The block above has restored the setting, so this read runs without the test's conversion.
    EXPECT_EQ(gcvgetc(r), 'a');
    std::fclose(r);
}

// A character that converts to no bytes (here SO of a file that drops it) is passed over.
TEST_F(CvFiles, ReaderPassesOverCharactersThatConvertToNothing)
{
    cvfix::CvoText dropsShift; // a multibyte target: a single-byte one writes one byte for every character
    dropsShift.target_max = 2;
    // The two letters map to themselves, so only the handling of SO differs from a plain read.
    for (unsigned char b : {'a', 'b'})
        dropsShift.forward.push_back(cvfix::byte(b, b));
    dropsShift.forward.push_back({"\x0E", GL_CV_MAPPED, ""});
    cvfix::Loaded cv(cvfix::text(dropsShift));
    ASSERT_EQ(cv.result(), 0);
    const std::string name = dir_ + "/text";
    FILE *w = std::fopen(name.c_str(), "w");
    // Two SO in a row must both be skipped within one call, and the last one must lead on to the
    // end of the file, giving -1 rather than an empty character.
    std::fputs("a\x0E\x0E" "b\x0E", w);
    std::fclose(w);
    FILE *r = std::fopen(name.c_str(), "r");
    ASSERT_NE(r, nullptr);
    EnvConversion env(&RirEnvSettings::cv_fs_to_client, cv.get());
    EXPECT_EQ(gcvgetc(r), 'a');
    EXPECT_EQ(gcvgetc(r), 'b');
    EXPECT_EQ(gcvgetc(r), -1);
    std::fclose(r);
}

TEST(CvPrint, ConvertingPrinters)
{
    Conversion toLatin1("8859-1", "utf8");
    Conversion toUtf8("utf8", "8859-1");
    ASSERT_NE(toLatin1.get(), nullptr);
    {
        EnvConversion env(&RirEnvSettings::cv_client_to_fs, toLatin1.get());
        // The format's own text and the %s argument are both converted, and the result counts
        // bytes after conversion: 6 for "\xE9 \xFC 5 ", 5 for the padded number and 1 for the bar
        // make 12. The value 2.25 is an exact tie and rounds to the even digit, 2.2.
        EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvfprintf(f, "\xC3\xA9 %s %d %5.1f|", "\xC3\xBC", 5, 2.25), 12); }),
                  "\xE9 \xFC 5   2.2|");
        EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvfprintf(f, "%s", "\xE6\x97\xA5"), -1); }), "");
        // Widths and precisions from arguments, every length modifier; %S is C's wide string as without
        // a conversion.
        EXPECT_EQ(captured([](FILE *f) {
                      // The width applies to the converted text: \xC3\xBC becomes one byte and
                      // gets two blanks to fill 3. Padding before the conversion would leave only
                      // one.
                      EXPECT_EQ(gcvfprintf(f, "%-*s|%.*f|%zu|%lld|%hhx|%Lg|%ls|%S|%jd", 3, "\xC3\xBC", 1, 2.25,
                                           size_t{7}, -5LL, static_cast<unsigned char>(0xff), 1.5L, L"ab", L"w", intmax_t{-9}),
                                27);
                  }),
                  "\xFC  |2.2|7|-5|ff|1.5|ab|w|-9");
        // %n is refused and a failure prints nothing, also beyond the first piece.
        EXPECT_EQ(captured([](FILE *f) {
                      int n = 0;
                      EXPECT_EQ(gcvfprintf(f, "ab%n", &n), -1);
                      // The "x" and the number could be printed, but the last argument has no
                      // Latin-1 form. Nothing may reach the stream until every piece has been
                      // converted.
                      EXPECT_EQ(gcvfprintf(f, "x%d%s", 1, "\xE6\x97\xA5"), -1);
                      // Positional arguments are refused like %n.
                      EXPECT_EQ(gcvfprintf(f, "%1$d", 1), -1);
                  }),
                  "");
        // Fifteen arguments at most are taken.
        EXPECT_EQ(captured([](FILE *f) {
                      // A width taken from an argument counts too: thirteen %d plus the two
                      // arguments of %*d make fifteen. The second call has sixteen and prints
                      // nothing.
                      EXPECT_EQ(gcvfprintf(f, "%d%d%d%d%d%d%d%d%d%d%d%d%d%*d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3,
                                           2, 4),
                                15);
                      EXPECT_EQ(gcvfprintf(f, "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2,
                                           3, 4, 5, 6),
                                -1);
                  }),
                  "1234567890123 4");
    }
    EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvfprintf(f, "%S", L"w"), 1); }), "w");
    EXPECT_EQ(captured([](FILE *f) { gcvfprintf(f, "%s-%ld", "\xC3\xA9", 7L); }), "\xC3\xA9-7");

    EnvConversion env(&RirEnvSettings::cv_db_to_client, toUtf8.get());
    // In this printer %S takes a byte string in the database's code set and converts it, while %s
    // passes through unchanged. Success returns 0, not a byte count.
    EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvargDB2CLfprintf(f, "%d %S %s %%", 7, "\xE9", "\xE9"), 0); }),
              "7 \xC3\xA9 \xE9 %");
    // This variant converts the %s argument as well.
    EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvallargDB2CLfprintf(f, "%d %S %s", 7, "\xE9", "\xE9"), 0); }),
              "7 \xC3\xA9 \xC3\xA9");
    // A null %S argument prints as (null).
    EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvargDB2CLfprintf(f, "%lx %c%S", 255L, 'z', nullptr), 0); }),
              "ff z(null)");
    // Precision and width count converted bytes: \xE9 fills the precision of 2, so the x is
    // dropped, and two blanks bring the field to 4.
    EXPECT_EQ(captured([](FILE *f) { EXPECT_EQ(gcvargDB2CLfprintf(f, "%*d|%lld|%-4.*S|", 3, 4, 9LL, 2, "\xE9x"), 0); }),
              "  4|9|\xC3\xA9  |");
    EXPECT_EQ(captured([](FILE *f) {
                  int n = 0;
                  EXPECT_EQ(gcvargDB2CLfprintf(f, "a%n", &n), -1);
              }),
              "");
}

TEST(CvWrap, EightBitTest)
{
    EXPECT_EQ(is8bitstr("plain"), 0);
    // One byte with the high bit set is enough for a 1.
    EXPECT_EQ(is8bitstr("caf\xE9"), 1);
    EXPECT_EQ(is8bitstr(""), 0);
}

} // namespace

namespace {

// A generated locale object, released at the end.
class Locale {
public:
    // The object is created empty and then filled from the file. The returned name tells only
    // whether that worked, and it has to be released with gl_destroystring.
    explicit Locale(const char *file)
    {
        gl_create_null_locale_4(&loc_);
        char *answer = gl_setlocale_4(loc_, GL_LC_ALL, file);
        loaded_ = answer != nullptr ? 0 : -1;
        gl_destroystring(answer);
    }
    // Unconditional, unlike in Conversion, because the object exists even when filling it failed.
    ~Locale() { gl_lc_unload(loc_); }
    Locale(const Locale &) = delete;
    Locale &operator=(const Locale &) = delete;
    gl_locale_obj *get() const { return loaded_ == 0 ? loc_ : nullptr; }

private:
    gl_locale_obj *loc_ = nullptr;
    int loaded_ = -1;
};

TEST(CvMeasures, WidthRunsAndCharacterCounts)
{
    Locale utf8("zh_tw/e01c.lco");
    ASSERT_NE(utf8.get(), nullptr);
    gl_locale_obj *loc = utf8.get();
    struct Width {
        const char *text;
        int width, bytes;
    };
    // "a", an ideograph of two columns, "b".
    const Width widths[] = {{"a\xE4\xB8\xAD" "b", 4, 5}, {"a\xE4\xB8\xAD" "b", 3, 4}, {"a\xE4\xB8\xAD" "b", 2, 1},
                            {"\xE4\xB8\xAD", 1, 0},      {"", 5, 0},                 {"ab", 0, 0},
                            {"a\xFF" "b", 5, 1},         {"a\n", 5, 2}};
    // dbcslswdw returns the bytes of the leading whole characters that fit the columns. In 3
    // columns "a" and the ideograph fit, 1 + 3 = 4 bytes; in 2 columns the ideograph lacks one, so
    // only 1 byte remains. An invalid byte ends the count without an error.
    for (const Width &w : widths)
        EXPECT_EQ(dbcslswdw(w.text, w.width, loc), w.bytes) << w.text << " " << w.width;

    EXPECT_EQ(glsmbsnlen(loc, "a\xE4\xB8\xAD" "b", 5), 3);
    // Three bytes hold "a" and two of the ideograph's three. The cut character is left out of the
    // count, whereas an invalid byte gives -1.
    EXPECT_EQ(glsmbsnlen(loc, "a\xE4\xB8\xAD" "b", 3), 1);
    EXPECT_EQ(glsmbsnlen(loc, std::string("ab\0cd", 5).c_str(), 5), 2);
    EXPECT_EQ(glsmbsnlen(loc, "a\xFF", 2), -1);

    char dst[8] = {};
    int len = 99;
    // The value is the character's bytes packed with the first one highest, not its Unicode code
    // point; the byte length comes back in len.
    EXPECT_EQ(mbcharcopy(loc, "\xE4\xB8\xAD" "x", dst, &len), 0xE4B8ADu);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(dst, 3), "\xE4\xB8\xAD");
    // An invalid byte is still returned as a value, so only the negative len tells it from a
    // character.
    EXPECT_EQ(mbcharcopy(loc, "\xFF", dst, &len), 0xFFu);
    EXPECT_LT(len, 0);
    EXPECT_EQ(mbcharcopy(loc, "", dst, &len), 0u);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(mbcharcopy(loc, "q", dst, &len), static_cast<gl_wchar>('q'));
    EXPECT_EQ(len, 1);
}

TEST(CvMeasures, WideLengthsWithoutTrailingBlanks)
{
    const gl_wchar twoLetters[] = {'a', 'b', ' ', ' ', 0};
    const gl_wchar blanks[] = {' ', ' ', ' ', ' '};
    // The blank between letters counts, and the zero ends the text before 'c' although the limit
    // is 5, so the length is 3.
    const gl_wchar inner[] = {'a', ' ', 'b', 0, 'c'};
    EXPECT_EQ(wbyleng(twoLetters, 4), 2);
    // This array has no terminator; the count alone bounds the read, and nothing but blanks gives
    // 0.
    EXPECT_EQ(wbyleng(blanks, 4), 0);
    EXPECT_EQ(wbyleng(inner, 5), 3);
    EXPECT_EQ(wbyleng(inner, 1), 1);
}

TEST(CvMeasures, WholeCharactersInTheEnvironmentsLocale)
{
    // The stand-in environment is single-byte: every byte is a character, up to the NUL.
    EXPECT_EQ(glsmbsnbytelen(nullptr, "abc", 2), 2);
    // The limit allows 3 bytes, but the NUL ends the text after the first.
    EXPECT_EQ(glsmbsnbytelen(nullptr, std::string("a\0c", 3).c_str(), 3), 1);
}

} // namespace
