// ITString and ITLocale in single-byte and multibyte client locales: case, classes, lengths, trimming,
// tokens, placeholders, navigation and the wide forms; and texts that end inside a character, which every
// walk must stop at without reading past the text (AddressSanitizer watches the heap copies).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "it.h"
#include "locale_fixture.h"

namespace {

// The same roles in each locale's code set.
struct LocaleTexts {
    // Names the client locale that SetUp loads. Its singleByte flag also decides how many tokens a
    // word followed by an underscore makes.
    objif_test::LocaleCase locale;
    const char *lower;      // a lower-case letter beyond ASCII
    const char *upper;      // its upper-case form
    const char *space;      // a white-space character (beyond ASCII where the code set has one)
    const char *word;       // a word of letters beyond ASCII
    const char *cut;        // a text ending inside a character ("" when every byte is a character)
    // Counted in characters and not bytes: the word of the en_US.utf8 row has 4 characters in 5
    // bytes.
    int wordChars;          // the characters of word
};

// Rows refer to kLocales by position, so a change in the order there would pair these bytes with
// the wrong code set.
const LocaleTexts kTexts[] = {
    {objif_test::kLocales[0], "\xE9", "\xC9", "\t", "caf\xE9", "", 4},
    {objif_test::kLocales[1], "\xC3\xA9", "\xC3\x89", "\xE2\x80\x83", "caf\xC3\xA9", "ab\xE6\x97", 4},
    {objif_test::kLocales[2], "\xA3\xE1", "\xA3\xC1", "\xA1\xA1", "\xC6\xFC\xCB\xDC", "ab\xC6", 2},
    {objif_test::kLocales[3], "\xEF\xBD\x81", "\xEF\xBC\xA1", "\xE3\x80\x80", "\xE6\x97\xA5\xE6\x9C\xAC", "ab\xE6\x97", 2},
};

class LocaleStrings : public ::testing::TestWithParam<LocaleTexts> {
protected:
    // The locale is loaded again for each test, and a test stops here if it cannot be loaded,
    // since its bytes would mean something else in another code set.
    void SetUp() override { ASSERT_TRUE(objif_test::useLocale(GetParam().locale.name)) << GetParam().locale.name; }
    // The environment variables belong to the whole process, so the built-in default is put back
    // for the suites that run later.
    static void TearDownTestSuite() { objif_test::useLocale(nullptr); }

    // GetToken moves pos past what it returned, and a token without data ends the loop. An empty
    // list therefore means that the very first call found nothing.
    static std::vector<std::string> tokensOf(const ITString &text)
    {
        std::vector<std::string> tokens;
        int pos = 0;
        for (ITString t = text.GetToken(pos); t.Data() != nullptr; t = text.GetToken(pos))
            tokens.emplace_back(t.Data());
        return tokens;
    }
};

TEST_P(LocaleStrings, CaseInsensitiveComparisons)
{
    const LocaleTexts &t = GetParam();
    const std::string lower = std::string("x") + t.lower, upper = std::string("X") + t.upper;
    EXPECT_EQ(ITString(lower.c_str()).EqualNoCase(upper.c_str()), 1);
    EXPECT_EQ(ITString(lower.c_str()).Equal(upper.c_str()), 0);
    // Without regard to case the first text is the start of the second, which is longer by "a", so
    // the shorter one is the smaller.
    EXPECT_EQ(ITString(lower.c_str()).LessThanNoCase((upper + "a").c_str()), 1);
    EXPECT_EQ(ITString((upper + "a").c_str()).LessThanNoCase(lower.c_str()), 0);
    EXPECT_EQ(ITString("a").LessThan("b"), 1);
}

TEST_P(LocaleStrings, LengthsCountCharacters)
{
    const LocaleTexts &t = GetParam();
    const std::string text = std::string("x") + t.lower + t.word;
    const ITString s(text.c_str());
    // The 2 stands for the "x" and the one letter of lower. In en_US.utf8 the text is 1 + 2 + 5 =
    // 8 bytes for Size() but 2 + 4 = 6 characters for Length().
    EXPECT_EQ(s.Length(), 2 + t.wordChars);
    EXPECT_EQ(s.Size(), static_cast<int>(text.size()));
}

TEST_P(LocaleStrings, TrimWhiteTakesEveryWhiteSpaceCharacter)
{
    const LocaleTexts &t = GetParam();
    // The same space character stands in the middle, where it must stay, and between two blanks at
    // the end, where the trimming has to go through both kinds.
    const std::string text = std::string("a") + t.space + "b " + t.space + " ";
    EXPECT_EQ(std::string(ITString(text.c_str()).TrimWhite().Data()), std::string("a") + t.space + "b");
}

TEST_P(LocaleStrings, TrimAndScanByCharacter)
{
    const LocaleTexts &t = GetParam();
    const std::string text = std::string("a") + t.lower + "b" + t.lower + "c";
    const ITString s(text.c_str());
    // The byte offset of the second occurrence: "a", the letter and "b" come before it, so it is 4
    // for a two-byte letter. Trim cuts there, while Scan finds the first occurrence at offset 1.
    const size_t second = 2 + std::strlen(t.lower);
    EXPECT_EQ(s.Scan(t.lower), s.Data() + 1);
    EXPECT_EQ(std::string(ITString(s).Trim(t.lower).Data()), text.substr(0, second));
}

TEST_P(LocaleStrings, TokensOfLettersBeyondAscii)
{
    const LocaleTexts &t = GetParam();
    const std::string text = std::string(" x_") + t.word + "=" + t.lower + " '" + t.word + "'";
    EXPECT_EQ(tokensOf(ITString(text.c_str())),
              (std::vector<std::string>{std::string("x_") + t.word, "=", t.lower, std::string("'") + t.word + "'"}));
    // An underscore joins an identifier only after a one-byte character.
    const std::string joined = std::string(t.word) + "_";
    // In the first text "x_" holds together because x is one byte. Here the word ends in a
    // multibyte character in three of the locales, so the underscore becomes a token of its own.
    EXPECT_EQ(tokensOf(ITString(joined.c_str())).size(), t.locale.singleByte ? 1u : 2u);
}

TEST_P(LocaleStrings, PlaceholdersBesideMultibyteText)
{
    const LocaleTexts &t = GetParam();
    // Two of the four marks count: the one between commas and the one after the single hyphen,
    // which starts no comment. Those inside the quotes and behind "--" do not.
    const std::string text = std::string("insert into ") + t.word + " values ('" + t.word + "?', ?, -" + t.lower +
                             "?) -- " + t.word + "?";
    EXPECT_EQ(itCountQuestionMarks(text.c_str()), 2);
}

TEST_P(LocaleStrings, CharactersCaseAndWideForms)
{
    const LocaleTexts &t = GetParam();
    const ITLocale &loc = *ITLocale::Current();
    const int n = static_cast<int>(std::strlen(t.lower));
    EXPECT_EQ(loc.MCharLen(t.lower, n), n);
    EXPECT_EQ(loc.IsAlpha(t.lower, n), 1);
    EXPECT_EQ(loc.IsLower(t.lower, n), 1);
    EXPECT_EQ(loc.IsSpace(t.space, static_cast<int>(std::strlen(t.space))), 1);
    // The buffer is filled with zeros so that the result can be compared as a string. The return
    // value is the number of bytes written, and used receives the number of bytes read.
    char upper[8] = {};
    unsigned short used = 0;
    EXPECT_EQ(loc.ToUpper(upper, t.lower, used, n), std::strlen(t.upper));
    EXPECT_EQ(used, n);
    EXPECT_STREQ(upper, t.upper);

    const std::string text = std::string("a") + t.lower + "z";
    // Both steps go over the whole letter: forward from its first byte to "z", and from there back
    // to its first byte.
    EXPECT_EQ(loc.MNextChar(text.c_str() + 1, static_cast<int>(text.size()) - 1), text.c_str() + 1 + n);
    EXPECT_EQ(loc.MPrevChar(text.c_str(), text.c_str() + 1 + n), text.c_str() + 1);

    unsigned int wide[8] = {};
    // The 8 is the room in the target, and -1 lets the source run to its terminator. Three
    // characters come out, with the letter at wide[1], which the next checks rely on.
    EXPECT_EQ(loc.MToWString(wide, text.c_str(), 8, -1), 3);
    EXPECT_EQ(loc.MToWChar(t.lower, n), wide[1]);
    EXPECT_EQ(loc.ToLower(loc.ToUpper(wide[1])), wide[1]);
    char back[16] = {};
    EXPECT_EQ(loc.WToMString(back, wide, sizeof back, 3), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(back), text);
    EXPECT_EQ(loc.WCollate(wide, wide, 3, 3), 0);
    EXPECT_LT(loc.MCollate("a", "b", -1, -1), 0);
    // None of the calls above may have left an error behind; this is read before the locale is
    // released.
    EXPECT_EQ(loc.GetError(), 0);
    itLocaleRelease();
}

TEST_P(LocaleStrings, WalksStopAtACharacterCutByTheEnd)
{
    const LocaleTexts &t = GetParam();
    if (*t.cut == '\0')
        GTEST_SKIP() << "every byte is a character in " << t.locale.name;
    const ITLocale &loc = *ITLocale::Current();
    // The offset of 2 skips "ab", so the call sees only the first bytes of a longer character: two
    // of them in UTF-8, one in ja_JP.ujis.
    EXPECT_EQ(loc.MCharLen(t.cut + 2, static_cast<int>(std::strlen(t.cut)) - 2), -1);
    EXPECT_NE(loc.GetError(), 0);
    itLocaleRelease();

    // Each text lives in a heap block of exactly its size.
    const std::string texts[] = {t.cut, std::string(t.cut) + " ", std::string("'") + t.cut,
                                 std::string("-") + t.cut, std::string(t.space) + t.cut};
    // The cut character comes at the end, before a blank, inside an open quote, after a hyphen and
    // after a space, so that different branches of the walks meet it.
    for (const std::string &text : texts) {
        const ITString s(text.c_str());
        // A std::string may keep its text in a larger buffer, where reading too far would go
        // unseen. Here the byte after the terminator is already outside the block.
        std::unique_ptr<char[]> exact(new char[text.size() + 1]);
        std::memcpy(exact.get(), text.c_str(), text.size() + 1);
        // The count itself does not matter; the call has to come back without leaving the block.
        EXPECT_GE(itCountQuestionMarks(exact.get()), 0);
        EXPECT_FALSE(tokensOf(s).empty());
        EXPECT_LE(ITString(s).TrimWhite().Size(), s.Size());
        EXPECT_EQ(s.EqualNoCase(exact.get()), 1) << "a text equals itself whatever bytes it holds";
        EXPECT_EQ(s.LessThanNoCase(exact.get()), 0);
        EXPECT_EQ(ITString(exact.get()).LessThanNoCase((text + "z").c_str()), 1);
        // The results of these three calls are ignored on purpose: they are made for the walk over
        // the text, and Unquote works on a copy so that s stays as it is.
        s.Length();
        s.IsQuoted();
        ITString(s).Unquote();
    }
}

// Runs each test of the suite once for every row of kTexts, that is, once in each of the four
// locales.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleStrings, ::testing::ValuesIn(kTexts));

} // namespace
