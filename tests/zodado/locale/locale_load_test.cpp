// Loading locales by spec, from the environment and whole from "default.lco"; the code-set check; the
// entry points chosen for the loaded code set and collation; categories shared between objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace {

const char *const kVariables[] = {"GL_ALL", "GL_CTYPE", "GL_COLLATE", "GL_NUMERIC", "GL_MONETARY",
                                  "GL_TIME", "GL_MESSAGES", "GL_LANG"};

class LocaleLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *v : kVariables)
            unsetenv(v);
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    }
    void TearDown() override
    {
        gl_lc_unload(loc);
        for (const char *v : kVariables)
            unsetenv(v);
    }
    // The answer of gl_setlocale_4 as a string ("(null)" for NULL), released.
    std::string load(int category, const char *spec)
    {
        char *answer = gl_setlocale_4(loc, category, spec);
        std::string out = answer != nullptr ? answer : "(null)";
        gl_destroystring(answer);
        return out;
    }
    static std::string allNamed(const std::string &name)
    {
        std::string out;
        for (const char *key : {"GL_CTYPE", "GL_COLLATE", "GL_NUMERIC", "GL_MONETARY", "GL_TIME", "GL_MESSAGES"})
            out += std::string(key) + " = " + name + " ; ";
        return out;
    }
    gl_locale_obj *loc = nullptr;
};

TEST_F(LocaleLoad, SpecWithoutKeysNamesEveryCategoryAndTheAnswerLoadsAgain)
{
    EXPECT_EQ(load(GL_LC_ALL, "ja_jp/e007.lco"), allNamed("ja_jp/e007.lco"));
    EXPECT_EQ(*_gl_ext_errno(loc), 0);
    EXPECT_EQ(gl_mb_loc_max(loc), 3);
    EXPECT_EQ(loc->lc_name_w[0][0], static_cast<gl_wchar>('j'));

    gl_locale_obj *again = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&again), 0);
    char *answer = gl_setlocale_4(again, GL_LC_ALL, allNamed("ja_jp/e007.lco").c_str());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(answer), allNamed("ja_jp/e007.lco"));
    gl_destroystring(answer);
    gl_lc_unload(again);
}

TEST_F(LocaleLoad, EmptySpecTakesTheEnvironmentThenDefaultLco)
{
    EXPECT_EQ(load(GL_LC_ALL, ""), allNamed("default.lco"));
    EXPECT_EQ(*_gl_ext_errno(loc), 0);

    setenv("GL_ALL", std::string(33, 'x').c_str(), 1);
    EXPECT_EQ(load(GL_LC_CTYPE, ""), "(null)");
    EXPECT_EQ(*_gl_ext_errno(loc), 8);

    // GL_ALL empty counts as unset; a category's own variable comes before GL_LANG.
    setenv("GL_ALL", "", 1);
    setenv("GL_LANG", "ja_jp/e01c.lco", 1);
    setenv("GL_MESSAGES", "zh_cn/e01c.lco", 1);
    gl_lc_unload(loc);
    ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    const std::string answer = load(GL_LC_ALL, "");
    EXPECT_NE(answer.find("GL_TIME = ja_jp/e01c.lco ; GL_MESSAGES = zh_cn/e01c.lco ; "), std::string::npos) << answer;
}

TEST_F(LocaleLoad, ReportsAndRefusals)
{
    EXPECT_EQ(load(GL_LC_ALL, nullptr), allNamed(""));
    EXPECT_EQ(load(8, "ja_jp/e007.lco"), "(null)");
    EXPECT_EQ(*_gl_ext_errno(loc), 9);
    EXPECT_EQ(load(GL_LC_ALL, std::string(312, 'a').c_str()), "(null)");
    EXPECT_EQ(*_gl_ext_errno(loc), 9);
    // A key with no '=' after it names no file.
    *_gl_ext_errno(loc) = 0;
    EXPECT_EQ(load(GL_LC_CTYPE, "GL_CTYPE ja_jp/e007.lco"), "(null)");
    EXPECT_NE(*_gl_ext_errno(loc), 0);
}

void *noMemory(size_t) { return nullptr; }

TEST_F(LocaleLoad, WithoutMemoryForTheAnswerNothingIsLoaded)
{
    ASSERT_EQ(gl_setextfunc(loc, GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(noMemory)), 0);
    char *answer = gl_setlocale_4(loc, GL_LC_CTYPE, "ja_jp/e007.lco");
    const int error = *_gl_ext_errno(loc);
    ASSERT_EQ(gl_setextfunc(loc, GL_EXT_MALLOC, nullptr), 0);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(error, 3);
    EXPECT_STREQ(loc->lc_name[0], "");
    EXPECT_STREQ(loc->cs_name[0], "");
}

TEST_F(LocaleLoad, SpecNamingTwoCategoriesFailsAtTheThirdAndKeepsTheFirstTwo)
{
    *_gl_ext_errno(loc) = 0;
    EXPECT_EQ(load(GL_LC_ALL, "GL_CTYPE = ja_jp/e007.lco GL_COLLATE = ja_jp/e007.lco"), "(null)");
    EXPECT_NE(*_gl_ext_errno(loc), 0);
    EXPECT_STREQ(loc->lc_name[0], "ja_jp/e007.lco");
    EXPECT_STREQ(loc->lc_name[1], "ja_jp/e007.lco");
    EXPECT_STREQ(loc->lc_name[2], "");

    // The entry points follow the two categories that were read.
    gl_locale_obj *thai = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&thai), 0);
    EXPECT_EQ(gl_setlocale_4(thai, GL_LC_ALL, "GL_CTYPE = th_th/e01d.lco GL_COLLATE = th_th/e01d.lco"), nullptr);
    EXPECT_EQ(thai->single_byte, 1);
    EXPECT_EQ(thai->mbstowcs_fp, _gl_is_mbstowcs);
    EXPECT_EQ(thai->mbscoll_fp, _gl_thaismocoll);
    gl_lc_unload(thai);
}

// One category other than LC_CTYPE, loaded into an empty object, has no code set to disagree
// with; no spec at all loads nothing.
TEST_F(LocaleLoad, OneCategoryWithoutCtypeLoadsWithoutAMismatchAndNoSpecLoadsNothing)
{
    *_gl_ext_errno(loc) = 0;
    EXPECT_EQ(load(GL_LC_COLLATE, "ja_jp/e007.lco"), "ja_jp/e007.lco");
    EXPECT_EQ(*_gl_ext_errno(loc), 0);

    setenv("GL_ALL", "ja_jp/e007.lco", 1);
    gl_locale_obj *fresh = nullptr;
    EXPECT_EQ(gl_lc_load(&fresh, nullptr, nullptr, nullptr), 0);
    ASSERT_NE(fresh, nullptr);
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category)
        EXPECT_STREQ(fresh->lc_name[category - 2], "") << category;
    gl_lc_unload(fresh);
}

TEST_F(LocaleLoad, CategoriesInAnotherCodeSetAreRefusedOrReported)
{
    // The reader refuses a category whose code set differs from the loaded LC_CTYPE.
    const std::string spec = "GL_CTYPE = ja_jp/e007.lco GL_COLLATE = ja_jp/e007.lco GL_NUMERIC = en_us/0333.lco";
    EXPECT_EQ(load(GL_LC_ALL, spec.c_str()), "(null)");
    EXPECT_NE(*_gl_ext_errno(loc), 0);

    // A category shared from an object in another code set loads, and the check reports 12.
    gl_locale_obj *western = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&western), 0);
    gl_destroystring(gl_setlocale_4(western, GL_LC_ALL, "en_us/0333.lco"));
    gl_locale_obj *japanese = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&japanese), 0);
    gl_destroystring(gl_setlocale_4(japanese, GL_LC_ALL, "ja_jp/e007.lco"));
    gl_locale_obj *mixed = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&mixed), 0);
    ASSERT_EQ(gl_copy_cat(mixed, japanese, GL_LC_CTYPE), 0);
    EXPECT_EQ(*_gl_ext_errno(mixed), 0); // categories not loaded yet are not compared
    EXPECT_EQ(gl_copy_cat(mixed, western, GL_LC_NUMERIC), 0);
    EXPECT_EQ(*_gl_ext_errno(mixed), 12);
    EXPECT_STREQ(mixed->lc_name[2], "en_us/0333.lco");
    for (int category : {GL_LC_COLLATE, GL_LC_MONETARY, GL_LC_TIME, GL_LC_MESSAGES})
        EXPECT_EQ(gl_copy_cat(mixed, japanese, category), 0);
    EXPECT_EQ(*_gl_ext_errno(mixed), 12);
    gl_free_nonshared_loc(mixed);
    gl_lc_unload(japanese);
    gl_lc_unload(western);
}

struct Selection {
    const char *file;
    int singleByte;
    int (*conversion)(gl_locale_obj *, gl_wchar *, const char *, int);
    int (*collation)(gl_locale_obj *, const char *, const char *);
};

TEST_F(LocaleLoad, EntryPointsFollowTheCodeSetAndTheCollation)
{
    const Selection table[] = {
        {"ja_jp/e007.lco", 0, _gl_im_mbstowcs, _gl_im_mbscoll},
        {"ja_jp/e01c.lco", 0, _gl_im_mbstowcs, _gl_im_mbscoll},
        {"th_th/e01d.lco", 1, _gl_is_mbstowcs, _gl_thaismocoll},
    };
    for (const auto &row : table) {
        gl_locale_obj *l = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&l), 0);
        gl_destroystring(gl_setlocale_4(l, GL_LC_ALL, row.file));
        EXPECT_EQ(l->single_byte, row.singleByte) << row.file;
        EXPECT_EQ(l->mbstowcs_fp, row.conversion) << row.file;
        // Weight tables are read on first use: until then the entry points read them first.
        EXPECT_EQ(l->mbscoll_fp, l->coll_type == 1 ? _gl_deferred_mbscoll : row.collation) << row.file;
        ASSERT_EQ(gl_collation_load(l), 0) << row.file;
        gl_collation_entries chosen{};
        _gl_choose_collation(l, &chosen);
        EXPECT_EQ(chosen.nul, row.collation) << row.file;
        if (row.singleByte) {
            ASSERT_NE(l->sb_class, nullptr);
            EXPECT_NE(l->sb_class[static_cast<unsigned char>('a')] & GL_CLASS_ALPHA, 0);
            EXPECT_NE(l->sb_class[static_cast<unsigned char>('\t')] & GL_CLASS_CNTRL, 0);
        }
        gl_lc_unload(l);
    }
    // A single-byte weight-table collation takes one of the fast paths, never the general engine.
    gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, "en_us/0333.lco"));
    EXPECT_EQ(loc->single_byte, 1);
    ASSERT_EQ(gl_collation_load(loc), 0);
    gl_collation_entries chosen{};
    _gl_choose_collation(loc, &chosen);
    EXPECT_NE(chosen.nul, _gl_im_mbscoll);
}

TEST_F(LocaleLoad, ReloadingInAnotherCodeSetConvertsTheWideCopiesInTheNewOne)
{
    load(GL_LC_ALL, "fr_fr/0333.lco");
    ASSERT_EQ(loc->single_byte, 1);
    EXPECT_EQ(load(GL_LC_ALL, "fr_fr/e01c.lco"), allNamed("fr_fr/e01c.lco"));
    EXPECT_EQ(loc->single_byte, 0);
    // The narrow no-break space of UTF-8 is one wide character, not its three bytes.
    ASSERT_NE(loc->thousands_sep_w, nullptr);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(loc->thousands_sep_w)), std::u32string(1, 0xE280AF));
    char out[32] = {};
    EXPECT_GT(gl_mbsfnum(loc, out, sizeof out, "%'d", 1234567), 0);
    EXPECT_STREQ(out, "1\xe2\x80\xaf" "234\xe2\x80\xaf" "567");
}

TEST_F(LocaleLoad, WholeLocaleFromDefaultLco)
{
    gl_locale_obj *whole = nullptr;
    EXPECT_EQ(gl_createlocale2_4(&whole, std::string(117, 'd').c_str()), -1);
    EXPECT_EQ(whole, &loc_filer);

    // A directory without the file falls back to the search path.
    loctext::ScratchDir empty;
    ASSERT_EQ(gl_createlocale2_4(&whole, (empty.path + "/").c_str()), 0);
    for (int i = 0; i < GL_LC_CATEGORIES; ++i)
        EXPECT_STREQ(whole->lc_name[i], "default.lco");
    EXPECT_EQ(whole->lc_name_w[5][0], static_cast<gl_wchar>('d'));
    gl_lc_unload(whole);
}

TEST_F(LocaleLoad, NativeReadsDefaultLcoOrTheFileNamedNative)
{
    EXPECT_EQ(load(GL_LC_ALL, "native"), allNamed("native"));
    EXPECT_EQ(*_gl_ext_errno(loc), 0);

    // With a directory, the file "native" in it is read.
    loctext::ScratchDir dir;
    std::error_code ec;
    std::filesystem::copy_file(loctext::lcoPath(loctext::kCodeSets[0]), dir.path + "/native", ec);
    ASSERT_FALSE(ec);
    gl_locale_obj *fromDir = nullptr;
    EXPECT_EQ(gl_lc_load(&fromDir, "native", nullptr, dir.path.c_str()), 0);
    EXPECT_EQ(gl_mb_loc_max(fromDir), 3); // EUC-JP, not the default locale
    EXPECT_STREQ(fromDir->lc_name[5], "native");
    gl_lc_unload(fromDir);
}

TEST_F(LocaleLoad, LoadIntoANewObject)
{
    gl_locale_obj *fresh = nullptr;
    EXPECT_EQ(gl_lc_load(&fresh, "ja_jp/e01c.lco", nullptr, nullptr), 0);
    EXPECT_STREQ(fresh->lc_name[0], "ja_jp/e01c.lco");
    gl_lc_unload(fresh);
    EXPECT_EQ(gl_lc_load(&fresh, "no_such/file.lco", nullptr, nullptr), -1);
    EXPECT_NE(*_gl_ext_errno(fresh), 0);
    gl_lc_unload(fresh);
}

TEST_F(LocaleLoad, CopiedCategoriesShareTheSourceData)
{
    gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, "ja_jp/e007.lco"));
    gl_locale_obj *dst = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&dst), 0);
    ASSERT_EQ(gl_copy_cat(dst, loc, GL_LC_ALL), 0);
    EXPECT_EQ(dst->ctype_multi, loc->ctype_multi);
    EXPECT_EQ(dst->era_entries, nullptr);
    EXPECT_STREQ(dst->lc_name[4], "ja_jp/e007.lco");
    EXPECT_EQ(dst->mbstowcs_fp, _gl_im_mbstowcs);
    // The wide names answer for the copy as they do for the source.
    const gl_wchar *codeset = gl_wc_nl_langinfo(dst, 60);
    ASSERT_NE(codeset, nullptr);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(codeset)),
              std::u32string(reinterpret_cast<const char32_t *>(gl_wc_nl_langinfo(loc, 60))));
    EXPECT_NE(codeset[0], 0u);
    EXPECT_EQ(dst->lc_name_w[4][0], static_cast<gl_wchar>('j'));
    EXPECT_EQ(gl_copy_cat(dst, loc, GL_LC_TIME), -1);
    EXPECT_EQ(*_gl_ext_errno(dst), 19);
    gl_free_nonshared_loc(dst);

    // A source without LC_TIME: nothing is copied, not even the loaded categories.
    gl_locale_obj *partial = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&partial), 0);
    gl_destroystring(gl_setlocale_4(partial, GL_LC_CTYPE, "ja_jp/e007.lco"));
    ASSERT_EQ(gl_create_null_locale_4(&dst), 0);
    EXPECT_EQ(gl_copy_cat(dst, partial, GL_LC_ALL), -1);
    EXPECT_EQ(*_gl_ext_errno(dst), 18);
    EXPECT_STREQ(dst->lc_name[0], "");
    gl_lc_unload(dst);
    gl_lc_unload(partial);
}

} // namespace

namespace {

// What a loaded object tells its callers: each category's names, every item of gl_nl_langinfo, the case of a
// few characters and the error word.
std::string describe(gl_locale_obj *l)
{
    const int error = *_gl_ext_errno(l);
    std::string out = "error " + std::to_string(error) + "\n";
    for (int c = GL_LC_CTYPE; c <= GL_LC_MESSAGES; ++c)
        out += std::string(l->lc_name[c - 2]) + " " + l->cs_name[c - 2] + "\n";
    for (int item = 0; item <= 74; ++item) {
        const char *text = gl_nl_langinfo(l, item);
        out += std::to_string(item) + "=" + (text != nullptr ? text : "(null)") + "\n";
    }
    if (l->case_multi != nullptr && l->ctype_multi != nullptr) {
        for (gl_wchar wc : {gl_wchar{'a'}, gl_wchar{'Z'}, gl_wchar{0xC3A9}})
            out += std::to_string(_gl_im_towupper(l, wc)) + " " + std::to_string(_gl_im_towlower(l, wc)) + "\n";
    }
    *_gl_ext_errno(l) = error;
    return out;
}

} // namespace

// One load of several categories reads what loading each on its own reads, whether its categories name one
// file, take turns between files, fail part way or meet another code set.
TEST_F(LocaleLoad, CategoriesOfOneLoadReadAsEachLoadedAlone)
{
    const std::vector<std::vector<const char *>> loads = {
        {"en_us/e01c.lco", "en_us/e01c.lco", "en_us/e01c.lco", "en_us/e01c.lco", "en_us/e01c.lco", "en_us/e01c.lco"},
        {"ja_jp/e01c.lco", "ja_jp/e01c.lco", "fr_fr/e01c.lco", "ja_jp/e01c.lco", "fr_fr/e01c.lco", "fr_fr/e01c.lco"},
        {"th_th/e01d.lco", "th_th/e01d.lco", "th_th/e01d.lco", "no_such/file.lco", "th_th/e01d.lco", "th_th/e01d.lco"},
        {"ja_jp/e007.lco", "ja_jp/e007.lco", "ja_jp/e007.lco", "en_us/0333.lco", "ja_jp/e007.lco", "ja_jp/e007.lco"},
    };
    const char *const keys[] = {"GL_CTYPE", "GL_COLLATE", "GL_NUMERIC", "GL_MONETARY", "GL_TIME", "GL_MESSAGES"};
    for (const auto &files : loads) {
        std::string spec;
        for (size_t i = 0; i < files.size(); ++i)
            spec += std::string(keys[i]) + " = " + files[i] + " ";
        gl_locale_obj *together = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&together), 0);
        gl_destroystring(gl_setlocale_4(together, GL_LC_ALL, spec.c_str()));
        gl_locale_obj *alone = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&alone), 0);
        for (size_t i = 0; i < files.size(); ++i) {
            char *answer = gl_setlocale_4(alone, GL_LC_CTYPE + static_cast<int>(i), files[i]);
            if (answer == nullptr)
                break;
            gl_destroystring(answer);
        }
        EXPECT_EQ(describe(together), describe(alone)) << spec;
        ASSERT_EQ(gl_collation_load(together), gl_collation_load(alone)) << spec;
        if (together->mbscoll_fp != nullptr && alone->mbscoll_fp != nullptr) {
            EXPECT_EQ(together->mbscoll_fp(together, "abc", "abd"), alone->mbscoll_fp(alone, "abc", "abd")) << spec;
        }
        gl_lc_unload(together);
        gl_lc_unload(alone);
    }
}

namespace {

// Turns the library's log on for the rest of a child process, written in dir (made its working folder),
// the tree's root made absolute first so that the move does not lose it. False if that cannot be done.
bool logInto(const std::string &dir)
{
    if (const char *root = std::getenv("RIRAVAROVIR")) {
        char *absolute = realpath(root, nullptr);
        if (absolute == nullptr)
            return false;
        setenv("RIRAVAROVIR", absolute, 1);
        std::free(absolute);
    }
    if (chdir(dir.c_str()) != 0)
        return false;
    rir_debug_initialized = 0;
    setenv("GLSLOG", "on", 1);
    return true;
}

std::string logIn(const std::string &dir)
{
    std::ifstream log(dir + "/rir.log");
    return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
}

size_t occurrences(const std::string &text, const std::string &line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// Each spec loaded into a fresh object whose error word starts as given, described.
std::string describeLoads(const std::vector<std::pair<std::string, int>> &loads)
{
    std::string out;
    for (const auto &[spec, startError] : loads) {
        gl_locale_obj *l = nullptr;
        if (gl_create_null_locale_4(&l) != 0)
            return "no object";
        *_gl_ext_errno(l) = startError;
        char *answer = gl_setlocale_4(l, GL_LC_ALL, spec.c_str());
        out += spec + " -> " + (answer != nullptr ? answer : "(null)") + "\n" + describe(l);
        gl_destroystring(answer);
        gl_lc_unload(l);
    }
    return out;
}

} // namespace

// With the log on every category searches for its file and every code set is looked up in the registry, as
// the log shows; with it off, categories of one file share its stream and names equal to LC_CTYPE's are not
// looked up. Both ways load the same objects with the same answers and error words, also when a category is
// in another code set or the error word was 3 before the load.
TEST(LocaleLoadLog, LoadsWithTheLogOnReadAsWithItOff)
{
    const std::vector<std::pair<std::string, int>> loads = {
        {"en_us/e01c.lco", 0},
        {"en_us/e01c.lco", 3},
        {"GL_CTYPE = ja_jp/e01c.lco GL_COLLATE = fr_fr/e01c.lco GL_NUMERIC = ja_jp/e01c.lco "
         "GL_MONETARY = ja_jp/e01c.lco GL_TIME = fr_fr/e01c.lco GL_MESSAGES = fr_fr/e01c.lco",
         0},
        {"GL_CTYPE = ja_jp/e007.lco GL_COLLATE = ja_jp/e007.lco GL_NUMERIC = en_us/0333.lco", 0},
        {"GL_CTYPE = en_us/0333.lco GL_COLLATE = en_us/0333.lco GL_NUMERIC = en_us/0333.lco "
         "GL_MONETARY = en_us/0333.lco GL_TIME = en_us/0333.lco GL_MESSAGES = ja_jp/e007.lco",
         3},
    };
    char pattern[] = "/tmp/tsn_loadlog_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string verdict = loctext::outputOfChild([&]() -> std::string {
        unsetenv("GLSDEBUG");
        rir_debug_initialized = 0;
        setenv("GLSLOG", "no", 1);
        const std::string quiet = describeLoads(loads);
        if (!logInto(dir))
            return "no log";
        const std::string logged = describeLoads(loads);
        return quiet == logged ? "same" : "quiet:\n" + quiet + "\nlogged:\n" + logged;
    });
    EXPECT_EQ(verdict, "same");
    const std::string text = logIn(dir);
    // Every load looked its code sets up, and every category searched for its file.
    EXPECT_GE(occurrences(text, "rir/cm3/registry\n"), loads.size()) << text;
    // Six categories in four loads and three in the one that fails at LC_NUMERIC.
    EXPECT_GE(occurrences(text, "Opened: ") - occurrences(text, "rir/cm3/registry\n"), 27u) << text;
    std::system(("rm -rf " + dir).c_str());
}

namespace {

// Every item's wide copy, as code points, beside its narrow text converted with the object's conversion.
std::string wideItemsBesideConverted(gl_locale_obj *l)
{
    std::string out;
    for (int item = 0; item <= 74; ++item) {
        const char *narrow = gl_nl_langinfo(l, item);
        const gl_wchar *wide = gl_wc_nl_langinfo(l, item);
        std::u32string converted;
        if (narrow != nullptr) {
            std::vector<gl_wchar> buffer(std::strlen(narrow) + 1);
            if (l->mbstowcs_fp(l, buffer.data(), narrow, static_cast<int>(buffer.size())) >= 0)
                converted = reinterpret_cast<const char32_t *>(buffer.data());
        }
        const std::u32string copy = wide != nullptr ? reinterpret_cast<const char32_t *>(wide) : U"(null)";
        out += std::to_string(item) + (copy == (narrow != nullptr ? converted : U"(null)") ? " same\n" : " differs\n");
    }
    return out;
}

} // namespace

// The wide copies of LC_TIME (made together in one block of the object) are the narrow items converted, in
// single-byte and multibyte code sets, after a load again into the same object, and in an object that
// shares the category; freeing each object frees what it owns once.
TEST_F(LocaleLoad, TimeWideCopiesAreTheItemsConverted)
{
    std::string allSame;
    for (int item = 0; item <= 74; ++item)
        allSame += std::to_string(item) + " same\n";
    for (const char *file : {"en_us/e01c.lco", "ja_jp/e007.lco", "th_th/e01d.lco", "fr_fr/0333.lco", "ja_jp/e01c.lco"}) {
        for (int round = 0; round < 2; ++round) {
            gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, file));
            ASSERT_EQ(*_gl_ext_errno(loc), 0) << file;
            EXPECT_EQ(wideItemsBesideConverted(loc), allSame) << file;
        }
        gl_locale_obj *shared = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&shared), 0);
        ASSERT_EQ(gl_copy_cat(shared, loc, GL_LC_ALL), 0) << file;
        EXPECT_EQ(gl_wc_nl_langinfo(shared, 15), gl_wc_nl_langinfo(loc, 15)) << file;
        EXPECT_EQ(wideItemsBesideConverted(shared), allSame) << file;
        gl_free_nonshared_loc(shared);
    }
}

// With the log on, the code-set check after a load or a copy looks LC_CTYPE's code set up in the registry
// also when no other category is loaded, as the log shows: a load of LC_CTYPE alone, and a copy of it
// alone into an empty object.
TEST(LocaleLoadLog, CodeSetCheckLooksCtypeUpWithTheOtherCategoriesEmpty)
{
    const auto loadedCtype = []() -> gl_locale_obj * {
        gl_locale_obj *l = nullptr;
        if (gl_create_null_locale_4(&l) != 0)
            return nullptr;
        gl_destroystring(gl_setlocale_4(l, GL_LC_CTYPE, "en_us/e01c.lco"));
        return l;
    };
    const struct {
        const char *name;
        std::function<bool()> action;
        size_t lookups; // registry searches at least
    } cases[] = {
        {"LC_CTYPE loaded alone",
         [&] {
             gl_locale_obj *l = loadedCtype();
             gl_lc_unload(l);
             return l != nullptr;
         },
         1},
        {"LC_CTYPE copied alone",
         [&] {
             gl_locale_obj *source = loadedCtype();
             gl_locale_obj *copy = nullptr;
             const bool copied = source != nullptr && gl_create_null_locale_4(&copy) == 0 &&
                                 gl_copy_cat(copy, source, GL_LC_CTYPE) == 0;
             gl_free_nonshared_loc(copy);
             gl_lc_unload(source);
             return copied;
         },
         2},
    };
    for (const auto &c : cases) {
        char pattern[] = "/tmp/tsn_checklog_XXXXXX";
        const std::string dir = mkdtemp(pattern);
        const std::string done = loctext::outputOfChild([&]() -> std::string {
            for (const char *v : kVariables)
                unsetenv(v);
            unsetenv("GLSDEBUG");
            return !logInto(dir) ? "no log" : c.action() ? "done" : "failed";
        });
        EXPECT_EQ(done, "done") << c.name;
        const std::string text = logIn(dir);
        EXPECT_GE(occurrences(text, "rir/cm3/registry\n"), c.lookups) << c.name << "\n" << text;
        std::system(("rm -rf " + dir).c_str());
    }
}
