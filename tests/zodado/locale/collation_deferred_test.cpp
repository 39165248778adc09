// LC_COLLATE's tables read on first use: a locale set category by category collates as one read whole,
// reads its tables from the file it was set from, and a damaged section fails every collation call
// without touching the other categories.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "zodado/services/extfunc.h"
#include "zodado/collation/glcollate.h"
#include "zodado/locale/locobj_internal.h"

namespace {

const std::vector<std::string> kWords = {"a",     "B",      "\xc3\xa0", "ab",          "Ab",      "r\xc3\xa9sum\xc3\xa9",
                                         "resume", "co-op", "coop",     "\xe6\xbc\xa2", "\xe3\x81\x8b", ""};

int sign(int v) { return (v > 0) - (v < 0); }

// The generated UTF-8 locale copied into a scratch folder as "native" and set there category by category.
struct SetByCategory {
    loctext::ScratchDir dir;
    gl_locale_obj *loc = nullptr;
    std::string file() const { return dir.path + "/native"; }
    explicit SetByCategory(const std::string &bytes)
    {
        std::ofstream(file(), std::ios::binary) << bytes;
        if (gl_lc_load(&loc, "native", nullptr, dir.path.c_str()) != 0 && loc != nullptr) {
            gl_lc_unload(loc);
            loc = nullptr;
        }
    }
    ~SetByCategory()
    {
        if (loc != nullptr)
            gl_lc_unload(loc);
    }
};

std::string generatedBytes()
{
    std::ifstream in(loctext::lcoPath(loctext::kCodeSets[3]), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CollationOnFirstUse, SetByCategoryCollatesAsTheWholeFileRead)
{
    const std::string bytes = generatedBytes();
    ASSERT_FALSE(bytes.empty());
    SetByCategory lazy(bytes);
    ASSERT_NE(lazy.loc, nullptr);
    loctext::Loaded whole(loctext::kCodeSets[3]);
    ASSERT_NE(whole.loc, nullptr);

    // Nothing of the tables is read yet, and the file is not needed by name any more.
    EXPECT_EQ(lazy.loc->coll_type, 1);
    EXPECT_EQ(lazy.loc->weights[0], nullptr);
    EXPECT_EQ(lazy.loc->codepoint_coll, 0);
    std::filesystem::remove(lazy.file());

    for (const auto &a : kWords) {
        for (const auto &b : kWords) {
            EXPECT_EQ(sign(lazy.loc->mbscoll_fp(lazy.loc, a.c_str(), b.c_str())),
                      sign(whole.loc->mbscoll_fp(whole.loc, a.c_str(), b.c_str())))
                << a << " / " << b;
        }
        char lazyKey[256] = {};
        char wholeKey[256] = {};
        const int n = lazy.loc->mbsxfrm_fp(lazy.loc, lazyKey, a.c_str(), sizeof lazyKey);
        ASSERT_EQ(n, whole.loc->mbsxfrm_fp(whole.loc, wholeKey, a.c_str(), sizeof wholeKey)) << a;
        EXPECT_EQ(std::string(lazyKey, static_cast<size_t>(n > 0 ? n : 0)),
                  std::string(wholeKey, static_cast<size_t>(n > 0 ? n : 0)));
    }
    EXPECT_EQ(*_gl_ext_errno(lazy.loc), 0);
    EXPECT_NE(lazy.loc->weights[0], nullptr);
    EXPECT_EQ(lazy.loc->codepoint_coll, whole.loc->codepoint_coll);
    EXPECT_EQ(lazy.loc->coll_char_ratio, whole.loc->coll_char_ratio);
    EXPECT_EQ(lazy.loc->coll_ignore_strings == nullptr, whole.loc->coll_ignore_strings == nullptr);
    EXPECT_EQ(lazy.loc->coll_equiv_pairs == nullptr, whole.loc->coll_equiv_pairs == nullptr);

    // The entry points stay those that read first; the ones they go on to follow the tables.
    EXPECT_EQ(lazy.loc->mbscoll_fp, _gl_deferred_mbscoll);
    gl_collation_entries chosen{};
    _gl_choose_collation(lazy.loc, &chosen);
    EXPECT_EQ(chosen.nul, whole.loc->mbscoll_fp);
}

TEST(CollationOnFirstUse, ReaderOfTheFieldsAndACopyReadTheTablesFirst)
{
    SetByCategory lazy(generatedBytes());
    ASSERT_NE(lazy.loc, nullptr);
    gl_locale_obj *copy = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&copy), 0);
    ASSERT_EQ(gl_copy_cat(copy, lazy.loc, GL_LC_CTYPE), 0);
    ASSERT_EQ(gl_copy_cat(copy, lazy.loc, GL_LC_COLLATE), 0);
    EXPECT_NE(lazy.loc->weights[0], nullptr);
    EXPECT_EQ(copy->weights[0], lazy.loc->weights[0]);
    EXPECT_EQ(copy->coll_deferred, nullptr);
    EXPECT_LT(copy->mbscoll_fp(copy, "a", "b"), 0);
    gl_free_nonshared_loc(copy);

    SetByCategory other(generatedBytes());
    ASSERT_NE(other.loc, nullptr);
    EXPECT_EQ(gl_collation_load(other.loc), 0);
    EXPECT_NE(other.loc->weights[0], nullptr);
    EXPECT_EQ(gl_collation_load(other.loc), 0);
}

TEST(CollationOnFirstUse, DamagedSectionFailsEveryCollationCallAndNothingElse)
{
    std::string bytes = generatedBytes();
    const size_t section = bytes.find("### LC_COLLATE\n");
    const size_t next = bytes.find("### LC_NUMERIC\n");
    ASSERT_NE(section, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    // A digit in the middle of the section becomes a letter no number holds; the lines stay as they are.
    size_t at = section + (next - section) / 2;
    while (at < next && std::isxdigit(static_cast<unsigned char>(bytes[at])) == 0)
        ++at;
    ASSERT_LT(at, next);
    bytes[at] = 'z';

    SetByCategory damaged(bytes);
    ASSERT_NE(damaged.loc, nullptr);
    gl_locale_obj *loc = damaged.loc;
    EXPECT_EQ(*_gl_ext_errno(loc), 0);

    EXPECT_EQ(loc->mbscoll_fp(loc, "a", "b"), 0);
    const int error = *_gl_ext_errno(loc);
    EXPECT_NE(error, 0);
    *_gl_ext_errno(loc) = 0;
    EXPECT_EQ(loc->mbfscoll_fp(loc, "a", 1, "b", 1), 0);
    EXPECT_EQ(*_gl_ext_errno(loc), error);
    char key[64];
    EXPECT_EQ(loc->mbsxfrm_fp(loc, key, "a", sizeof key), -1);
    const gl_wchar a[] = {'a', 0}, b[] = {'b', 0};
    EXPECT_EQ(gl_full_wcscoll(loc, a, b), 0);
    EXPECT_EQ(gl_collation_load(loc), -1);
    EXPECT_EQ(loc->weights[0], nullptr);

    gl_locale_obj *copy = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&copy), 0);
    EXPECT_EQ(gl_copy_cat(copy, loc, GL_LC_COLLATE), -1);
    EXPECT_EQ(*_gl_ext_errno(copy), error);
    gl_lc_unload(copy);

    // The other categories are whole.
    ASSERT_NE(loc->decimal_point, nullptr);
    EXPECT_STREQ(loc->decimal_point, ".");
    EXPECT_GT(gl_mb_loc_max(loc), 1);
}

} // namespace
