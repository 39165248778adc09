// Character boundaries and display widths in the generated multibyte and single-byte locales equal
// glibc's mbrlen and wcwidth for the same locales compiled by localedef, over every one- and two-byte
// sequence and a sample of longer ones, including characters cut short.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "zodado/multibyte/glmb.h"

namespace {

using loctext::Generated;

// Every 1- and 2-byte sequence, and 3- and 4-byte sequences with a high first byte.
std::vector<std::string> sequences()
{
    std::vector<std::string> out;
    for (int a = 0; a < 256; ++a) {
        out.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            out.push_back(std::string{static_cast<char>(a), static_cast<char>(b)});
    }
    std::mt19937 rng(14);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    std::uniform_int_distribution<int> any(0, 0xFF);
    for (int i = 0; i < 40000; ++i) {
        std::string s(1, static_cast<char>(high(rng)));
        const int length = 3 + i % 2;
        while (static_cast<int>(s.size()) < length)
            s.push_back(static_cast<char>(i % 3 == 0 ? any(rng) : high(rng)));
        out.push_back(s);
    }
    return out;
}

size_t glibcLength(const std::string &s)
{
    std::mbstate_t state{};
    return std::mbrlen(s.data(), s.size(), &state);
}

// Whether some continuation of the incomplete s, up to four bytes in all, is a character for glibc that
// has a width (is assigned). glibc's converters accept a lead byte whose row the charmap leaves empty as
// the start of a character; the library's byte tree, compiled from the charmap, knows that nothing
// assigned can follow it.
bool completable(const std::string &s)
{
    for (int b = 0; b < 256; ++b) {
        const std::string longer = s + static_cast<char>(b);
        const size_t n = glibcLength(longer);
        wchar_t wc = 0;
        std::mbstate_t state{};
        if (n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) &&
            std::mbrtowc(&wc, longer.data(), longer.size(), &state) == n && wcwidth(wc) >= 0)
            return true;
        if (n == static_cast<size_t>(-2) && longer.size() < 4 && completable(longer))
            return true;
    }
    return false;
}

// glibc's answer per sequence: the mbrlen result (as a byte: 0..4, 0xFE incomplete, 0xFD incomplete
// but never completed, 0xFF invalid) and the wcwidth of the character when it is complete (0xFF for -1).
std::string glibcAnswers(const std::vector<std::string> &all)
{
    std::map<std::string, bool> prefixes;
    std::string out;
    out.reserve(all.size() * 2);
    for (const auto &s : all) {
        std::mbstate_t state{};
        const size_t n = std::mbrlen(s.data(), s.size(), &state);
        int width = -1;
        unsigned char code = 0xFF;
        if (n == static_cast<size_t>(-2)) {
            auto known = prefixes.find(s);
            if (known == prefixes.end())
                known = prefixes.emplace(s, completable(s)).first;
            code = known->second ? 0xFE : 0xFD;
        } else if (n != static_cast<size_t>(-1)) {
            code = static_cast<unsigned char>(n);
            wchar_t wc = 0;
            std::mbstate_t again{};
            if (n > 0 && std::mbrtowc(&wc, s.data(), n, &again) == n)
                width = wcwidth(wc);
        }
        out.push_back(static_cast<char>(code));
        out.push_back(static_cast<char>(static_cast<unsigned char>(width)));
    }
    return out;
}

std::string hexOf(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    return out;
}

class MultibyteAgainstGlibc : public ::testing::TestWithParam<Generated> {};

TEST_P(MultibyteAgainstGlibc, BoundariesAndWidthsAgree)
{
    const Generated g = GetParam();
    if (!loctext::haveLocaledef())
        GTEST_SKIP() << "glibc's localedef is not installed";
    loctext::Loaded ours(g);
    ASSERT_NE(ours.loc, nullptr) << loctext::lcoPath(g);
    loctext::ScratchDir glibcDir;
    ASSERT_TRUE(loctext::compileGlibc(glibcDir.path, g)) << g.locale << "." << g.charmap;

    const auto all = sequences();
    const std::string answers = loctext::askGlibc(glibcDir.path, g, [&] { return glibcAnswers(all); });
    ASSERT_EQ(answers.size(), all.size() * 2);

    gl_locale_obj *loc = ours.loc;
    std::string text;           // every complete character found, one after the other
    std::vector<size_t> starts; // where each begins in text
    int mismatches = 0;
    for (size_t i = 0; i < all.size() && mismatches < 10; ++i) {
        const std::string &s = all[i];
        const auto code = static_cast<unsigned char>(answers[2 * i]);
        const int glibcWidth = static_cast<signed char>(answers[2 * i + 1]);
        *_gl_ext_errno(loc) = 0;
        const int length = _tsn_gl_full_mblen(loc, s.data(), static_cast<int>(s.size()));
        const int error = *_gl_ext_errno(loc);
        int expected = code;
        if (code == 0xFF && gl_mb_loc_max(loc) == 1)
            expected = 1; // in a single-byte locale every byte is a character, defined or not
        else if (code == 0)
            expected = gl_mb_loc_min(loc); // the NUL character measures its own bytes here
        // glibc's UTF-8 takes every code point; the byte tree, compiled from the charmap, only the
        // assigned ones (glibc gives the others no width).
        const bool unassigned = code <= 4 && glibcWidth < 0 && length == -1 && error == GL_ERR_INVALID_CHAR;
        const bool agree = unassigned ? true
                           : code == 0xFE ? length == -1 && error == GL_ERR_CHAR_CUT
                           : (code == 0xFF && expected == 0xFF) || code == 0xFD
                               ? length == -1 && error == GL_ERR_INVALID_CHAR
                                          : length == expected;
        if (!agree) {
            ++mismatches;
            ADD_FAILURE() << g.charmap << " sequence " << hexOf(s) << ": glibc " << int(code)
                          << ", here " << length << " error " << error;
            continue;
        }
        if (length <= 0 || code == 0)
            continue;
        const std::string ch = s.substr(0, static_cast<size_t>(length)) + std::string(4, '\0');
        const int width = gl_mbwidth(loc, ch.data());
        if (glibcWidth == 0) {
            // glibc gives combining marks no column; here every printable character takes one or two.
            EXPECT_EQ(width, 1) << g.charmap << " sequence " << i;
        } else if (glibcWidth > 0) {
            EXPECT_EQ(width, glibcWidth) << g.charmap << " sequence " << i;
            if (width != glibcWidth)
                ++mismatches;
        } else {
            // Not printable: one column for a one-byte character, else an error.
            EXPECT_EQ(width, length == 1 ? 1 : -1) << g.charmap << " sequence " << i;
        }
        if (starts.size() < 20000 && (i % 7 == 0 || length > 1)) {
            starts.push_back(text.size());
            text.append(s, 0, static_cast<size_t>(length));
        }
    }

    // Stepping forwards and backwards over the concatenation finds the same boundaries.
    text.append(4, '\0');
    const char *p = text.data();
    for (size_t k = 0; k < starts.size(); ++k) {
        ASSERT_EQ(p, text.data() + starts[k]) << g.charmap << " forward " << k;
        p = gl_full_mbsnext(loc, p);
        ASSERT_NE(p, nullptr);
    }
    // gl_full_mbsprev measures from the start: check it on a window of the last characters.
    const size_t from = starts.size() > 200 ? starts[starts.size() - 200] : 0;
    const char *pos = p;
    for (size_t k = starts.size(); k-- > 0 && starts[k] >= from;) {
        pos = gl_full_mbsprev(loc, text.data() + from, pos);
        ASSERT_EQ(pos, text.data() + starts[k]) << g.charmap << " backward " << k;
    }
    // Counting characters agrees with the boundaries.
    EXPECT_EQ(_tsn_gl_im_mbfslen(loc, text.data(), static_cast<int>(p - text.data())),
              static_cast<int>(starts.size()));
}

INSTANTIATE_TEST_SUITE_P(GeneratedCodeSets, MultibyteAgainstGlibc, ::testing::ValuesIn(loctext::kCodeSets));

} // namespace
