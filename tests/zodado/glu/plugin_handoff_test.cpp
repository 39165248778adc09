// Hand-off of the character search, the set values and the character reader to the Unicode plug-in
// when it serves LC_CTYPE. The bridge's entry points are pointed at small fakes for each test; a loaded
// EUC-JP object is switched to them by hand.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"
#include "zodado/glu/glubridge.h"
#include "zodado/services/libsvc.h"

namespace {

int ctypeHandle;
int collateHandle;
const void *searchedWith = nullptr;

// The fake plug-in's characters: bytes below 0x80 are one byte, the others start two-byte characters.
// Its values differ from the packed bytes, as Unicode values do.
int fakeChar(const char *p, int limit, uint32_t *wc)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    const int n = b[0] < 0x80 ? 1 : 2;
    if (limit >= 0 && limit < n)
        return -1;
    *wc = n == 1 ? b[0] : 0x10000u + (static_cast<uint32_t>(b[0]) << 8 | b[1]);
    return *wc == 0 ? 0 : n;
}

char *fakeSearch(glu_handle loc, const char *s, int, const char *ch, int, int16_t *)
{
    searchedWith = loc;
    return const_cast<char *>(std::strchr(s, *ch));
}

int fakeToValue(glu_handle, uint32_t *wc, const char *p, int limit, int16_t *) { return fakeChar(p, limit, wc); }

int fakeToValues(glu_handle, uint32_t *dst, int count, const char *src, int srclen, int16_t *)
{
    int stored = 0;
    for (int at = 0; stored < count && (srclen < 0 || at < srclen); ++stored) {
        const int n = fakeChar(src + at, srclen < 0 ? -1 : srclen - at, &dst[stored]);
        if (n <= 0)
            return n < 0 ? -1 : stored;
        at += n;
    }
    return stored;
}

// The fake plug-in's measure: every byte is a character of its own.
int fakeLength(glu_handle, const char *p, int limit, int16_t *) { return *p == 0 ? 0 : (limit == 0 ? -1 : 1); }

int fakeReadChar(glu_handle, char *out, glu_reader_fn reader, void *arg, int *length, int16_t *)
{
    out[0] = 'Z';
    *length = reader(arg) < 0 ? 0 : 1;
    return *length == 1 ? 0 : -1;
}

// The fake plug-in's code set: characters of two to five bytes.
int fakeShortest(glu_handle, int16_t *) { return 2; }
int fakeLongest(glu_handle, int16_t *) { return 5; }

} // namespace


namespace {

constexpr int kCtype = GL_LC_CTYPE - 2;
constexpr int kCollate = GL_LC_COLLATE - 2;

class PluginHandoff : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
        gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, "ja_jp/e007.lco"));
        ASSERT_EQ(gl_mb_loc_max(loc), 3);
        loc->glu_locale[kCtype] = &ctypeHandle;
        loc->glu_locale[kCollate] = &collateHandle;
        searchedWith = nullptr;
        saved = {fn_glu_mbschr, fn_glu_mbtouc32, fn_glu_mbstoucs32, fn_glu_getmb, fn_glu_mblen};
        fn_glu_mbschr = fakeSearch;
        fn_glu_mbtouc32 = fakeToValue;
        fn_glu_mbstoucs32 = fakeToValues;
        fn_glu_getmb = fakeReadChar;
        fn_glu_mblen = fakeLength;
    }
    void TearDown() override
    {
        fn_glu_mbschr = saved.search;
        fn_glu_mbtouc32 = saved.toValue;
        fn_glu_mbstoucs32 = saved.toValues;
        fn_glu_getmb = saved.readChar;
        fn_glu_mblen = saved.length;
        for (int i = 0; i < 6; ++i) {
            loc->glu_used[i] = 0;
            loc->glu_locale[i] = nullptr;
        }
        gl_lc_unload(loc);
    }
    gl_locale_obj *loc = nullptr;
    struct {
        decltype(fn_glu_mbschr) search;
        decltype(fn_glu_mbtouc32) toValue;
        decltype(fn_glu_mbstoucs32) toValues;
        decltype(fn_glu_getmb) readChar;
        decltype(fn_glu_mblen) length;
    } saved{};
};

TEST_F(PluginHandoff, CharacterSearchFollowsCtypeAndPassesTheCollateHandle)
{
    const char text[] = "ab\xA4\xA2" "b";
    loc->glu_used[kCollate] = 1; // serving LC_COLLATE alone does not hand the search off
    EXPECT_EQ(gl_full_mbschr(loc, text, "b"), text + 1);
    EXPECT_EQ(searchedWith, nullptr);

    loc->glu_used[kCtype] = 1;
    loc->glu_used[kCollate] = 0;
    EXPECT_EQ(gl_full_mbschr(loc, text, "b"), text + 1);
    EXPECT_EQ(searchedWith, &collateHandle);
    searchedWith = nullptr;
    EXPECT_EQ(gl_full_mbsrchr(loc, text, "b"), text + 4);
    EXPECT_EQ(searchedWith, &collateHandle);
}

TEST_F(PluginHandoff, SetValuesAndStringValuesComeFromOneConversion)
{
    loc->glu_used[kCtype] = 1;
    const char text[] = "\xA4\xA2\xA4\xA2" "b";
    EXPECT_EQ(_tsn_gl_mbsspn(loc, text, 5, "\xA4\xA2", 2), 2);
    EXPECT_EQ(_tsn_gl_mbscspn(loc, text, 5, "b", 1), 2);
    EXPECT_EQ(_tsn_gl_mbspbrk(loc, text, 5, "b", 1), text + 4);
    EXPECT_EQ(gl_full_mbsspn(loc, text, "\xA4\xA2"), 2);
    EXPECT_EQ(gl_full_mbspbrk(loc, text, "b"), text + 4);
}

TEST_F(PluginHandoff, LengthsAndOffsetsMeasureThroughThePlugIn)
{
    // 0xFF is no EUC-JP byte: the tables refuse the text, the plug-in's measure takes it.
    const char text[] = "\xFF" "a";
    const struct {
        bool served;
        int chars;  // _tsn_gl_im_mbfslen
        int bytes;  // gl_mbsbytes
        int offset; // gl_full_charoffset of the second byte
        int written;
    } rows[] = {{false, -1, 0, -1, -1}, {true, 2, 3, 0, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.served ? "plug-in" : "tables");
        loc->glu_used[kCtype] = r.served ? 1 : 0;
        EXPECT_EQ(_tsn_gl_im_mbfslen(loc, text, -1), r.chars);
        EXPECT_EQ(_tsn_gl_im_mbfslen(loc, text, 2), r.chars);
        EXPECT_EQ(gl_mbsbytes(loc, text), r.bytes);
        int length = 0;
        EXPECT_EQ(gl_full_charoffset(loc, text, text + 1, &length), r.offset);
        FILE *f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(gl_fputmbs(loc, text, f), r.written);
        std::fclose(f);
    }
}

TEST_F(PluginHandoff, CharacterSizesAndTheTerminatorComeFromThePlugIn)
{
    const auto shortest = fn_glu_mb_loc_min, longest = fn_glu_mb_loc_max;
    fn_glu_mb_loc_min = fakeShortest;
    fn_glu_mb_loc_max = fakeLongest;
    const char twoNuls[] = "\0\0";
    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "plug-in" : "tables");
        loc->glu_used[kCtype] = served ? 1 : 0;
        EXPECT_EQ(gl_mb_loc_min(loc), served ? 2 : 1);
        EXPECT_EQ(gl_mb_loc_max(loc), served ? 5 : 3);
        EXPECT_EQ(gl_ismbsterm(loc, twoNuls), served ? 2 : 1);
    }
    fn_glu_mb_loc_min = shortest;
    fn_glu_mb_loc_max = longest;
}

TEST_F(PluginHandoff, CharacterReaderOfAStream)
{
    loc->glu_used[kCtype] = 1;
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("\xA4\xA2", f);
    std::rewind(f);
    char ch[4] = {};
    EXPECT_EQ(gl_full_fgetmb(loc, ch, f), 1);
    EXPECT_EQ(ch[0], 'Z');
    std::fclose(f);
}

} // namespace
