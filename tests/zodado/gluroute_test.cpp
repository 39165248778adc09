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

#include "zodado/glcollate.h"
#include "zodado/glctype.h"
#include "zodado/gllocale.h"
#include "zodado/glubridge.h"
#include "zodado/libsvc.h"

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
    // en_US in UTF-8, loaded whole with the plug-in asked for or not.
    gl_locale_obj *load(bool plugin)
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
        char *answer = gl_setlocale_4(loc, GL_LC_ALL, "en_us/e01c.lco");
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

// Characters whose class or case Unicode's properties (ICU) give otherwise than the locale's own table,
// which follows glibc: the answers show which of the two served the call.
TEST_F(GluRoute, ClassesAndCaseComeFromThePlugInOrFromTheTables)
{
    struct ClassCase {
        gl_wchar wc;
        const char *utf8;
        int mask;
        UBool (*icu)(UChar32);
        bool inTable;
    };
    const ClassCase classes[] = {
        {0x0663, "\xD9\xA3", GL_CLASS_DIGIT, u_isdigit, false},     // ARABIC-INDIC DIGIT THREE
        {0x0966, "\xE0\xA5\xA6", GL_CLASS_DIGIT, u_isdigit, false}, // DEVANAGARI DIGIT ZERO
        {'7', "7", GL_CLASS_DIGIT, u_isdigit, true},
        {' ', " ", GL_CLASS_SPACE, u_isspace, true},
    };
    struct CaseCase {
        gl_wchar wc;
        gl_wchar tableUpper;
    };
    const CaseCase cases[] = {
        {'a', 'A'}, {'Z', 'Z'}, {0x10D0, 0x10D0} /* GEORGIAN LETTER AN */,
    };
    for (bool plugin : {false, true}) {
        SCOPED_TRACE(plugin ? "GL_USEGLU=1" : "GL_USEGLU unset");
        gl_locale_obj *loc = load(plugin);
        ASSERT_NE(loc, nullptr);
        for (const ClassCase &c : classes) {
            const bool expected = plugin ? c.icu(static_cast<UChar32>(c.wc)) != 0 : c.inTable;
            EXPECT_EQ(_gl_im_iswctype(loc, c.wc, c.mask) != 0, expected) << std::hex << c.wc;
            EXPECT_EQ(_gl_im_ismctype(loc, c.utf8, c.mask) != 0, expected) << std::hex << c.wc;
        }
        for (const CaseCase &c : cases) {
            const gl_wchar expected = plugin ? static_cast<gl_wchar>(u_toupper(static_cast<UChar32>(c.wc))) : c.tableUpper;
            EXPECT_EQ(_gl_im_towupper(loc, c.wc), expected) << std::hex << c.wc;
        }
        // A string: the plug-in is told the room that gl_case_conv_outbuflen gives for the input.
        const char *text = plugin ? "stra\xC3\x9F" "e \xE1\x83\x90" : "street";
        std::string upper(static_cast<size_t>(gl_case_conv_outbuflen(loc, static_cast<int>(std::strlen(text)), 0, 0, 0, 0)), '\0');
        ASSERT_GE(gl_tombsupper(loc, upper.data(), text), 0) << loc->error;
        const std::string expected = plugin ? "STRA\xC3\x9F" "E \xE1\xB2\x90" : "STREET";
        EXPECT_EQ(std::string(upper.c_str()), expected);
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

} // namespace
