// A loaded locale hands its class, case and collation calls to the Unicode plug-in when the caller is
// capable and GL_USEGLU asks for it, and works on the locale object's own tables otherwise: en_US in
// UTF-8 loaded both ways, beside ICU's answers for the same characters and strings.

#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/gllocale.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"
#include "zodado/glu/glubridge.h"
#include "zodado/services/libsvc.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

class GluRoute : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (gl_locale_obj *loc : loaded_)
            gl_lc_unload(loc);
        gl_unload_glu();
        gl_useglu(0);
        unsetenv("GL_USEGLU");
    }
    // en_US in UTF-8 (or the given file), loaded whole with the plug-in asked for or not.
    gl_locale_obj *load(bool plugin, const char *file = "en_us/e01c.lco")
    {
        gl_useglu(plugin ? 1 : 0);
        if (plugin)
            setenv("GL_USEGLU", "1", 1);
        else
            unsetenv("GL_USEGLU");
        gl_locale_obj *loc = nullptr;
        EXPECT_EQ(gl_create_null_locale_4(&loc), 0);
        if (loc == nullptr)
            return nullptr;
        loaded_.push_back(loc);
        char *answer = gl_setlocale_4(loc, GL_LC_ALL, file);
        EXPECT_NE(answer, nullptr) << loc->error;
        gl_destroystring(answer);
        return answer != nullptr ? loc : nullptr;
    }

    std::vector<gl_locale_obj *> loaded_;
};

TEST_F(GluRoute, EveryCategoryOfALoadIsServedByThePlugInOnlyWhenAskedFor)
{
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(unicode_collate, plugin ? 1 : 0);
        for (int category = GL_LC_CTYPE; category < GL_LC_CTYPE + GL_LC_CATEGORIES; ++category) {
            EXPECT_EQ(loc->glu_used[category - 2], plugin ? 1 : 0) << category;
            EXPECT_EQ(glx_gluLoc(loc, category) != nullptr, plugin) << category;
        }
        EXPECT_EQ(loc->mbscoll_fp == _glu_mbscoll, plugin);
        EXPECT_EQ(loc->mbsxfrm_fp == _glu_mbsxfrm, plugin);
        EXPECT_EQ(loc->coll_type, plugin ? 3 : 1);
    }
}

// The wide value of a UTF-8 character: its code point while the plug-in serves LC_CTYPE, its bytes
// packed big-endian on the locale's own tables.
gl_wchar wideOf(bool plugin, gl_wchar codePoint, const char *utf8)
{
    if (plugin)
        return codePoint;
    gl_wchar packed = 0;
    for (const char *p = utf8; *p != 0; ++p)
        packed = (packed << 8) | static_cast<unsigned char>(*p);
    return packed;
}

// Characters whose class or case Unicode's properties (ICU) give otherwise than the locale's own table,
// which follows glibc, and characters beyond ASCII that both classify and map: the answers show which
// of the two served the call.
TEST_F(GluRoute, ClassesAndCaseComeFromThePlugInOrFromTheTables)
{
    struct ClassCase {
        gl_wchar codePoint;
        const char *utf8;
        int mask;
        UBool (*icu)(UChar32);
        bool inTable;
    };
    const ClassCase classes[] = {
        {0x0663, "\xD9\xA3", GL_CLASS_DIGIT, u_isdigit, false},     // ARABIC-INDIC DIGIT THREE
        {0x0966, "\xE0\xA5\xA6", GL_CLASS_DIGIT, u_isdigit, false}, // DEVANAGARI DIGIT ZERO
        {0x00E9, "\xC3\xA9", GL_CLASS_ALPHA, u_isalpha, true},       // LATIN SMALL LETTER E WITH ACUTE
        {0x03B1, "\xCE\xB1", GL_CLASS_LOWER, u_islower, true},       // GREEK SMALL LETTER ALPHA
        {0x0663, "\xD9\xA3", GL_CLASS_ALPHA, u_isalpha, true}, // glibc counts other digits as letters
        {'7', "7", GL_CLASS_DIGIT, u_isdigit, true},
        {' ', " ", GL_CLASS_SPACE, u_isspace, true},
    };
    struct CaseCase {
        gl_wchar codePoint;
        const char *utf8;
        const char *tableUpper;
    };
    const CaseCase cases[] = {
        {'a', "a", "A"},
        {'Z', "Z", "Z"},
        {0x00E9, "\xC3\xA9", "\xC3\x89"},         // e with acute
        {0x03B1, "\xCE\xB1", "\xCE\x91"},         // Greek alpha
        {0x00DF, "\xC3\x9F", "\xC3\x9F"},         // sharp s: no single upper-case letter
        {0x0663, "\xD9\xA3", "\xD9\xA3"},         // a digit: no case
        {0x10D0, "\xE1\x83\x90", "\xE1\xB2\x90"}, // GEORGIAN LETTER AN
    };
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin);
        ASSERT_NE(loc, nullptr);
        for (const ClassCase &c : classes) {
            const gl_wchar wc = wideOf(plugin, c.codePoint, c.utf8);
            const bool expected = plugin ? c.icu(static_cast<UChar32>(c.codePoint)) != 0 : c.inTable;
            loc->error = 0;
            EXPECT_EQ(_gl_im_iswctype(loc, wc, c.mask) != 0, expected) << std::hex << c.codePoint;
            EXPECT_EQ(_gl_im_ismctype(loc, c.utf8, c.mask) != 0, expected) << std::hex << c.codePoint;
            EXPECT_EQ(loc->error, 0) << std::hex << c.codePoint;
            // The wide value converts back to the character's bytes.
            char bytes[4] = {};
            EXPECT_EQ(gl_full_wctomb(loc, bytes, wc), static_cast<int>(std::strlen(c.utf8))) << std::hex << c.codePoint;
            EXPECT_EQ(std::string(bytes, std::strlen(c.utf8)), c.utf8) << std::hex << c.codePoint;
        }
        for (const CaseCase &c : cases) {
            const gl_wchar wc = wideOf(plugin, c.codePoint, c.utf8);
            const gl_wchar expected = plugin ? static_cast<gl_wchar>(u_toupper(static_cast<UChar32>(c.codePoint)))
                                             : wideOf(false, 0, c.tableUpper);
            loc->error = 0;
            EXPECT_EQ(_gl_im_towupper(loc, wc), expected) << std::hex << c.codePoint;
            EXPECT_EQ(loc->error, 0) << std::hex << c.codePoint;
        }
        // A string: the plug-in is told the room that gl_case_conv_outbuflen gives for the input. The
        // sharp s and the digit have no upper-case form and stay as they are.
        const char *text = "stra\xC3\x9F" "e \xC3\xA9\xCE\xB1 \xD9\xA3 \xE1\x83\x90";
        std::string upper(static_cast<size_t>(gl_case_conv_outbuflen(loc, static_cast<int>(std::strlen(text)), 0, 0, 0, 0)), '\0');
        ASSERT_GE(gl_tombsupper(loc, upper.data(), text), 0) << loc->error;
        EXPECT_EQ(std::string(upper.c_str()), "STRA\xC3\x9F" "E \xC3\x89\xCE\x91 \xD9\xA3 \xE1\xB2\x90");
        gl_lc_unload(loc);
        loaded_.pop_back();
        gl_unload_glu();
    }
}

// Pairs that ICU's collator orders otherwise than the locale's weight tables: punctuation is ignorable
// at the first levels of the tables, a primary difference for ICU.
TEST_F(GluRoute, CollationComesFromThePlugInOrFromTheTables)
{
    struct Pair {
        const char *a;
        const char *b;
        int tables; // the order of the locale's own tables
    };
    const Pair pairs[] = {
        {"a-c", "ab", 1},
        {"co-op", "coop", -1},
        {"resume", "r\xC3\xA9sum\xC3\xA9", -1},
        {"apple", "Banana", -1},
    };
    UErrorCode error = U_ZERO_ERROR;
    UCollator *icu = ucol_open("en_US", &error);
    ASSERT_TRUE(U_SUCCESS(error));
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin);
        ASSERT_NE(loc, nullptr);
        for (const Pair &p : pairs) {
            SCOPED_TRACE(std::string(p.a) + " / " + p.b);
            UErrorCode e = U_ZERO_ERROR;
            const int expected = plugin ? sign(ucol_strcollUTF8(icu, p.a, -1, p.b, -1, &e)) : p.tables;
            EXPECT_EQ(sign(loc->mbscoll_fp(loc, p.a, p.b)), expected);
            EXPECT_EQ(sign(loc->mbfscoll_fp(loc, p.a, -1, p.b, -1)), expected);
            char keyA[256] = {};
            char keyB[256] = {};
            ASSERT_GT(loc->mbsxfrm_fp(loc, keyA, p.a, sizeof keyA), 0);
            ASSERT_GT(loc->mbsxfrm_fp(loc, keyB, p.b, sizeof keyB), 0);
            EXPECT_EQ(sign(std::string(keyA).compare(keyB)), expected);
        }
        // Wide strings take the same way.
        const gl_wchar a[] = {'a', '-', 'c', 0};
        const gl_wchar b[] = {'a', 'b', 0};
        EXPECT_EQ(sign(gl_full_wcscoll(loc, a, b)), plugin ? -1 : 1);
        gl_lc_unload(loc);
        loaded_.pop_back();
        gl_unload_glu();
    }
    ucol_close(icu);
}

// The single-byte case tables are the locale's own, whichever serves the calls: in ISO 8859-5 the
// Cyrillic capital A is 0xB0 and its small letter 0xD0, which as code points are other letters.
TEST_F(GluRoute, SingleByteCaseTablesComeFromTheLocalesOwnTable)
{
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin, "ru_ru/0393.lco");
        ASSERT_NE(loc, nullptr);
        ASSERT_EQ(loc->single_byte, 1);
        ASSERT_EQ(loc->glu_used[GL_LC_CTYPE - 2], plugin ? 1 : 0);
        EXPECT_EQ(loc->sb_tolower[0xB0], 0xD0);
        EXPECT_EQ(loc->sb_toupper[0xD0], 0xB0);
        EXPECT_EQ(loc->sb_tolower[0xD0], 0xD0);
        EXPECT_EQ(loc->sb_toupper[static_cast<unsigned char>('a')], 'A');
        gl_lc_unload(loc);
        loaded_.pop_back();
        gl_unload_glu();
    }
}

// Class tests of wide characters (widths, trailing blanks) take the wide value in the form the serving
// side gives it: a code point while the plug-in serves LC_CTYPE.
TEST_F(GluRoute, WideClassTestsReadTheWideValueOfTheServingSide)
{
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin);
        ASSERT_NE(loc, nullptr);
        const gl_wchar eAcute = wideOf(plugin, 0xE9, "\xC3\xA9");
        const gl_wchar wideSpace = wideOf(plugin, 0x3000, "\xE3\x80\x80");
        loc->error = 0;
        EXPECT_EQ(gl_wcwidth(loc, eAcute), 1);
        EXPECT_EQ(loc->error, 0);
        gl_wchar text[] = {'a', wideSpace, wideSpace, 0};
        EXPECT_EQ(gl_wcsntslen(loc, text), 1);
        gl_wcsntstrunc(loc, text);
        EXPECT_EQ(text[1], 0u);
        gl_lc_unload(loc);
        loaded_.pop_back();
        gl_unload_glu();
    }
}

// A copy of a category the plug-in serves opens its own handle and collates as the original; without
// the plug-in's entry points its collation calls fail with error 8.
TEST_F(GluRoute, CopiedCollationKeepsThePlugInAndFailsWhenItIsGone)
{
    gl_locale_obj *src = load(true);
    ASSERT_NE(src, nullptr);
    gl_locale_obj *copy = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&copy), 0);
    ASSERT_EQ(gl_copy_cat(copy, src, GL_LC_ALL), 0) << copy->error;
    EXPECT_NE(glx_gluLoc(copy, GL_LC_COLLATE), nullptr);
    copy->error = 0;
    EXPECT_EQ(sign(copy->mbscoll_fp(copy, "a", "b")), -1);
    EXPECT_EQ(sign(copy->mbfscoll_fp(copy, "b", 1, "a", 1)), 1);
    EXPECT_EQ(copy->error, 0);
    gl_free_nonshared_loc(copy);

    // Unloading the plug-in clears its entry points; the locale keeps its handle until it is released.
    const auto collate = fn_glu_mbscoll;
    const auto key = fn_glu_mbsxfrm;
    fn_glu_mbscoll = nullptr;
    fn_glu_mbsxfrm = nullptr;
    char bytes[16];
    EXPECT_EQ(src->mbscoll_fp(src, "a", "b"), 0);
    EXPECT_EQ(src->error, 8);
    src->error = 0;
    EXPECT_EQ(src->mbsxfrm_fp(src, bytes, "a", sizeof bytes), -1);
    EXPECT_EQ(src->error, 8);
    fn_glu_mbscoll = collate;
    fn_glu_mbsxfrm = key;
}

} // namespace
