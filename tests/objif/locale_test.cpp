// ITLocale: the one instance and its uses, the single-byte short cuts with the error word they set, value
// text, and code-set conversion of strings from the database locale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "datetime.h"
#include "it.h"
#include "locale_fixture.h"
#include "objif/text/localeimpl.h"

namespace {

// SetUp loads the locale before each test, and a failed load there skips the test body. The
// default comes back only once, after the last test of the suite. The fixture does not track uses
// of the instance, so each body pairs its Current() calls with itLocaleRelease().
class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(objif_test::useLocale("en_US.8859-1")); }
    static void TearDownTestSuite() { objif_test::useLocale(nullptr); }
};

// A running total for the whole program, compared with absolute values in the test below; another
// use of countCall would shift them.
int handled = 0;
ITCallbackResult countCall(const ITErrorManager &, void *, long)
{
    ++handled;
    return 0;
}

// Two Current() calls take two uses, and itLocaleRelease() answers how many are left: 1, then 0.
// The instance must outlive the first release and be replaced after the second.
TEST_F(LocaleTest, OneInstanceCountedByItsUses)
{
    const ITLocale *first = ITLocale::Current();
    // This call takes a use as well, which is why the first release below answers 1 rather than 0.
    EXPECT_EQ(ITLocale::Current(), first);
    // A callback on this instance shows whether a later Current() hands out the same one.
    const_cast<ITLocale *>(first)->AddCallback(countCall, nullptr);
    EXPECT_EQ(itLocaleRelease(), 1u);
    // One use is still held, so the pointer remains valid and its callback runs, bringing handled
    // to 1.
    first->DispatchErrorText("still here");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(itLocaleRelease(), 0u);
    // The last use is gone, so first must not be used from here on. Comparing addresses would
    // prove nothing, since a new object may land where the old one was; a handled count that stays
    // at 1 does.
    const ITLocale *next = ITLocale::Current();
    next->DispatchErrorText("a new instance");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(itLocaleRelease(), 0u);
    EXPECT_EQ(itLocaleRelease(), 0u) << "nothing to give back";
}

// A single-byte operation, its result and the error word it leaves.
struct ShortCut {
    const char *what;
    // Takes no captures, so a lambda converts to it. Pointer results are turned into an offset
    // from s or a null test, and flags into 0 or 1, so that one result type serves the whole
    // table.
    long long (*run)(const ITLocale &, const char *s);
    long long result;
    // What GetError() must answer straight after run; 0 goes with success.
    int error;
};

// The rows run in order on one instance, so a row expecting 0 after a failing one also shows that
// success clears the word. Offsets and lengths refer to the text "abcdef": MSpan with "fd" stops
// at 'd', offset 3, while MComplSpanSize with "dc" counts 'a' and 'b', giving 2. Rows that pass a
// length of 0 expect error 7, and wide values too large for one byte expect error 1.
const ShortCut kShortCuts[] = {
    {"MLength(s, -1)", [](const ITLocale &l, const char *s) -> long long { return l.MLength(s, -1); }, 6, 0},
    {"MLength(s, 5)", [](const ITLocale &l, const char *) -> long long { return l.MLength("ab", 5); }, 5, 0},
    {"MCharLen(null, 3)", [](const ITLocale &l, const char *) -> long long { return l.MCharLen(nullptr, 3); }, 0, 0},
    {"MCharLen(s, 0)", [](const ITLocale &l, const char *s) -> long long { return l.MCharLen(s, 0); }, -1, 7},
    {"MNextChar(s, 0)",
     [](const ITLocale &l, const char *s) -> long long { return l.MNextChar(s, 0) == nullptr; }, 1, 7},
    {"MPrevChar(s, s)",
     [](const ITLocale &l, const char *s) -> long long { return l.MPrevChar(s, s) == nullptr; }, 1, 5},
    {"MPrevChar(null, p)",
     [](const ITLocale &l, const char *s) -> long long { return l.MPrevChar(nullptr, s + 1) == nullptr; }, 1, 2},
    {"MPrevChar(s, s + 3)",
     [](const ITLocale &l, const char *s) -> long long { return l.MPrevChar(s, s + 3) - s; }, 2, 0},
    {"IsDigit(s, 0)", [](const ITLocale &l, const char *s) -> long long { return l.IsDigit(s, 0); }, 0, 7},
    {"IsAlpha(300u)", [](const ITLocale &l, const char *) -> long long { return l.IsAlpha(300u); }, 0, 1},
    {"ToUpper(300u)", [](const ITLocale &l, const char *) -> long long { return l.ToUpper(300u); }, 300, 1},
    {"ToUpper('a')", [](const ITLocale &l, const char *) -> long long { return l.ToUpper(0x61u); }, 0x41, 0},
    {"IsAlnum letter", [](const ITLocale &l, const char *) -> long long { return l.IsAlnum("q", 1); }, 1, 0},
    {"IsAlnum digit", [](const ITLocale &l, const char *) -> long long { return l.IsAlnum(0x37u); }, 1, 0},
    {"IsAlnum punctuation", [](const ITLocale &l, const char *) -> long long { return l.IsAlnum(",", 1); }, 0, 0},
    {"IsXDigit", [](const ITLocale &l, const char *) -> long long { return l.IsXDigit("f", 1); }, 1, 0},
    {"IsBlank tab", [](const ITLocale &l, const char *) -> long long { return l.IsBlank(0x09u); }, 1, 0},
    {"MCharBytes", [](const ITLocale &l, const char *) -> long long { return l.MCharBytes(); }, 1, 0},
    {"MScan", [](const ITLocale &l, const char *s) -> long long { return l.MScan(s, "c", -1, 1) - s; }, 2, 0},
    {"MScan missing",
     [](const ITLocale &l, const char *s) -> long long { return l.MScan(s, "z", -1, 1) == nullptr; }, 1, 0},
    {"MCopy",
     [](const ITLocale &l, const char *s) -> long long {
         char dst[8] = {};
         // Packs two checks into one number: 3 bytes copied and matching text give 3 * 10 + 1 =
         // 31, while 30 would mean a right count with wrong text.
         return l.MCopy(dst, s, 3) * 10 + (std::strcmp(dst, "abc") == 0);
     },
     31, 0},
    {"MComplSpanSize", [](const ITLocale &l, const char *s) -> long long { return l.MComplSpanSize(s, "dc", -1, -1); },
     2, 0},
    {"MSpan", [](const ITLocale &l, const char *s) -> long long { return l.MSpan(s, "fd", -1, -1) - s; }, 3, 0},
    {"MSpanSize", [](const ITLocale &l, const char *s) -> long long { return l.MSpanSize(s, "ba", -1, -1); }, 2, 0},
    {"IsUpper", [](const ITLocale &l, const char *) -> long long { return l.IsUpper("A", 1); }, 1, 0},
    {"IsUpper wide", [](const ITLocale &l, const char *) -> long long { return l.IsUpper(0x61u); }, 0, 0},
    {"IsLower wide", [](const ITLocale &l, const char *) -> long long { return l.IsLower(0x41u); }, 0, 0},
    {"IsDigit wide", [](const ITLocale &l, const char *) -> long long { return l.IsDigit(0x30u); }, 1, 0},
    {"IsSpace wide", [](const ITLocale &l, const char *) -> long long { return l.IsSpace(0x20u); }, 1, 0},
    {"IsCntrl", [](const ITLocale &l, const char *) -> long long { return l.IsCntrl("\a", 1); }, 1, 0},
    {"IsCntrl wide", [](const ITLocale &l, const char *) -> long long { return l.IsCntrl(0x61u); }, 0, 0},
    {"IsPunct", [](const ITLocale &l, const char *) -> long long { return l.IsPunct(",", 1); }, 1, 0},
    {"IsPunct wide", [](const ITLocale &l, const char *) -> long long { return l.IsPunct(0x400u); }, 0, 1},
    {"IsGraph", [](const ITLocale &l, const char *) -> long long { return l.IsGraph(" ", 1); }, 0, 0},
    {"IsGraph wide", [](const ITLocale &l, const char *) -> long long { return l.IsGraph(0x7Eu); }, 1, 0},
    {"IsPrint", [](const ITLocale &l, const char *) -> long long { return l.IsPrint(" ", 1); }, 1, 0},
    {"IsPrint wide", [](const ITLocale &l, const char *) -> long long { return l.IsPrint(0x0Au); }, 0, 0},
    {"IsXDigit wide", [](const ITLocale &l, const char *) -> long long { return l.IsXDigit(0x67u); }, 0, 0},
    {"IsBlank", [](const ITLocale &l, const char *s) -> long long { return l.IsBlank(s, 0); }, 0, 7},
    {"ToLower('A')",
     [](const ITLocale &l, const char *) -> long long {
         char dst[2] = {};
         // Starts at a value the call must replace; a 9 left in place would show up in the tens
         // digit.
         unsigned short n = 9;
         // Kept in its own statement so that n is read only after the call has set it.
         const unsigned short written = l.ToLower(dst, "A", n, 1);
         // One byte written, n set to 1 and the right letter give 100 + 10 + 1 = 111.
         return written * 100 + n * 10 + (dst[0] == 'a');
     },
     111, 0},
    {"WCopy",
     [](const ITLocale &l, const char *) -> long long {
         const unsigned int src[] = {'a', 'b', 'c', 0};
         unsigned int dst[4] = {};
         return l.WCopy(dst, src, 2) * 10 + (dst[1] == 'b');
     },
     21, 0},
    {"WNConcatenate",
     [](const ITLocale &l, const char *) -> long long {
         const unsigned int src[] = {'c', 'd', 'e', 0};
         unsigned int dst[8] = {'a', 'b', 0};
         // Two of the three source characters join "ab", making "abcd" with length 4, hence 4 * 10
         // + 1 = 41. The zero at dst[4] shows that 'e' was left out.
         return l.WNConcatenate(dst, src, 2, -1, -1) * 10 + (dst[3] == 'd' && dst[4] == 0);
     },
     41, 0},
    {"WNCopy",
     [](const ITLocale &l, const char *) -> long long {
         const unsigned int src[] = {'a', 'b', 'c', 0};
         // Filled with 'x' so that the 'a' looked for can only come from the copy.
         unsigned int dst[4] = {'x', 'x', 'x', 0};
         return l.WNCopy(dst, src, 1, -1) * 10 + (dst[0] == 'a');
     },
     11, 0},
    {"WNTSLength",
     [](const ITLocale &l, const char *) -> long long {
         // The two trailing blanks are not counted, so the length is 2 and not 4.
         const unsigned int s[] = {'a', 'b', ' ', ' ', 0};
         return l.WNTSLength(s, -1);
     },
     2, 0},
    {"WSpan",
     [](const ITLocale &l, const char *) -> long long {
         // The search stops at the first character of s found in set, whatever the order of set:
         // 'b' at offset 1, though 'c' is listed first.
         const unsigned int s[] = {'a', 'b', 'c', 0}, set[] = {'c', 'b', 0};
         return l.WSpan(s, set, -1, -1) - s;
     },
     1, 0},
    {"WRScan",
     [](const ITLocale &l, const char *) -> long long {
         // 'a' occurs at 0 and 2; the scan from the right must give 2.
         const unsigned int s[] = {'a', 'b', 'a', 0};
         return l.WRScan(s, 'a', -1) - s;
     },
     2, 0},
    {"WFindSubstr",
     [](const ITLocale &l, const char *) -> long long {
         const unsigned int s[] = {'a', 'b', 'c', 0}, sub[] = {'b', 'c', 0};
         return l.WFindSubstr(s, sub, -1, -1) - s;
     },
     1, 0},
};

TEST_F(LocaleTest, SingleByteShortCutsAndTheErrorWord)
{
    const ITLocale &loc = *ITLocale::Current();
    const char text[] = "abcdef";
    for (const ShortCut &c : kShortCuts) {
        EXPECT_EQ(c.run(loc, text), c.result) << c.what;
        // Read straight after run, because the next operation on the instance overwrites the word.
        EXPECT_EQ(loc.GetError(), c.error) << c.what;
    }
    itLocaleRelease();
}

TEST_F(LocaleTest, CaseOfOneByteAndWideBytes)
{
    const ITLocale &loc = *ITLocale::Current();
    char dst[4] = {};
    unsigned short n = 9;
    EXPECT_EQ(loc.ToUpper(dst, "a", n, 1), 1);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(dst, "A");
    // A length of zero writes nothing, and n still changes, from 1 to 0, so a caller does not see
    // the previous count.
    EXPECT_EQ(loc.ToUpper(dst, "a", n, 0), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(loc.GetError(), 7);
    // Only the low byte of the wide value is kept: 0x141 becomes 0x41. This counts as success,
    // unlike ToUpper(300u) in the table, which leaves error 1.
    EXPECT_EQ(loc.WToMChar(dst, 0x141), 1);
    EXPECT_EQ(static_cast<unsigned char>(dst[0]), 0x41);
    EXPECT_EQ(loc.GetError(), 0) << "a successful operation clears the error word";
    itLocaleRelease();
}

TEST_F(LocaleTest, LocaleNameLeavesTheErrorWord)
{
    const ITLocale &loc = *ITLocale::Current();
    // Fails on purpose to leave 7 in the error word; LocaleName() must then neither clear nor
    // replace it.
    loc.MCharLen("a", 0);
    EXPECT_STREQ(loc.LocaleName(), "en_US.8859-1");
    EXPECT_EQ(loc.GetError(), 7);
    itLocaleRelease();
}

TEST_F(LocaleTest, WideStringOperations)
{
    const ITLocale &loc = *ITLocale::Current();
    unsigned int dst[8] = {'x', 'y', 'z', 0};
    const unsigned int src[] = {'a', 'b', 'c', 0};
    // Appends two characters of src after the three in dst, giving x y z a b, the content the
    // checks below rely on.
    EXPECT_EQ(loc.WConcatenate(dst, src, 2, 3), 5);
    EXPECT_EQ(loc.WLength(dst), 5);
    EXPECT_EQ(dst[4], static_cast<unsigned int>('b'));
    EXPECT_EQ(loc.WScan(dst, 'z', -1), dst + 2);
    // The first character, 'x', is not in the set, so the span is empty. The complement below runs
    // over x, y and z and stops at 'a', giving 3.
    EXPECT_EQ(loc.WSpanSize(dst, src, -1, -1), 0);
    EXPECT_EQ(loc.WComplSpanSize(dst, src, -1, -1), 3);
    EXPECT_LT(loc.WCollate(src, dst, -1, -1), 0);
    itLocaleRelease();
}

TEST_F(LocaleTest, MultibyteStringOperations)
{
    const ITLocale &loc = *ITLocale::Current();
    char dst[16] = "ab";
    // The locale library counts the terminator of a joined terminated string, not of a counted join.
    EXPECT_EQ(loc.MConcatenate(dst, "cd", -1, -1), 5);
    EXPECT_STREQ(dst, "abcd");
    // Only one character of "efgh" is taken: 4 + 1 = 5, here without a terminator in the count.
    EXPECT_EQ(loc.MNConcatenate(dst, "efgh", 1, -1, -1), 5);
    EXPECT_STREQ(dst, "abcde");
    EXPECT_EQ(loc.MFindSubstr(dst, "cd", -1, -1), dst + 2);
    EXPECT_EQ(loc.MRScan("abab", "a", -1, 1) - "abab", 2);
    EXPECT_EQ(loc.MNTSBytes("ab  ", -1), 2);
    EXPECT_EQ(loc.MNTSLength("ab  ", -1), 2);
    char copy[8] = {};
    EXPECT_EQ(loc.MNCopy(copy, "abcdef", 3, -1), 3);
    EXPECT_STREQ(copy, "abc");
    itLocaleRelease();
}

TEST_F(LocaleTest, ValueText)
{
    const ITLocale &loc = *ITLocale::Current();
    // The result 0 is also an ordinary day number, the day before day 1, so the error word is what
    // tells a failure.
    EXPECT_EQ(loc.ConvertDate(ITString("not a date"), ITString()), 0);
    EXPECT_NE(loc.GetError(), 0);
    // Day numbers count from 1 for 1900-01-01.
    const int day = 1;
    EXPECT_STREQ(loc.FormatDate(&day, ITString("%Y-%m-%d")).Data(), "1900-01-01");
    EXPECT_EQ(loc.GetError(), 0);
    EXPECT_EQ(loc.ConvertDate(ITString("1900-01-01"), ITString("%Y-%m-%d")), 1);
    // With this on both sides the formatted date would take 30 + 10 + 30 = 70 characters; the
    // expected result is an empty text, not a shortened one.
    const std::string longFormat(30, 'Y');
    EXPECT_STREQ(loc.FormatDate(&day, ITString((longFormat + "%Y-%m-%d" + longFormat).c_str())).Data(), "");
    EXPECT_STREQ(loc.FormatDate(nullptr, ITString()).Data(), "");

    const decimal number = loc.ConvertNumber(ITString("12.5"), ITString());
    EXPECT_STREQ(loc.FormatNumber(&number, ITString()).Data(), "12.5");
    EXPECT_STREQ(loc.FormatMoney(&number, ITString()).Data(), "$12.50");
    EXPECT_EQ(loc.GetError(), 0);
    const decimal zero{};
    const decimal bad = loc.ConvertNumber(ITString("twelve"), ITString());
    // Compares every byte, so a failed conversion must return a wholly zeroed value, with no
    // digits left from a partial read.
    EXPECT_EQ(std::memcmp(&bad, &zero, sizeof bad), 0);
    const decimal none = loc.ConvertMoney(ITString(), ITString());
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof none), 0);
    EXPECT_NE(loc.GetError(), 0);
    itLocaleRelease();
}

// The locale's own DATETIME format, the one in force without DBTIME or GL_DATETIME, formats and reads
// a value.
TEST_F(LocaleTest, TheLocalesDatetimeFormatIsTheDefault)
{
    const ITLocale &loc = *ITLocale::Current();
    dtime_t moment{};
    // Set before dtcvasc, which reads the text according to the qualifier already in the value.
    moment.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_SECOND));
    ASSERT_EQ(dtcvasc(const_cast<char *>("2024-03-04 05:06:07"), &moment), 0);
    const ITString written = loc.FormatDatetime(&moment, ITString());
    EXPECT_EQ(loc.GetError(), 0);
    ASSERT_NE(written.Data(), nullptr);
    const std::string shown = written.Data();
    // Only the year and the time are looked for, since the layout of the rest belongs to the
    // locale.
    EXPECT_NE(shown.find("2024"), std::string::npos) << shown;
    EXPECT_NE(shown.find("05:06:07"), std::string::npos) << shown;
    dtime_t read = loc.ConvertDatetime(written, ITString());
    EXPECT_EQ(loc.GetError(), 0) << shown;
    char back[32] = {};
    dtime_t wanted{};
    wanted.dt_qual = moment.dt_qual;
    // Brings the value read back to year to second, so the final text does not depend on the
    // qualifier ConvertDatetime chose.
    EXPECT_EQ(dtextend(&read, &wanted), 0);
    EXPECT_EQ(dttoasc(&wanted, back), 0);
    EXPECT_STREQ(back, "2024-03-04 05:06:07");
    itLocaleRelease();
}

// Strings made with conversion take the client locale's code set from the database locale's.
struct Conversion {
    const char *client;
    // Null when no database locale is given; the text is then expected unchanged.
    const char *database;
    const char *text;
    const char *expected;
};

// Uses no fixture, because each case loads its own pair of locales, and so it restores the default
// itself at the end.
TEST(LocaleConversion, StringsFromTheDatabaseCodeSet)
{
    const Conversion cases[] = {
        {"en_US.utf8", "en_US.8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"en_US.8859-1", "en_US.utf8", "caf\xC3\xA9", "caf\xE9"},
        {"ja_JP.utf8", "ja_JP.ujis", "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"ja_JP.ujis", "ja_JP.utf8", "\xE6\x97\xA5\xE6\x9C\xAC", "\xC6\xFC\xCB\xDC"},
        {"en_US.8859-1", "en_US.8859-1", "caf\xE9", "caf\xE9"},
        {"en_US.8859-1", nullptr, "caf\xE9", "caf\xE9"},
        // A character the client's code set lacks leaves the text unconverted.
        {"en_US.8859-1", "ja_JP.utf8", "x\xE6\x97\xA5", "x\xE6\x97\xA5"},
    };
    for (const Conversion &c : cases) {
        ASSERT_TRUE(objif_test::useLocale(c.client, c.database)) << c.client;
        EXPECT_STREQ(ITString(c.text, 1).Data(), c.expected) << c.client << " from " << (c.database ? c.database : "-");
        // With 0 as the second argument the bytes stay as given, even where the two code sets
        // differ.
        EXPECT_STREQ(ITString(c.text, 0).Data(), c.text);
    }
    EXPECT_EQ(ITString(nullptr, 1).Data(), nullptr);
    const ITLocale &loc = *ITLocale::Current();
    EXPECT_EQ(loc.NeedToConvertCodeset("en_US.8859-1", "en_US.utf8"), 1);
    // The languages differ but the code set is the same, so no conversion is needed. An unknown
    // name answers -1, apart from both yes and no.
    EXPECT_EQ(loc.NeedToConvertCodeset("en_US.8859-1", "de_DE.8859-1"), 0);
    EXPECT_EQ(loc.NeedToConvertCodeset("en_US.8859-1", "xx_XX.nosuchset"), -1);
    // The 4 bytes of "caf\xE9" become 5 in UTF-8, where the last letter takes two; a larger
    // estimate is allowed.
    EXPECT_GE(loc.SizeForCodesetConversion("en_US.utf8", "en_US.8859-1", 4), 5);
    char converted[16] = {};
    // The target locale is named before the source.
    EXPECT_EQ(loc.ConvertCodeset(converted, "caf\xE9", "en_US.utf8", "en_US.8859-1"), 0);
    EXPECT_STREQ(converted, "caf\xC3\xA9");
    EXPECT_EQ(loc.ConvertCodeset(converted, "caf\xE9", "xx_XX.nosuchset", "en_US.8859-1"), -1);
    EXPECT_EQ(loc.GetError(), 8);
    itLocaleRelease();
    objif_test::useLocale(nullptr);
}

} // namespace

// Without a locale the comparison is byte order, kept within the given lengths; a null text is empty.
TEST(LocaleWithoutALocale, CollatesBytesWithinTheLengths)
{
    // The test needs a locale that fails to load; if this one loads, the default is restored
    // before skipping.
    if (objif_test::useLocale("xx_XX.none")) {
        objif_test::useLocale(nullptr);
        GTEST_SKIP() << "an unknown locale loaded";
    }
    auto *impl = new ITLocaleImpl;
    struct Case {
        const char *s1, *s2;
        // A length of -1 means up to the terminator. The order is compared exactly, so the result
        // must be -1, 0 or 1 and not just have the right sign.
        int len1, len2, order;
    };
    // Lengths of 2 leave "ab" on both sides, hence 0 for the first case. A null text stays empty
    // even with a length of 4 or 5. The last case needs unsigned bytes: 0xE9 is above 'e' (0x65),
    // but as a signed char it would be negative and sort first.
    const Case cases[] = {
        {"abc", "abd", 2, 2, 0},     {"abc", "abd", -1, -1, -1}, {"abd", "abc", 3, -1, 1},
        {"ab", "abc", -1, -1, -1},   {nullptr, "", -1, -1, 0},    {nullptr, "a", -1, 1, -1},
        {"a", nullptr, 1, 5, 1},     {nullptr, nullptr, 4, 4, 0}, {"\xe9", "e", 1, 1, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(impl->MCollate(c.s1, c.s2, c.len1, c.len2), c.order)
            << (c.s1 ? c.s1 : "null") << " " << (c.s2 ? c.s2 : "null") << " " << c.len1 << " " << c.len2;
    impl->Release();
    // A start-up that failed keeps the client locale it recorded, and that copy is still read once the
    // variable is gone, until a start-up succeeds: one is made before going back to the default.
    EXPECT_TRUE(objif_test::useLocale("en_US.8859-1"));
    EXPECT_TRUE(objif_test::useLocale(nullptr));
}
