// Comparisons and sort keys of NUL-terminated multibyte strings, which are mostly decided or written
// straight from the strings' bytes (each character's row found through the lead classes of the byte tree
// and the collation table), against the same strings taken through their wide form (comparisons
// of the strings with their lengths given, keys of the widened strings): the same sign, error word and
// key bytes, to the byte and in short buffers too, in every locale the build generates. The words mix
// the locale's own characters of every kind the tables know (plain, ignorable, expanding, tie-breaking,
// missing from the collation table), its collating elements, punctuation, bytes that are no character and
// characters cut short, with shared beginnings and empty words.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/services/libsvc.h"
#include "zodado/multibyte/mblead.h"
#include "zodado/multibyte/mbwalk.h"

namespace {

using namespace genfix;

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// How the collation tables treat a character.
enum Kind { kPlain, kIgnorable, kExpanding, kTieBreak, kNoRow, kKinds };

Kind kindOf(gl_locale_obj *loc, gl_wchar wc)
{
    uint16_t row = 0;
    if (loc->coll_type != 1 || !gl::coll::lookupRow(loc, wc, &row) || static_cast<int>(row) > loc->max_row)
        return kNoRow;
    for (int pass = 0; pass < loc->pass_count; ++pass) {
        if (loc->weights[pass] != nullptr && (loc->weights[pass][row] & gl::coll::kExpands) != 0)
            return kExpanding;
    }
    const unsigned first = loc->pass_count > 0 && loc->weights[0] != nullptr ? loc->weights[0][row] : 0;
    if (first == gl::coll::kIgnorable)
        return kIgnorable;
    return (first & gl::coll::kTieBreak) != 0 ? kTieBreak : kPlain;
}

std::string bytesOf(gl_locale_obj *loc, gl_wchar wc)
{
    char out[8];
    const int n = gl_full_wctomb(loc, out, wc);
    return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string();
}

struct Pieces {
    std::vector<std::string> valid;
    std::vector<std::string> broken; // empty for a single-byte code set, where every byte is a character
};

// Pieces of words in the locale's code set: characters of each kind from the start of the charmap (where
// the letters, accents, ligatures and punctuation are) and from anywhere in it, the spellings of the
// collating elements, punctuation; and byte runs that are no character.
Pieces pieces(gl_locale_obj *loc, const std::string &charmap, std::mt19937 &random)
{
    const auto all = charmap_sequences(charmap);
    std::vector<std::string> byKind[kKinds];
    auto consider = [&](const std::string &seq) {
        gl_wchar wc = 0;
        if (seq.empty() || seq[0] == '\0' ||
            gl_full_mbtowc(loc, &wc, seq.c_str(), static_cast<int>(seq.size())) != static_cast<int>(seq.size()))
            return;
        auto &kind = byKind[kindOf(loc, wc)];
        if (kind.size() < 24)
            kind.push_back(seq);
    };
    for (size_t i = 0; i < all.size() && i < 3000; ++i)
        consider(all[i]);
    std::uniform_int_distribution<size_t> anywhere(0, all.empty() ? 0 : all.size() - 1);
    for (int i = 0; i < 3000 && !all.empty(); ++i)
        consider(all[anywhere(random)]);

    Pieces out;
    out.valid = {" ", "-", "'", ".", ",", "a", "Z", "0"};
    for (const auto &kind : byKind)
        out.valid.insert(out.valid.end(), kind.begin(), kind.end());
    for (int e = 0; e < loc->elem_count && e < 40; ++e) {
        std::string spelled;
        for (uint64_t i = 0; i < loc->elements[e].count; ++i)
            spelled += bytesOf(loc, loc->elements[e].chars[i]);
        if (!spelled.empty())
            out.valid.push_back(spelled);
    }
    if (!gl::mb::singleByte(loc)) {
        // Bytes that start no character, and characters of several bytes cut before their last.
        for (int b = 1; b < 256; ++b) {
            const unsigned char lone[] = {static_cast<unsigned char>(b), 0};
            if (gl::mb::step(loc->ctype_multi, lone, -1) < 0)
                out.broken.emplace_back(1, static_cast<char>(b));
        }
        for (const auto &kind : byKind)
            for (const auto &c : kind)
                if (c.size() > 1)
                    out.broken.push_back(c.substr(0, c.size() - 1));
    }
    return out;
}

// Words of up to eight pieces, one piece in forty broken; every other word begins with the one before it
// cut short, so that pairs share their beginnings, and some are empty.
std::vector<std::string> words(const Pieces &from, size_t count, std::mt19937 &random)
{
    std::uniform_int_distribution<size_t> pickValid(0, from.valid.size() - 1);
    std::uniform_int_distribution<size_t> pickBroken(0, from.broken.empty() ? 0 : from.broken.size() - 1);
    std::uniform_int_distribution<int> length(0, 8);
    std::vector<std::string> out = {""};
    for (size_t i = 1; i < count; ++i) {
        std::string w;
        if (i % 2 == 1)
            w = out.back().substr(0, std::uniform_int_distribution<size_t>(0, out.back().size())(random));
        for (int n = length(random); n > 0; --n)
            w += !from.broken.empty() && random() % 40 == 0 ? from.broken[pickBroken(random)]
                                                             : from.valid[pickValid(random)];
        out.push_back(w);
    }
    return out;
}

// The key through the wide form, as the library made every key before it read strings' bytes: the
// return and the error word, the buffer holding what was written.
int keyThroughWide(gl_locale_obj *loc, const std::string &s, char *out, int n)
{
    std::vector<gl_wchar> wide(s.size() + 1);
    const int count = gl::coll::widen(loc, s.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    if (count < 0)
        return -1;
    wide[static_cast<size_t>(count)] = 0;
    return gl_wcsxfrm(loc, out, wide.data(), n);
}

struct Outcome {
    int result;
    int error;
    std::string bytes;
    bool operator==(const Outcome &o) const { return result == o.result && error == o.error && bytes == o.bytes; }
};

class CollationFromBytes : public ::testing::Test {
protected:
    // Each generated locale once, loaded as the other collation tests load it.
    template <typename Check> void forEachLocale(Check check)
    {
        std::set<std::string> codeSets;
        for (const Installed &l : installed()) {
            LoadedLocale ours(lco_path(l));
            ASSERT_EQ(ours.result, 0) << lco_path(l);
            gl_locale_obj *loc = ours.loc;
            loc->single_byte = gl_mb_loc_max(loc) == 1;
            ASSERT_EQ(gl_collation_load(loc), 0);
            SCOPED_TRACE(l.locale + "." + l.charmap);
            std::mt19937 random(54 + static_cast<unsigned>(codeSets.size()));
            codeSets.insert(l.charmap);
            check(loc, words(pieces(loc, l.charmap, random), 300, random));
        }
        EXPECT_TRUE(codeSets.count("UTF-8") == 1 && codeSets.count("EUC-JP") == 1 && codeSets.count("GB2312") == 1);
    }
};

// In each generated code set, every character of up to three bytes (the third from a sample that covers
// the code sets' ranges) finds through the lead classes the row that the collation table's own lookup
// finds, or none where it has none; the step and the look-up done in one dispatch give the step's outcome
// for every sequence, a character or not, and the same row, also when they read a string the block check
// passed without a branch on the character's length.
TEST(CollationRowsByLead, MatchTheTableInEveryGeneratedCodeSet)
{
    constexpr unsigned char kThirds[] = {0x00, 0x30, 0x39, 0x80, 0x81, 0xA1, 0xAC, 0xBF, 0xFE};
    std::set<std::string> seen;
    int found = 0;
    int shapedFound = 0;
    for (const Installed &l : installed()) {
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0) << lco_path(l);
        gl_locale_obj *loc = ours.loc;
        ASSERT_EQ(gl_collation_load(loc), 0);
        if (gl_mb_loc_max(loc) == 1 || loc->coll_multi == nullptr || !seen.insert(l.charmap).second)
            continue;
        SCOPED_TRACE(l.locale + "." + l.charmap);
        const gl::mb::LeadTable &leads = gl::mb::leadTable(loc->ctype_multi, loc->coll_multi);
        for (int b0 = 1; b0 < 256; ++b0)
            for (int b1 = 0; b1 < 256; ++b1)
                for (unsigned char b2 : kThirds) {
                    alignas(64) unsigned char p[64] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), b2};
                    gl_wchar c = 0;
                    const int n = gl::mb::step(loc->ctype_multi, p, -1, &c);
                    // The step and the row found in one dispatch give what each gives alone.
                    gl_wchar together = 0;
                    uint16_t rowTogether = 0;
                    bool knownTogether = false;
                    const int length = gl::coll::charAndRow(loc, leads, p, &together, &rowTogether, &knownTogether);
                    ASSERT_EQ(length, n) << std::hex << b0 << " " << b1 << " " << int{b2};
                    if (n <= 0)
                        continue;
                    ASSERT_EQ(together, c);
                    // So do they without a branch on the length where the block check passed the string.
                    if (gl::mb::surelyValid(leads.utf8, p)) {
                        gl_wchar shaped = 0;
                        uint16_t rowShaped = 0;
                        bool knownShaped = false;
                        ASSERT_EQ(gl::coll::shapedCharAndRow(loc, leads, p, gl::mb::headOf(p), &shaped, &rowShaped,
                                                             &knownShaped),
                                  n)
                            << std::hex << c;
                        ASSERT_EQ(shaped, c);
                        ASSERT_EQ(knownShaped, knownTogether) << std::hex << c;
                        ASSERT_EQ(rowShaped, rowTogether) << std::hex << c;
                        ++shapedFound;
                    }
                    uint16_t byTable = 0;
                    uint16_t byLead = 0;
                    const bool inTable = gl::coll::lookupRow(loc, c, &byTable);
                    ASSERT_EQ(gl::coll::rowByLead(loc, leads, p, n, c, &byLead), inTable) << std::hex << c;
                    ASSERT_EQ(knownTogether, inTable) << std::hex << c;
                    if (inTable) {
                        ASSERT_EQ(byLead, byTable) << std::hex << c;
                        ASSERT_EQ(rowTogether, byTable) << std::hex << c;
                        ++found;
                    }
                }
    }
    EXPECT_GT(found, 10000);
    EXPECT_TRUE(shapedFound > 1000 || !gl::mb::blockCheckRuns());
}

TEST_F(CollationFromBytes, ComparisonsMatchTheWideFormInEveryGeneratedLocale)
{
    forEachLocale([](gl_locale_obj *loc, const std::vector<std::string> &all) {
        auto compare = [loc](const std::string &a, const std::string &b, bool counted) {
            *_gl_ext_errno(loc) = 0;
            const int r = counted ? _tsn_gl_im_mbfscoll(loc, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                       static_cast<int>(b.size()))
                                  : _gl_im_mbscoll(loc, a.c_str(), b.c_str());
            return Outcome{sign(r), *_gl_ext_errno(loc), ""};
        };
        int decided = 0;
        int refused = 0;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i; j < all.size() && j < i + 24; ++j) {
                for (const auto &[a, b] : {std::pair{all[i], all[j]}, std::pair{all[j], all[i]}}) {
                    const Outcome expected = compare(a, b, true);
                    ASSERT_EQ(compare(a, b, false), expected) << "'" << a << "' against '" << b << "'";
                    decided += expected.result != 0;
                    refused += expected.error != 0;
                }
            }
        EXPECT_GT(decided, 1000);
        EXPECT_TRUE(refused > 0 || gl::mb::singleByte(loc));
    });
}

// Words joined so that pairs share a beginning and differ after it, or begin differently and end alike:
// the comparison decides at the first character, goes on after it, or skips what the pair shares, and
// gives what the wide form gives, the error word too.
TEST_F(CollationFromBytes, JoinedWordsMatchTheWideFormWhereverTheyDiffer)
{
    forEachLocale([](gl_locale_obj *loc, const std::vector<std::string> &all) {
        auto compare = [loc](const std::string &a, const std::string &b, bool counted) {
            *_gl_ext_errno(loc) = 0;
            const int r = counted ? _tsn_gl_im_mbfscoll(loc, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                       static_cast<int>(b.size()))
                                  : _gl_im_mbscoll(loc, a.c_str(), b.c_str());
            return Outcome{sign(r), *_gl_ext_errno(loc), ""};
        };
        const size_t n = std::min<size_t>(all.size(), 40);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                const std::string &k = all[(i + j + 1) % n];
                for (const auto &[a, b] : {std::pair{all[i] + all[j], all[i] + k}, std::pair{all[j] + all[i], k + all[i]}}) {
                    ASSERT_EQ(compare(a, b, false), compare(a, b, true)) << "'" << a << "' against '" << b << "'";
                }
            }
    });
}

// Short words and their every beginning (characters cut short too) placed so that each string's NUL is the
// last byte before a page that cannot be read: strings that begin in a page's last bytes, where the first
// four bytes are not all in the page, and strings a block of the check would carry past it; and the first
// string also at a page's start after a page that cannot be read. The comparison reads nothing outside
// the strings' pages and gives what the wide form gives, the error word too.
TEST_F(CollationFromBytes, StringsEndingAtAnUnreadablePageMatchTheWideForm)
{
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *mapped = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *bytes = static_cast<char *>(mapped);
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(bytes + 3 * page, page, PROT_NONE), 0);
    const auto placed = [page](char *pageStart, const std::string &s) {
        char *at = pageStart + page - s.size() - 1;
        std::memcpy(at, s.c_str(), s.size() + 1);
        return at;
    };
    forEachLocale([&](gl_locale_obj *loc, const std::vector<std::string> &all) {
        std::set<std::string> beginnings;
        for (const std::string &w : all)
            for (size_t k = 0; k <= w.size() && k <= 40; ++k)
                beginnings.insert(w.substr(0, k));
        const std::vector<std::string> words(beginnings.begin(), beginnings.end());
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i; j < words.size() && j < i + 12; ++j) {
                for (const auto &[a, b] : {std::pair{words[i], words[j]}, std::pair{words[j], words[i]}}) {
                    *_gl_ext_errno(loc) = 0;
                    const int counted = _tsn_gl_im_mbfscoll(loc, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                            static_cast<int>(b.size()));
                    const Outcome expected{sign(counted), *_gl_ext_errno(loc), ""};
                    *_gl_ext_errno(loc) = 0;
                    const int terminated = _gl_im_mbscoll(loc, placed(bytes, a), placed(bytes + 2 * page, b));
                    ASSERT_EQ((Outcome{sign(terminated), *_gl_ext_errno(loc), ""}), expected)
                        << "'" << a << "' against '" << b << "'";
                    // The first string at the start of a page after one that cannot be read.
                    char *first = bytes + 2 * page;
                    std::memcpy(first, a.c_str(), a.size() + 1);
                    *_gl_ext_errno(loc) = 0;
                    const int afterGap = _gl_im_mbscoll(loc, first, placed(bytes, b));
                    ASSERT_EQ((Outcome{sign(afterGap), *_gl_ext_errno(loc), ""}), expected)
                        << "'" << a << "' against '" << b << "' from a page's start";
                }
            }
    });
    munmap(mapped, 4 * page);
}

// Long words (three of the corpus joined, so that they run over several blocks of the check of the rest)
// with a broken piece put at every byte: against a word that differs at once, against the same word cut
// short and ended otherwise, and against itself with the broken piece left out. The rest after the first
// difference is checked whole, so every placement is an error whichever word it is in.
TEST_F(CollationFromBytes, BrokenPieceAnywhereInLongWordsMatchesTheWideForm)
{
    forEachLocale([](gl_locale_obj *loc, const std::vector<std::string> &all) {
        if (gl::mb::singleByte(loc))
            return;
        auto compare = [loc](const std::string &a, const std::string &b, bool counted) {
            *_gl_ext_errno(loc) = 0;
            const int r = counted ? _tsn_gl_im_mbfscoll(loc, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                       static_cast<int>(b.size()))
                                  : _gl_im_mbscoll(loc, a.c_str(), b.c_str());
            return Outcome{sign(r), *_gl_ext_errno(loc), ""};
        };
        // Bytes that are no character, and the first byte of a character of two or three bytes followed by
        // a whole character of two or three bytes (a character cut short by the next), from the corpus.
        std::string bySize[4];
        for (const std::string &w : all)
            for (size_t i = 0; i < w.size();) {
                const int n = gl::mb::step(loc->ctype_multi, reinterpret_cast<const unsigned char *>(w.c_str() + i), -1);
                if (n <= 0)
                    break;
                if (n < 4 && bySize[n].empty())
                    bySize[n] = w.substr(i, static_cast<size_t>(n));
                i += static_cast<size_t>(n);
            }
        std::vector<std::string> broken;
        for (int cutOff : {2, 3})
            for (int next : {2, 3})
                if (!bySize[cutOff].empty() && !bySize[next].empty())
                    broken.push_back(bySize[cutOff].substr(0, 1) + bySize[next]);
        broken.push_back("\xff");
        broken.push_back("\x80");
        int refused = 0;
        for (size_t i = 0; i + 3 < all.size() && i < 60; i += 3) {
            const std::string word = all[i] + all[i + 1] + all[i + 2];
            const std::string other = all[i + 3];
            for (const std::string &bad : broken)
                for (size_t at = 0; at <= word.size(); ++at) {
                    const std::string spoilt = word.substr(0, at) + bad + word.substr(at);
                    const std::string cut = word.substr(0, at / 2) + other;
                    for (const auto &[a, b] : {std::pair{spoilt, other}, std::pair{other, spoilt}, std::pair{spoilt, cut},
                                               std::pair{cut, spoilt}, std::pair{spoilt, word}}) {
                        const Outcome expected = compare(a, b, true);
                        ASSERT_EQ(compare(a, b, false), expected) << "'" << a << "' against '" << b << "'";
                        refused += expected.error != 0;
                    }
                }
        }
        EXPECT_GT(refused, 0);
    });
}

TEST_F(CollationFromBytes, SortKeysMatchTheWideFormInEveryGeneratedLocale)
{
    forEachLocale([](gl_locale_obj *loc, const std::vector<std::string> &all) {
        // The key into a buffer of n bytes, which starts filled with 0x7f so that bytes written past the
        // key show.
        auto key = [loc](const std::string &s, int n, bool fromBytes) {
            char out[1024];
            std::memset(out, 0x7f, sizeof out);
            *_gl_ext_errno(loc) = 0;
            const int r = fromBytes ? gl_full_mbsxfrm(loc, out, s.c_str(), n) : keyThroughWide(loc, s, out, n);
            return Outcome{r, *_gl_ext_errno(loc), std::string(out, sizeof out)};
        };
        int keyed = 0;
        for (const std::string &s : all) {
            const Outcome whole = key(s, 1024, false);
            ASSERT_EQ(key(s, 1024, true), whole) << "'" << s << "'";
            keyed += whole.result > 0;
            // Buffers that end inside the key, and one with room for the key but not its terminator.
            for (int n : {0, 1, whole.result / 2, whole.result - 1, whole.result}) {
                if (n >= 0) {
                    ASSERT_EQ(key(s, n, true), key(s, n, false)) << "'" << s << "' in " << n << " bytes";
                }
            }
        }
        EXPECT_GT(keyed, 100);
    });
}

} // namespace
