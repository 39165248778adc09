// The installed conversion files against glibc's iconv on the same bytes: random valid text, text with
// bytes spoiled or cut, random bytes, and output room too small. Output bytes, the stop position and the
// reason (invalid, cut, room) must agree.

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/conversion/glcv.h"

namespace {

struct Pair {
    std::string source_charmap, source_codeset, target_charmap, target_codeset;
};

std::vector<Pair> installedPairs()
{
    std::vector<Pair> out;
    for (const auto &r : genfix::rows("conversions.txt")) {
        if (r.size() < 4)
            continue;
        out.push_back({r[0], r[1], r[2], r[3]});
        out.push_back({r[2], r[3], r[0], r[1]});
    }
    return out;
}

struct Result {
    int result;
    int error; // 0, 1 invalid, 7 cut, 14 no room
    size_t consumed;
    std::string output;
    bool operator==(const Result &o) const
    {
        return result == o.result && error == o.error && consumed == o.consumed && output == o.output;
    }
};

std::ostream &operator<<(std::ostream &os, const Result &r)
{
    os << "result " << r.result << " error " << r.error << " consumed " << r.consumed << " output ";
    for (unsigned char c : r.output)
        os << std::hex << static_cast<int>(c) << ' ';
    return os << std::dec;
}

Result viaIconv(iconv_t cd, const std::string &input, size_t room)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = input;
    std::vector<char> out(room + 1);
    char *ip = in.data();
    size_t inleft = in.size();
    char *op = out.data();
    size_t outleft = room;
    const size_t r = iconv(cd, &ip, &inleft, &op, &outleft);
    int error = 0;
    if (r == static_cast<size_t>(-1))
        error = errno == EILSEQ ? 1 : errno == EINVAL ? 7 : errno == E2BIG ? 14 : -errno;
    return {r == static_cast<size_t>(-1) ? -1 : 0, error, static_cast<size_t>(ip - in.data()),
            std::string(out.data(), room - outleft)};
}

Result viaLibrary(gl_cv_desc *cv, const std::string &input, size_t room)
{
    std::string in = input;
    std::vector<char> out(room + 1);
    char *ip = in.data();
    int inleft = static_cast<int>(in.size());
    char *op = out.data();
    int outleft = static_cast<int>(room);
    cv->error = 0;
    const int r = gl_miconv(cv, &ip, &inleft, &op, &outleft, nullptr);
    return {r, r == 0 ? 0 : cv->error, static_cast<size_t>(ip - in.data()),
            std::string(out.data(), room - static_cast<size_t>(outleft))};
}

// Every character of a charmap that glibc converts from UCS-4, with ASCII repeated so that random text
// looks like real text.
std::vector<std::string> characters(const std::string &charmap)
{
    iconv_t cd = iconv_open(charmap.c_str(), "UTF-32LE");
    std::vector<std::string> out;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return out;
    for (uint32_t u = 1; u < 0x30000; ++u) {
        if (u >= 0xD800 && u < 0xE000)
            continue;
        char buffer[16];
        char *ip = reinterpret_cast<char *>(&u);
        size_t inleft = 4;
        char *op = buffer;
        size_t outleft = sizeof buffer;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &inleft, &op, &outleft) != static_cast<size_t>(-1))
            out.emplace_back(buffer, sizeof buffer - outleft);
    }
    iconv_close(cd);
    const size_t all = out.size();
    for (size_t i = 0; i < all / 2; ++i)
        out.push_back(std::string(1, static_cast<char>(0x20 + i % 0x5F)));
    return out;
}

// glibc looks for output room before it looks a character up, the library after: at a character that is
// invalid and does not fit, iconv says E2BIG where the library says invalid. Both stop at the same
// place with the same output, and iconv, given room, calls the character there invalid too.
//
// A character cut off by the end of the input is "cut" for iconv as long as its bytes could begin some
// character of the encoding; the library's table knows the characters that exist, so where no character
// of the source code set begins with those bytes it calls them invalid at once.
bool sameStopOtherOrder(iconv_t cd, const std::string &text, const Result &expected, const Result &got, size_t full)
{
    if (expected.error == 7 && got.error == 1 && expected.consumed == got.consumed && expected.output == got.output)
        return text.size() - got.consumed < 4;
    if (expected.error != 14 || got.error != 1 || expected.consumed != got.consumed || expected.output != got.output)
        return false;
    const Result again = viaIconv(cd, text.substr(got.consumed), full);
    return again.error == 1 && again.consumed == 0;
}

// glibc's charmaps, from which the conversion files are made, and its iconv converters disagree on a few
// characters of some code sets (Shift-JIS 0x5C and 0x7E are the yen sign and the overline in the charmap
// but ASCII for iconv; Big5 differs in a few hundred characters). Such a character converts differently
// on its own. A difference of whole texts is taken as such when both agree up to it and the character
// where they part is one of them.
bool disputed(iconv_t cd, gl_cv_desc *cv, const std::string &character)
{
    const size_t room = 16;
    const Result a = viaIconv(cd, character, room);
    const Result b = viaLibrary(cv, character, room);
    return !(a == b) && (a.result == 0 || b.result == 0);
}

bool partsAtDisputedCharacter(iconv_t cd, gl_cv_desc *cv, const std::string &text, const Result &expected,
                              const Result &got, size_t full)
{
    const size_t at = std::min(expected.consumed, got.consumed);
    const std::string before = text.substr(0, at);
    if (!(viaIconv(cd, before, full) == viaLibrary(cv, before, full)))
        return false;
    for (size_t n = 1; n <= 4 && at + n <= text.size(); ++n) {
        if (disputed(cd, cv, text.substr(at, n)))
            return true;
    }
    return false;
}

void compare(const Pair &p)
{
    iconv_t cd = iconv_open(p.target_charmap.c_str(), p.source_charmap.c_str());
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << p.source_charmap << " to " << p.target_charmap;
    gl_cv_desc *cv = nullptr;
    ASSERT_EQ(gl_cv_load(&cv, p.target_codeset.c_str(), p.source_codeset.c_str(), nullptr, nullptr), 1)
        << p.source_codeset << " to " << p.target_codeset;
    const std::vector<std::string> chars = characters(p.source_charmap);
    ASSERT_FALSE(chars.empty());

    std::mt19937 random(20261214);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int mismatches = 0;
    int differences = 0;
    size_t disputedCharacters = 0;
    for (const std::string &c : chars)
        disputedCharacters += disputed(cd, cv, c) ? 1 : 0;
    // The charmaps and the converters agree on all but a few characters of any pair.
    EXPECT_LE(disputedCharacters * 50, chars.size()) << disputedCharacters << " of " << chars.size();
    ::testing::Test::RecordProperty(p.source_codeset + "_to_" + p.target_codeset + "_disputed", static_cast<int>(disputedCharacters));
    for (int round = 0; round < 3000 && mismatches < 5; ++round) {
        std::string text;
        const size_t count = 1 + pick(40);
        for (size_t i = 0; i < count; ++i)
            text += chars[pick(chars.size())];
        switch (round % 4) {
        case 1: // a byte spoiled
            text[pick(text.size())] = static_cast<char>(pick(256));
            break;
        case 2: // cut anywhere
            text.resize(pick(text.size() + 1));
            break;
        case 3: // random bytes
            for (char &c : text)
                c = static_cast<char>(pick(256));
            break;
        default:
            break;
        }
        const size_t full = static_cast<size_t>(gl_cv_outbuflen(cv, static_cast<int>(text.size())));
        for (size_t room : {full, pick(full + 1)}) {
            const Result expected = viaIconv(cd, text, room);
            const Result got = viaLibrary(cv, text, room);
            if (got == expected || sameStopOtherOrder(cd, text, expected, got, full))
                continue;
            if (partsAtDisputedCharacter(cd, cv, text, expected, got, full)) {
                ++differences;
                continue;
            }
            {
                ++mismatches;
                ADD_FAILURE() << p.source_charmap << " to " << p.target_charmap << ", room " << room
                              << "\n input " << ::testing::PrintToString(text) << "\n iconv   " << expected
                              << "\n library " << got;
            }
        }
    }
    ::testing::Test::RecordProperty(p.source_codeset + "_to_" + p.target_codeset + "_texts_parting", differences);
    gl_cv_unload(cv);
    iconv_close(cd);
}

// Every pair of data/rir/conversions.txt, both ways (one test, since the list is read at run time).
TEST(CvAgainstIconv, SameBytesSameStops)
{
    const std::vector<Pair> pairs = installedPairs();
    ASSERT_FALSE(pairs.empty());
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.source_codeset + " to " + p.target_codeset);
        compare(p);
    }
}

} // namespace
