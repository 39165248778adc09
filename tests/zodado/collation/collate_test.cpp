// Collation over hand-built weight tables: every path (wide strings, multibyte strings through their wide
// form, sort keys, the single-byte shortcut the loader would install) gives one order; sort-key bytes;
// argument errors; comparisons by character value; the Thai rule.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/zodado/hand_locale.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/collation/glcollate.h"

namespace {

// Reduces a result to -1, 0 or 1. strcmp and the Thai comparison are checked by sign only, so
// their magnitude must not reach an EXPECT_EQ.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Returns the wide form with its terminator, so callers pass size() - 1 as the character count. A
// character takes at least one byte, so one element per byte plus one is room enough.
std::vector<gl_wchar> wide(gl_locale_obj *loc, const std::string &s)
{
    std::vector<gl_wchar> w(s.size() + 1, 0);
    const int n = gl::coll::widen(loc, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
    // A result of zero or less from widen leaves a single element, the terminator, so an empty
    // string still yields a valid wide string.
    w.resize(static_cast<size_t>(n > 0 ? n : 0) + 1);
    w.back() = 0;
    return w;
}

// Sizes the key with a null buffer first, then fills it with room for n bytes and the terminator.
// Both calls must report the same length, which leaves the terminator out.
std::string key(gl_locale_obj *loc, const std::string &s)
{
    const int n = gl_full_mbsxfrm(loc, nullptr, s.c_str(), 0);
    std::string out(static_cast<size_t>(n + 1), '\x7f');
    EXPECT_EQ(gl_full_mbsxfrm(loc, out.data(), s.c_str(), n + 1), n);
    // Drops the terminator that the call wrote; c_str() supplies its own for strcmp.
    out.resize(static_cast<size_t>(n));
    return out;
}

using Counted = int (*)(gl_locale_obj *, const char *, int, const char *, int);

// The order of a and b by every path; each must agree with expected.
void expectOrder(gl_locale_obj *loc, Counted shortcut, const std::string &a, const std::string &b, int expected)
{
    SCOPED_TRACE("'" + a + "' against '" + b + "'");
    const auto wa = wide(loc, a);
    const auto wb = wide(loc, b);
    EXPECT_EQ(gl_full_wcscoll(loc, wa.data(), wb.data()), expected) << "wide";
    EXPECT_EQ(_tsn_gl_full_wcscoll(loc, wa.data(), static_cast<int>(wa.size() - 1), wb.data(),
                                   static_cast<int>(wb.size() - 1)),
              expected)
        << "wide counted";
    EXPECT_EQ(_gl_im_mbscoll(loc, a.c_str(), b.c_str()), expected) << "multibyte";
    EXPECT_EQ(_tsn_gl_im_mbfscoll(loc, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())),
              expected)
        << "multibyte counted";
    // strcmp can stand in for the collation because weighted keys use byte 1 between passes and
    // bytes from 2 up for digits, so a zero byte occurs only at the end.
    EXPECT_EQ(sign(std::strcmp(key(loc, a).c_str(), key(loc, b).c_str())), expected) << "sort keys";
    // Scenarios that only the general engine can handle pass a null shortcut, and the single-byte
    // checks are skipped.
    if (shortcut != nullptr) {
        // A length of -1 on both sides means NUL-terminated; the next call gives byte counts for
        // the same strings and must agree.
        EXPECT_EQ(shortcut(loc, a.c_str(), -1, b.c_str(), -1), expected) << "single-byte";
        EXPECT_EQ(shortcut(loc, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())), expected)
            << "single-byte counted";
    }
    // Checked once after all paths, so an error left by one of them, key building included, fails
    // the case even when the order came out right.
    EXPECT_EQ(loc->error, 0);
}

// expected must be exactly -1, 0 or 1: nearly every path is compared with it by value, not by
// sign.
struct Case {
    std::string a;
    std::string b;
    int expected;
};

// One locale description and the pairs to try on it. setup runs once on a fresh locale before the
// cases.
struct Scenario {
    const char *name;
    int passes;
    std::function<void(HandLocale &)> setup;
    Counted shortcut;
    std::vector<Case> cases;
};

// Upper-case letters weigh like lower-case ones in pass 0.
void foldCase(HandLocale &h, int pass)
{
    // 'A' gets 65 - 65 + 97 + 2 = 99, the weight 'a' has by default. Passes that are not folded
    // keep 67 for 'A' and 99 for 'a', so case can still break a tie there.
    for (gl_wchar c = 'A'; c <= 'Z'; ++c)
        h.weigh(pass, c, static_cast<uint16_t>(c - 'A' + 'a' + 2));
}

TEST(Collation, EveryPathGivesTheSameOrder)
{
    const Scenario scenarios[] = {
        {"two passes, '-' ignorable in the first, '~' in both, case in the second", 2,
         [](HandLocale &h) {
             foldCase(h, 0);
             // A weight of 1 makes a character ignorable in that pass. "ab" and "a-b" tie in pass
             // 0; in pass 1 'b' (100) meets '-' (47), so "ab" is the larger. '~' is skipped in
             // both passes, so "a~" equals "a".
             h.weigh(0, '-', 1).weigh(0, '~', 1).weigh(1, '~', 1);
         },
         _tsn_gl_is_mbfscoll_back,
         {{"", "a", -1},
          {"", "", 0},
          {"", "~~", 0},
          {"a~", "a", 0},
          {"ab", "a-b", 1},
          {"ab", "Ab", 1},
          {"ab", "AC", -1},
          {"abc", "ab", 1},
          {"b", "abc", 1}}},
        {"a backward second pass", 2,
         [](HandLocale &h) {
             foldCase(h, 0);
             // Pass 1 now reads from the end. "Ab" and "aB" tie in pass 0, then 'b' (100) meets
             // 'B' (68) and gives 1; reading forward, 'A' (67) against 'a' (99) would give -1.
             h.backward(1);
         },
         _tsn_gl_is_mbfscoll_back,
         {{"Ab", "aB", 1}, {"aB", "Ab", -1}, {"AbA", "abA", -1}, {"ab", "ab", 0}}},
        {"a shared weight broken by the character", 1,
         [](HandLocale &h) { h.weigh(0, 'x', 0x8000 | 60).weigh(0, 'y', 0x8000 | 60); },
         _tsn_gl_is_mbfscoll_back,
         {{"xb", "ya", -1}, {"ya", "xb", 1}, {"xa", "xa", 0}, {"x", "xa", -1}}},
        {"an expansion", 1, [](HandLocale &h) { h.expand(0, 0xE6, {'a', 'e'}); }, _tsn_gl_is_mbfscoll_exp,
         {{"\xE6", "ae", 0},
          {"\xE6" "b", "aeb", 0},
          {"\xE6" "c", "aeb", 1},
          {"\xE6", "af", -1},
          {"ad", "\xE6", -1},
          {"\xE6\xE6", "aeae", 0}}},
        {"a two-character element", 1,
         [](HandLocale &h) {
             // The pair "ch" is weighed as one character, 0x90, whose 151 lies between 'c' and
             // 'd'. So "ch" sorts after "cz" (151 against 150), though 'h' comes before 'z', and
             // still before "d".
             h.weigh(0, 'c', 150).weigh(0, 0x90, 151).weigh(0, 'd', 152).element({'c', 'h'}, 0x90);
         },
         _tsn_gl_is_mbfscoll_elem,
         {{"ch", "cz", 1}, {"ch", "d", -1}, {"c", "ch", -1}, {"ach", "acz", 1}, {"chc", "chd", -1}}},
        {"an expansion and an element", 1,
         [](HandLocale &h) {
             h.weigh(0, 'c', 150).weigh(0, 0x90, 151).weigh(0, 'd', 152).element({'c', 'h'}, 0x90);
             // 0xE6 is weighed as 'a' followed by 'e', so both mechanisms work in one string: 0xE6
             // "ch" against "aecz" ties on a and e, then 151 beats 150.
             h.expand(0, 0xE6, {'a', 'e'});
         },
         _tsn_gl_is_mbfscoll_exp_elem,
         {{"\xE6" "ch", "aecz", 1}, {"\xE6" "c", "aec", 0}, {"ch\xE6", "chaf", -1}}},
        {"an element whose weight expands", 1,
         [](HandLocale &h) { h.element({'c', 'h'}, 0x90).expand(0, 0x90, {'x', 'y'}); },
         _tsn_gl_is_mbfscoll_exp_elem,
         {{"ch", "xy", 0}, {"ch", "xz", -1}, {"ach", "axy", 0}, {"chb", "xya", 1}, {"c", "ch", -1}}},
        {"a backward pass with an element: the general engine only", 2,
         [](HandLocale &h) {
             foldCase(h, 0);
             h.weigh(0, 'c', 150).weigh(0, 0x90, 151).weigh(0, 'd', 152).element({'c', 'h'}, 0x90);
             // "chA" and "cha" tie in pass 0 through the folding; the backward pass meets 'A' (67)
             // against 'a' (99) first and gives -1. "ach" against "acz" is settled in pass 0 and
             // does not reach it.
             h.backward(1);
         },
         nullptr,
         {{"chA", "cha", -1}, {"Ach", "ach", -1}, {"ach", "acz", 1}, {"xch", "Xch", 1}, {"ch", "ch", 0}}},
        {"a backward pass with an expansion: the general engine only", 2,
         [](HandLocale &h) {
             foldCase(h, 0);
             // The expansion is set in both passes so that 0xE6 and "ae" tie in each. In the
             // backward pass the expanded pair is read from its end too: "aE" against 0xE6 meets
             // 'E' (71) and 'e' (103) first, giving -1.
             h.backward(1).expand(0, 0xE6, {'a', 'e'}).expand(1, 0xE6, {'a', 'e'});
         },
         nullptr,
         {{"\xE6" "B", "aeb", -1}, {"aE", "\xE6", -1}, {"\xE6", "ae", 0}}},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.name);
        // A new locale for each scenario keeps weights, elements and expansions from leaking into
        // the next one.
        HandLocale h(s.passes);
        s.setup(h);
        for (const Case &c : s.cases)
            expectOrder(h.get(), s.shortcut, c.a, c.b, c.expected);
    }
}

TEST(Collation, DoubleByteStringsCollateThroughTheirWideForm)
{
    // With true the code set has multibyte characters: the bytes 0x81 0x41 are read as the single
    // character 0x8141.
    HandLocale h(1, true);
    // Both weights lie below the 99 of 'a', and 0x8142 weighs less than 0x8141, so ordering by
    // character value would fail these cases.
    h.weigh(0, 0x8141, 50).weigh(0, 0x8142, 40); // sorts before 'a' and before the first
    for (const Case &c : std::vector<Case>{{"\x81\x41", "a", -1}, {"\x81\x42", "\x81\x41", -1}, {"a\x81\x41", "a", 1}})
        expectOrder(h.get(), nullptr, c.a, c.b, c.expected);
}

TEST(Collation, CharacterMissingFromTheTableEndsTheString)
{
    HandLocale h(2);
    h.absent('q');
    gl_locale_obj *loc = h.get();
    // The 'z' after the missing character shows that nothing behind it counts: the string ties
    // with plain "a".
    const gl_wchar aq[] = {'a', 'q', 'z', 0};
    const gl_wchar a[] = {'a', 0};
    const gl_wchar b[] = {'b', 0};
    EXPECT_EQ(gl_full_wcscoll(loc, aq, a), 0);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
    loc->error = 0;
    // The first characters already differ, so the order is decided before 'q' matters.
    EXPECT_EQ(gl_full_wcscoll(loc, aq, b), -1);
    char out[16];
    // The key must be as long as that of "a" alone, matching what the comparison does with the
    // missing character.
    EXPECT_EQ(gl_wcsxfrm(loc, out, aq, sizeof out), gl_wcsxfrm(loc, nullptr, a, 0));
    // The single-byte shortcut weighs it by the table's default row instead, and sets no error.
    loc->error = 0;
    // Here 'q' takes part as an ordinary character, so "aq" is longer than "a" and sorts after it.
    EXPECT_EQ(_tsn_gl_is_mbfscoll_back(loc, "aq", -1, "a", -1), 1);
    EXPECT_EQ(loc->error, 0);
}

TEST(Collation, SortKeyBytes)
{
    struct KeyCase {
        int passes;
        int maxWeight;
        bool aWeighsZero; // in the first pass, which a weight of 0 ends
        std::string expected;
    };
    // 'a' weighs 99 (0x63) and 'b' 100 (0x64). A maximum of 253 fits one base-254 digit, 300 needs
    // two and 70000 three, since 254 * 254 is 64516; unused high digits are written as 2. Byte 1
    // separates passes, and in the last case it comes first because pass 0 ends at once.
    const KeyCase cases[] = {
        {1, 253, false, std::string("\x63\x64", 2)},
        {2, 253, false, std::string("\x63\x64\x01\x63\x64", 5)},
        {1, 300, false, std::string("\x02\x63\x02\x64", 4)},
        {1, 70000, false, std::string("\x02\x02\x63\x02\x02\x64", 6)},
        {2, 253, true, std::string("\x01\x63\x64", 3)},
    };
    for (const KeyCase &c : cases) {
        HandLocale h(c.passes);
        if (c.aWeighsZero)
            h.weigh(0, 'a', 0);
        gl_locale_obj *loc = h.get();
        // The digit count follows this maximum and not the weights in use, so setting it by hand
        // is enough to change the key's layout.
        loc->max_weight = c.maxWeight;
        const gl_wchar ab[] = {'a', 'b', 0};
        char out[16];
        // The 0x7f filler appears in none of the expected keys, so a byte written past the end
        // shows up.
        std::memset(out, 0x7f, sizeof out);
        const int n = gl_wcsxfrm(loc, out, ab, sizeof out);
        // Must be an ASSERT: the lines below use n as a length and as an index into out.
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected);
        EXPECT_EQ(out[n], '\0');

        // A short buffer gets exactly its size, no terminator, and the full length back.
        std::memset(out, 0x7f, sizeof out);
        EXPECT_EQ(gl_wcsxfrm(loc, out, ab, 2), n);
        EXPECT_EQ(std::string(out, 2), c.expected.substr(0, 2));
        EXPECT_EQ(out[2], '\x7f');
    }
}

TEST(Collation, SortKeyOfATieBreakWeightCarriesTheCharacter)
{
    HandLocale h(1);
    // The 0x8000 bit marks a weight whose ties are broken by the character itself; the low bits
    // hold the weight, here 60, for both letters.
    h.weigh(0, 'x', 0x8000 | 60).weigh(0, 'y', 0x8000 | 60);
    gl_locale_obj *loc = h.get();
    loc->max_weight = 253;
    const gl_wchar x[] = {'x', 0};
    char out[8];
    // The weight in one byte; the character in two, since a one-byte code set's maximum 255 needs two.
    ASSERT_EQ(gl_wcsxfrm(loc, out, x, sizeof out), 3);
    // 60 is 0x3c. For 'x' (120), 118 fits in one digit, so the high digit is 2 and the low one 118
    // + 2, which is 'x' again.
    EXPECT_EQ(std::string(out, 3), "\x3c\x02x");
}

// k digits of v in base 254, each plus 2, the highest first; values below 2 take the smallest digit and
// digits above the k-th are dropped.
std::string keyDigits(uint32_t v, int k)
{
    std::string out(static_cast<size_t>(k), '\0');
    // Fills from the last byte to the first, as k is lowered before each use as an index. For v =
    // 300 and k = 2, d is 298: 298 % 254 + 2 = 46 goes last, then 1 + 2 = 3 goes first. Digits
    // start at 2, so they cannot collide with the terminator or the pass separator.
    for (uint32_t d = v >= 2 ? v - 2 : 0; k-- > 0; d /= 254)
        out[static_cast<size_t>(k)] = static_cast<char>(d % 254 + 2);
    return out;
}

// Weights of every size against maxima that give them one to four digits (a weight above the maximum
// keeps its low digits), and tie-break characters of two and three bytes in the four digits of a code
// set of three-byte characters: the whole key, and every shorter buffer holding its first bytes alone.
TEST(Collation, SortKeyDigitsOfWeightsAndCharacters)
{
    // weightDigits is written out by hand, not computed from maxWeight, so the test does not
    // repeat the calculation it checks. word is the raw table entry, with 0x8000 as the tie-break
    // mark.
    struct DigitCase {
        int maxWeight;
        int weightDigits;
        gl_wchar c;
        uint16_t word;
    };
    // Four digits start above 254 * 254 * 254 = 16387064, hence 20000000. With one digit, 16383
    // keeps only 16381 % 254 + 2 = 127.
    const DigitCase cases[] = {
        {253, 1, 'a', 2},        {253, 1, 'a', 255},        {253, 1, 'a', 16383},    {300, 2, 'a', 3},
        {300, 2, 'a', 256},      {300, 2, 'a', 16383},      {70000, 3, 'a', 257},    {70000, 3, 'a', 16383},
        {20000000, 4, 'a', 300}, {300, 2, 0x8141, 0x8000 | 60}, {300, 2, 0x8FA1A1, 0x8000 | 61},
        {70000, 3, 0x8FA3A3, 0x8000 | 16383},
    };
    for (const DigitCase &c : cases) {
        HandLocale h(1, true);
        h.weigh(0, c.c > 0xFFFF ? 0 : c.c, c.word); // three-byte characters share row 0
        gl_locale_obj *loc = h.get();
        loc->max_weight = c.maxWeight;
        const bool tie = (c.word & 0x8000) != 0;
        // The mask strips the tie-break mark. For 0x8141 with weight 60 and two weight digits the
        // key is 02 3C, then the character as 02 02 84 45.
        const std::string expected =
            keyDigits(tie ? c.word & 0x3FFFu : c.word, c.weightDigits) + (tie ? keyDigits(c.c, 4) : "");
        const gl_wchar s[] = {c.c, 0};
        SCOPED_TRACE(std::to_string(c.c) + " " + std::to_string(c.word) + " " + std::to_string(c.maxWeight));
        const int n = static_cast<int>(expected.size());
        // Runs from no room at all to room for the terminator. At room equal to n the key is
        // complete but unterminated; only n + 1 adds the NUL.
        for (int room = 0; room <= n + 1; ++room) {
            char out[16];
            std::memset(out, 0x7f, sizeof out);
            ASSERT_EQ(gl_wcsxfrm(loc, out, s, room), n);
            EXPECT_EQ(std::string(out, static_cast<size_t>(room < n ? room : n)), expected.substr(0, static_cast<size_t>(room)));
            EXPECT_EQ(out[room < n ? room : n], room > n ? '\0' : '\x7f');
        }
    }
}

TEST(Collation, CodePointLocalesKeyByTheirBytes)
{
    HandLocale h(1, true);
    h.codepointOrder();
    gl_locale_obj *loc = h.get();
    const gl_wchar s[] = {'a', 0x8141, 0};
    // The key holds whole characters only, and its terminator when there is room for it; the answer is
    // always the whole key's length.
    struct KeyCase {
        int size;
        std::string written;
    };
    // The explicit length of 4 keeps the trailing NUL in the expected bytes. With size 2 the
    // two-byte character does not fit, so it is left out whole and the second byte stays
    // untouched.
    const KeyCase keys[] = {
        {8, std::string("a\x81\x41\0", 4)},
        {4, std::string("a\x81\x41\0", 4)},
        {3, "a\x81\x41"},
        {2, "a"},
    };
    for (const KeyCase &k : keys) {
        char out[8];
        std::memset(out, 0x7f, sizeof out);
        EXPECT_EQ(gl_wcsxfrm(loc, out, s, k.size), 3) << k.size;
        // Compares one byte more than was written, to prove that the next byte still holds the
        // filler.
        EXPECT_EQ(std::string(out, k.written.size() + 1), k.written + '\x7f') << k.size;
    }
    // By value 0x8141 is above 'b' (0x62).
    EXPECT_EQ(_gl_im_mbscoll(loc, "\x81\x41", "b"), 1);
}

TEST(Collation, MixedLengthsAndMissingStringsAreRefused)
{
    HandLocale h(1);
    gl_locale_obj *loc = h.get();
    const gl_wchar w[] = {'a', 'b', 'c', 0};
    // Each call mixes a terminated string with a counted one. The lambdas hold loc and w by
    // reference, so they must run before this test returns.
    const std::vector<std::function<int()>> calls = {
        [&] { return _tsn_gl_full_wcscoll(loc, w, -1, w, 3); },
        [&] { return _tsn_gl_im_mbfscoll(loc, "abc", -1, "abc", 3); },
        [&] { return _tsn_gl_is_mbfscoll_back(loc, "abc", 3, "abc", -1); },
        [&] { return _tsn_gl_is_mbfscoll_exp(loc, "abc", -1, "abc", 3); },
        [&] { return _tsn_gl_is_mbfscoll_elem(loc, "abc", -1, "abc", 3); },
        [&] { return _tsn_gl_is_mbfscoll_exp_elem(loc, "abc", -1, "abc", 3); },
        [&] { return _tsn_gl_thaismoncoll(loc, "abc", -1, "abc", 3); },
        [&] { return _tsn_gl_mbscmp(loc, "abc", -1, "abd", 3); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // Cleared before each call, so an error from the previous one cannot satisfy the check.
        loc->error = 0;
        // 0 also means equal, so a caller can tell a refusal only by looking at loc->error.
        EXPECT_EQ(calls[i](), 0) << i;
        EXPECT_EQ(loc->error, GL_ERR_MIXED_LENGTHS) << i;
    }
    loc->error = 0;
    EXPECT_EQ(_tsn_gl_full_wcscoll(loc, nullptr, -1, w, -1), 0);
    EXPECT_EQ(loc->error, GL_ERR_NULL_ARG);

    // A missing string, terminated or counted, in either place.
    const std::vector<std::function<int()>> missing = {
        [&] { return _gl_im_mbscoll(loc, nullptr, "abc"); },
        [&] { return _tsn_gl_im_mbfscoll(loc, "abc", 3, nullptr, 3); },
        [&] { return _gl_is_mbscoll_back(loc, nullptr, "abc"); },
        [&] { return _tsn_gl_is_mbfscoll_back(loc, "abc", 3, nullptr, 3); },
        [&] { return _tsn_gl_is_mbfscoll_exp(loc, nullptr, 3, "abc", 3); },
        [&] { return _gl_is_mbscoll_elem(loc, "abc", nullptr); },
        [&] { return _tsn_gl_is_mbfscoll_exp_elem(loc, nullptr, -1, "abc", -1); },
        [&] { return _gl_thaismocoll(loc, "abc", nullptr); },
        [&] { return _tsn_gl_thaismoncoll(loc, nullptr, 3, "abc", 3); },
    };
    for (size_t i = 0; i < missing.size(); ++i) {
        loc->error = 0;
        EXPECT_EQ(missing[i](), 0) << i;
        EXPECT_EQ(loc->error, GL_ERR_NULL_ARG) << i;
    }
    loc->error = 0;
    char key[8];
    // A sort key reports failure as -1 because 0 is a valid length, that of an empty source's key.
    EXPECT_EQ(_gl_thaismoxfrm(loc, key, nullptr, sizeof key), -1);
    EXPECT_EQ(loc->error, GL_ERR_NULL_ARG);
}

TEST(Collation, SingleBytePathsReadCountedStringsByLength)
{
    HandLocale h(1);
    gl_locale_obj *loc = h.get();
    EXPECT_EQ(_tsn_gl_is_mbfscoll_back(loc, "ab", 2, "ac", 2), -1);
    EXPECT_EQ(_tsn_gl_is_mbfscoll_back(loc, "a\0b", 3, "a\0c", 3), -1); // a NUL inside is a byte
    EXPECT_EQ(_tsn_gl_is_mbfscoll_exp(loc, "a\0b", 3, "a", 1), 1);
    // The bytes that differ, 'z' and 'q', lie beyond the count of 2.
    EXPECT_EQ(_tsn_gl_is_mbfscoll_back(loc, "abz", 2, "abq", 2), 0);
}

TEST(CodePointComparison, WideAndMultibyte)
{
    const gl_wchar ab[] = {'a', 'b', 0};
    const gl_wchar abc[] = {'a', 'b', 'c', 0};
    const gl_wchar abd[] = {'a', 'b', 'd', 0};
    const gl_wchar high[] = {0x80000000u, 0};
    EXPECT_EQ(_tsn_gl_wcfscmp(ab, 2, abc, 3), -1);
    EXPECT_EQ(_tsn_gl_wcfscmp(abc, 3, abd, 3), -1);
    // Lengths of -1 and 0 give 0 here. The call takes no locale, so there is no error field to
    // report through.
    EXPECT_EQ(_tsn_gl_wcfscmp(abc, -1, ab, 0), 0);
    EXPECT_EQ(gl_wcsncmp(abc, abd, 2), 0);
    EXPECT_EQ(gl_wcsncmp(abc, abd, 3), -1);
    EXPECT_EQ(gl_wcsncmp(abc, abd, 0), 0);
    EXPECT_EQ(gl_wcscmp(ab, abc), -1);
    // As a signed number 0x80000000 would be negative and sort below 'a'.
    EXPECT_EQ(gl_wcscmp(high, ab), 1); // unsigned

    HandLocale h(1, true);
    gl_locale_obj *loc = h.get();
    EXPECT_EQ(gl_full_mbscmp(loc, "z", "\x81\x41"), -1); // the longer character is the larger
    EXPECT_EQ(gl_full_mbscmp(loc, "a\x81\x42", "a\x81\x41"), 1);
    EXPECT_EQ(gl_full_mbscmp(loc, "ab", "ab"), 0);
    EXPECT_EQ(gl_full_mbscmp(loc, "a", "ab"), -1);
    // The limit counts characters, not bytes: 2 stops before the double-byte character, and 3
    // takes it in whole.
    EXPECT_EQ(gl_full_mbsncmp(loc, "ab\x81\x41", "ab\x81\x42", 2), 0);
    EXPECT_EQ(gl_full_mbsncmp(loc, "ab\x81\x41", "ab\x81\x42", 3), -1);
    EXPECT_EQ(gl_full_mbsncmp(loc, "ab", "abc", 5), -1);
    EXPECT_EQ(loc->error, 0);
    // 0x81 followed by a space is not a valid character. The counted comparison answers 0 and sets
    // the error, while the terminated one below still gives an order.
    EXPECT_EQ(gl_full_mbsncmp(loc, "a\x81 ", "ab", 3), 0);
    EXPECT_EQ(loc->error, GL_ERR_INVALID_CHAR);
    loc->error = 0;
    EXPECT_EQ(gl_full_mbscmp(loc, "a\x81 ", "ab"), -1); // an invalid character is the smallest
    EXPECT_GT(_tsn_gl_mbscmp(loc, "abd", 3, "abc", 3), 0);
    EXPECT_EQ(_tsn_gl_mbscmp(loc, "ab", -1, "abc", -1), -1);
}

TEST(ThaiCollation, RuleExamples)
{
    // No weight passes are needed: the Thai rule works from the bytes themselves.
    HandLocale h(0);
    gl_locale_obj *loc = h.get();
    auto thai = [&](const char *a, const char *b) { return sign(_gl_thaismocoll(loc, a, b)); };
    EXPECT_EQ(thai("ab", "ab  "), 0);                       // trailing spaces do not count
    // Only trailing spaces are dropped. The space before 'c' stays, so "ab" is compared with "ab
    // c" and is the shorter.
    EXPECT_EQ(thai("ab ", "ab c"), -1);
    EXPECT_EQ(thai("\xA1\xE8\xA2", "\xA1\xA2"), 1);         // an extra tone mark in string 1
    EXPECT_EQ(thai("\xA1\xA2", "\xA1\xE8\xA2"), -1);
    EXPECT_EQ(thai("\xA1\xE8\xA2", "\xA1\xA3"), -1);        // unless a later base character differs
    // The leading vowel 0xE0 is taken after its consonant, so this compares A1 E0 with A1 and the
    // longer one wins.
    EXPECT_EQ(thai("\xE0\xA1", "\xA1"), 1);                 // leading vowel before the same consonant
    EXPECT_EQ(thai("\xA1", "\xE0\xA1"), -1);
    EXPECT_EQ(thai("\xE0\xA1", "\xE1\xA1"), -1);            // two leading vowels: the vowels decide
    // After the swap this is A1 E1 against A2 E0, and the consonants decide before the vowels are
    // reached.
    EXPECT_EQ(thai("\xE1\xA1", "\xE0\xA2"), -1);            // ... unless the consonants differ
    EXPECT_EQ(thai("\xA1\xE8", "\xA1\xE9"), -1);            // the first tone difference decides the tie
    EXPECT_EQ(sign(_tsn_gl_thaismoncoll(loc, "\xA1\xA2\xA3", 2, "\xA1\xA2", 2)), 0);
    EXPECT_EQ(loc->error, 0);
}

TEST(ThaiCollation, SortKey)
{
    HandLocale h(0);
    gl_locale_obj *loc = h.get();
    const char *src = "\xE0\xA1\xE8\xD2";
    char out[8];
    std::memset(out, 0x7f, sizeof out);
    ASSERT_EQ(_gl_thaismoxfrm(loc, out, src, sizeof out), 5);
    // The vowel 0xE0 moves behind its consonant 0xA1, and the tone mark 0xE8 is missing from the
    // three base bytes. Two more bytes follow those, so four source bytes make a key of five.
    EXPECT_EQ(std::string(out, 6), std::string("\xA1\xE0\xD2\x03\x8F\0", 6));
    std::memset(out, 0x7f, sizeof out);
    // A short buffer is filled to its size without a terminator, and the full length is still
    // returned.
    EXPECT_EQ(_gl_thaismoxfrm(loc, out, src, 3), 5);
    EXPECT_EQ(std::string(out, 4), "\xA1\xE0\xD2\x7f");
    EXPECT_EQ(_gl_thaismoxfrm(loc, nullptr, "", 0), 0);

    // Long sources are cut to the rule's 255 key bytes.
    const std::string longText(600, '\xA1');
    EXPECT_EQ(_gl_thaismoxfrm(loc, nullptr, longText.c_str(), 0), 255);

    // The wide entry points convert to bytes and use the rule.
    loc->coll_type = 2;
    const gl_wchar w1[] = {0xE0, 0xA1, 0};
    const gl_wchar w2[] = {0xA1, 0xA2, 0};
    EXPECT_LT(gl_full_wcscoll(loc, w2, w1), 0);
    char key[8];
    EXPECT_EQ(gl_wcsxfrm(loc, key, w1, sizeof key), 2);
    // The swapped bytes prove that the rule was used: a plain conversion would have kept E0 A1.
    EXPECT_EQ(std::string(key, 2), "\xA1\xE0");
}

} // namespace
