// Classes and case over hand-built LC_CTYPE tables: class masks by name, class tests, case of single
// characters (wide, multibyte, bounded) and of strings, and the output size of a case conversion.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/zodado/hand_locale.h"
#include "zodado/multibyte/glctype.h"

namespace {

// Each test fills a hand-built locale with just the classes and case pairs it needs, takes the
// locale object from it and calls the conversion functions on that object. Failures are reported
// through the object's error member as well as the return value, so tests set it back to 0 before
// the next call whose error matters. Wide values hold a character's bytes packed together, so
// 0x8141 and the bytes 81 41 are the same character in both forms.
TEST(Classes, MaskOfAName)
{
    HandLocale h;
    // The number given is not always the mask that comes back: 2 is found as 0x2000, while 0x1000
    // is found unchanged.
    h.localClass(2, "full_width").localClass(0x1000, "kana");
    gl_locale_obj *loc = h.get();
    const struct {
        const char *name;
        int mask;
    } cases[] = {{"alnum", 0x000C}, {"alpha", 0x4},   {"blank", 0x400}, {"cntrl", 0x20},       {"xdigit", 0x200},
                 {"ALPHA", 0},      {"alph", 0},      {"", 0},          {"full_width", 0x2000}, {"kana", 0x1000}};
    for (const auto &c : cases)
        EXPECT_EQ(gl_ctype(loc, c.name), c.mask) << c.name;
}

TEST(Classes, TestsOfWideAndMultibyteCharacters)
{
    HandLocale h(1, true);
    h.classOf('7', GL_CLASS_DIGIT | GL_CLASS_XDIGIT | GL_CLASS_GRAPH).classOf(0x8141, GL_CLASS_ALPHA | 0x800);
    gl_locale_obj *loc = h.get();
    // A class test returns the bits shared by the character and the mask, not 1: '7' has digit,
    // xdigit and graph, and only digit lies in alnum.
    EXPECT_EQ(_gl_im_iswctype(loc, '7', GL_CLASS_ALNUM), GL_CLASS_DIGIT);
    EXPECT_EQ(im_iswctype(loc, 0x8141, 0x800), 0x800);
    EXPECT_EQ(_gl_im_ismctype(loc, "\x81\x41", GL_CLASS_ALPHA), GL_CLASS_ALPHA);
    EXPECT_EQ(_tsn_gl_im_ismctype(loc, "\x81\x41", 2, GL_CLASS_ALPHA), GL_CLASS_ALPHA);
    EXPECT_EQ(loc->error, 0);

    loc->error = 0;
    // A result of 0 also means "not in the class", so only the error tells an invalid character
    // apart.
    EXPECT_EQ(_gl_im_iswctype(loc, 0x8130, GL_CLASS_ALPHA), 0);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
    loc->error = 0;
    EXPECT_EQ(_gl_im_ismctype(loc, "\x81\x20", GL_CLASS_ALPHA), 0);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
    loc->error = 0;
    EXPECT_EQ(_tsn_gl_im_ismctype(loc, "\x81\x41", 1, GL_CLASS_ALPHA), 0);
    EXPECT_EQ(loc->error, GL_ERR_CHAR_CUT);
}

TEST(Case, SingleCharacters)
{
    HandLocale h(1, true);
    // The second argument is the upper case and the third the lower, with 0 for none. 'q' has an
    // entry without either and 'z' has no entry; both must come back unchanged.
    h.casePair('a', 'A', 0).casePair('A', 0, 'a').casePair('q', 0, 0).casePair(0x8141, 0x8FA1A1, 0);
    h.casePair(0x8FA1A1, 0, 0x8141);
    gl_locale_obj *loc = h.get();
    EXPECT_EQ(_gl_im_towupper(loc, 'a'), static_cast<gl_wchar>('A'));
    EXPECT_EQ(_gl_im_towlower(loc, 'A'), static_cast<gl_wchar>('a'));
    EXPECT_EQ(_gl_im_towupper(loc, 'A'), static_cast<gl_wchar>('A')); // upper member 0: unchanged
    EXPECT_EQ(im_towlower(loc, 'q'), static_cast<gl_wchar>('q'));
    EXPECT_EQ(_gl_im_towupper(loc, 'z'), static_cast<gl_wchar>('z')); // index 0
    EXPECT_EQ(loc->error, 0);
    EXPECT_EQ(_gl_im_towupper(loc, 0x8130), 0x8130u);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);

    char out[8] = {};
    loc->error = 0;
    // The result packs two lengths: bytes read in the high byte, bytes written in the low one.
    // Here 2 bytes become 3, giving 0x0203.
    EXPECT_EQ(_gl_im_tomupper(loc, out, "\x81\x41"), 0x0203);
    EXPECT_EQ(std::string(out, 3), "\x8F\xA1\xA1");
    EXPECT_EQ(_gl_im_tomlower(loc, out, "\x8F\xA1\xA1"), 0x0302);
    EXPECT_EQ(std::string(out, 2), "\x81\x41");
    EXPECT_EQ(im_tomlower(loc, out, "z"), 0x0101);
    EXPECT_EQ(out[0], 'z');
    EXPECT_EQ(_tsn_gl_im_tomupper(loc, out, "a", 1), 0x0101);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(loc->error, 0);

    // Cut short and invalid characters.
    EXPECT_EQ(_tsn_gl_im_tomupper(loc, out, "\x81\x41", 1), 0);
    EXPECT_EQ(loc->error, GL_ERR_CHAR_CUT);
    loc->error = 0;
    // With an explicit length an invalid character yields 0, unlike the unbounded call below,
    // which copies it and returns its lengths, so callers of that one must look at the error.
    EXPECT_EQ(_tsn_gl_im_tomlower(loc, out, "\x81\x20", 2), 0);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
    loc->error = 0;
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(_gl_im_tomupper(loc, out, "\x81\x20x"), 0x0202); // the bytes examined, unchanged
    EXPECT_EQ(std::string(out, 2), "\x81\x20");
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
}

TEST(Case, Strings)
{
    HandLocale mb(1, true);
    mb.casePair('a', 'A', 0).casePair('b', 'B', 0).casePair(0x8141, 0x8FA1A1, 0);
    gl_locale_obj *loc = mb.get();
    char out[32];
    std::memset(out, 0x7f, sizeof out);
    // The result counts output bytes without the terminator: 1 + 1 + 3 + 1 = 6 from 5 input bytes.
    EXPECT_EQ(gl_tombsupper(loc, out, "ab\x81\x41z"), 6);
    EXPECT_EQ(std::string(out, 7), std::string("AB\x8F\xA1\xA1z\0", 7));
    EXPECT_EQ(gl_tombslower(loc, out, "ab"), 2);
    EXPECT_EQ(gl_tombsupper(loc, out, "a\x81\x20"), -1);

    const gl_wchar w[] = {'a', 0x8141, 'z', 0};
    gl_wchar wout[8];
    // The wide form returns 0 on success, not a length.
    EXPECT_EQ(gl_towcsupper(loc, wout, w), 0);
    EXPECT_EQ(wout[0], static_cast<gl_wchar>('A'));
    EXPECT_EQ(wout[1], 0x8FA1A1u);
    EXPECT_EQ(wout[3], 0u);
    loc->error = 0;
    const gl_wchar bad[] = {'a', 0x8130, 0};
    EXPECT_EQ(gl_towcslower(loc, wout, bad), -1);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);

    // Single-byte locales map through their 256-byte tables.
    HandLocale sb;
    unsigned char upper[256];
    unsigned char lower[256];
    for (int b = 0; b < 256; ++b) {
        upper[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
        lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
    gl_locale_obj *sloc = sb.get();
    sloc->sb_toupper = upper;
    sloc->sb_tolower = lower;
    std::memset(out, 0x7f, sizeof out);
    EXPECT_EQ(gl_tombsupper(sloc, out, "abc1"), 4);
    // The sixth byte keeps its 0x7f fill, which shows that nothing is written past the terminator.
    EXPECT_EQ(std::string(out, 6), std::string("ABC1\0\x7f", 6));
    // 256 is one past the last index of the tables, so it must be refused rather than looked up.
    const gl_wchar wide256[] = {'A', 256, 0};
    EXPECT_EQ(gl_towcslower(sloc, wout, wide256), -1);
    EXPECT_EQ(sloc->error, GL_ERR_INVALID_CHAR);
    EXPECT_EQ(wout[0], static_cast<gl_wchar>('a'));
}

TEST(Case, OutputSizeFollowsTheGrowthFactor)
{
    HandLocale h;
    gl_locale_obj *loc = h.get();
    // The factor acts as if rounded up before multiplying: 1.5 with 5 gives 2 * 5 = 10, not 7.5
    // rounded up to 8.
    const struct {
        double factor;
        int n;
        int expected;
    } cases[] = {{1.0, 7, 7}, {1.5, 5, 10}, {2.0, 5, 10}, {3.0, 0, 0}};
    for (const auto &c : cases) {
        loc->case_conv_factor = c.factor;
        EXPECT_EQ(gl_case_conv_outbuflen(loc, c.n, 0, 0, 0, 0), c.expected) << c.factor;
    }
}

} // namespace
