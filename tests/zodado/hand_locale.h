// hand_locale.h: locale objects built in memory, field by field, for the collation, class and case tests.
// The code set is single-byte (every byte a character) or a small double-byte one: bytes below 0x80 are
// characters of their own, a byte from 0x80 starts a two-byte character with any second byte from 0x40,
// except 0x8F, which starts the three-byte characters 8F A1 A1 to 8F A3 A3.
// Every character has its own row, weighing in every pass as its code plus 2 unless a test says otherwise.
#ifndef TSN_TESTS_ZODADO_HAND_LOCALE_H
#define TSN_TESTS_ZODADO_HAND_LOCALE_H

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/locale/locobj_internal.h"

// Builds a locale object whose tables live in this class's own containers, so a test can choose
// single weights, classes and case pairs. The chained setters record what the test wants; the
// first get() turns the records into code tables and points loc_ at the vectors, and later calls
// hand out the same object. Setters that add to a container must run before that first get(),
// since nothing is built twice and a growing vector may move its storage. The returned pointer is
// good only while this object lives.
class HandLocale {
public:
    explicit HandLocale(int passes = 1, bool doubleByte = false) : doubleByte_(doubleByte)
    {
        loc_.case_conv_factor = 1.0;
        loc_.coll_char_ratio = 1.0;
        loc_.single_byte = doubleByte ? 0 : 1;
        loc_.pass_count = passes;
        loc_.coll_type = 1;
        loc_.max_row = doubleByte ? 0xFFFF : 0xFF;
        loc_.max_weight = 300;
        for (int p = 0; p < passes; ++p) {
            loc_.pass_flags[p] = 1;
            weights_[p].resize(static_cast<size_t>(loc_.max_row) + 1);
            // Plain weight words stop at 0x3FFF because expand() marks its words with 0x4000. 'a'
            // (0x61) weighs 0x63, but the two-byte characters, from 0x8040 up, are all capped and
            // tie until weigh() sets them apart.
            for (size_t r = 0; r < weights_[p].size(); ++r)
                weights_[p][r] = static_cast<uint16_t>(r + 2 > 0x3FFF ? 0x3FFF : r + 2);
            loc_.weights[p] = weights_[p].data();
        }
        pairs_.push_back({0, 0}); // entry 0 is not used
    }
    ~HandLocale()
    {
        // The element index is dropped while the elements still exist, as the vectors are
        // destroyed after this body. The three code tables were created by build() and no
        // container owns them.
        gl_forget_element_index(loc_.elements);
        _gl_free_multi(loc_.ctype_multi);
        _gl_free_multi(loc_.case_multi);
        _gl_free_multi(loc_.coll_multi);
    }
    // A copy's loc_ would point into the source's vectors, and both destructors would free the
    // same tables.
    HandLocale(const HandLocale &) = delete;
    HandLocale &operator=(const HandLocale &) = delete;

    // The weight word of a character in a pass.
    HandLocale &weigh(int pass, gl_wchar c, uint16_t word)
    {
        // The index is not checked, so c must not exceed max_row, which rules out the three-byte
        // characters. A change still shows after get(), because loc_ points at this same storage.
        weights_[pass][c] = word;
        return *this;
    }
    HandLocale &backward(int pass)
    {
        loc_.pass_flags[pass] = 2;
        return *this;
    }
    // The character expands to the given ones in that pass.
    HandLocale &expand(int pass, gl_wchar c, const std::vector<gl_wchar> &to)
    {
        expChars_.push_back(to);
        // The low bits carry the expansion's index, counted over all passes: the first call stores
        // 0x4000, the second 0x4001, even for another pass.
        weights_[pass][c] = static_cast<uint16_t>(0x4000 | (expChars_.size() - 1));
        expandsIn_[pass].push_back({c, expChars_.size() - 1});
        return *this;
    }
    // A collating element taking the given row.
    HandLocale &element(const std::vector<gl_wchar> &chars, uint16_t row)
    {
        elemChars_.push_back(chars);
        elemRows_.push_back(row);
        return *this;
    }
    // The character is missing from the collation table.
    HandLocale &absent(gl_wchar c)
    {
        absent_.insert(c);
        return *this;
    }
    HandLocale &classOf(gl_wchar c, uint16_t mask)
    {
        classes_[c] = mask;
        return *this;
    }
    HandLocale &casePair(gl_wchar c, gl_wchar upper, gl_wchar lower)
    {
        pairs_.push_back({upper, lower});
        // The first pair gets index 1, since the constructor filled slot 0; build() gives index 0
        // to characters without a pair.
        caseIndex_[c] = static_cast<uint16_t>(pairs_.size() - 1);
        return *this;
    }
    HandLocale &localClass(int bitOrMask, const char *name)
    {
        classNames_.push_back({bitOrMask, const_cast<char *>(name)});
        return *this;
    }
    HandLocale &codepointOrder()
    {
        loc_.codepoint_coll = 1;
        loc_.coll_codepoint_order = 1;
        return *this;
    }

    gl_locale_obj *get()
    {
        if (!built_)
            build();
        loc_.error = 0;
        return &loc_;
    }

private:
    // Every character of the code set, with its bytes.
    template <typename Fn> void eachChar(Fn fn) const
    {
        for (int b = 1; b < 256; ++b) {
            if (doubleByte_ && b == 0x8F) { // a few three-byte characters
                for (int t = 0xA1; t <= 0xA3; ++t)
                    for (int u = 0xA1; u <= 0xA3; ++u)
                        fn(static_cast<gl_wchar>(b << 16 | t << 8 | u),
                           gl_multi_key{3, {static_cast<unsigned char>(b), static_cast<unsigned char>(t),
                                            static_cast<unsigned char>(u)}});
                // 8F must not reach the two-byte branch, or 8F A1 would be a character and also
                // the start of 8F A1 A1.
                continue;
            }
            if (doubleByte_ && b >= 0x80) {
                for (int t = 0x40; t < 256; ++t)
                    fn(static_cast<gl_wchar>(b << 8 | t), gl_multi_key{2, {static_cast<unsigned char>(b),
                                                                          static_cast<unsigned char>(t)}});
                continue;
            }
            fn(static_cast<gl_wchar>(b), gl_multi_key{1, {static_cast<unsigned char>(b)}});
        }
    }

    void build()
    {
        built_ = true;
        const uint16_t zero = 0;
        loc_.ctype_multi = _gl_create_multi(2, 0, &zero);
        loc_.case_multi = _gl_create_multi(2, 0, &zero);
        loc_.coll_multi = _gl_create_multi(2, 0, &zero);
        // NUL is not among the characters of eachChar(). It is added to the class and case tables
        // only, so the collation table gets no entry for it.
        const gl_multi_key nul{1, {0}};
        _gl_insert_desc_multi(&nul, &zero, loc_.ctype_multi);
        _gl_insert_desc_multi(&nul, &zero, loc_.case_multi);
        eachChar([&](gl_wchar c, const gl_multi_key &key) {
            const auto cls = classes_.find(c);
            const uint16_t mask = cls != classes_.end() ? cls->second : 0;
            _gl_insert_desc_multi(&key, &mask, loc_.ctype_multi);
            const auto ci = caseIndex_.find(c);
            const uint16_t index = ci != caseIndex_.end() ? ci->second : 0;
            _gl_insert_desc_multi(&key, &index, loc_.case_multi);
            // The row equals the code as long as it fits. A three-byte code such as 0x8FA1A1 lies
            // above max_row, so these characters all share row 0.
            const uint16_t row = static_cast<uint16_t>(c > static_cast<gl_wchar>(loc_.max_row) ? 0 : c);
            if (absent_.count(c) == 0)
                _gl_insert_desc_multi(&key, &row, loc_.coll_multi);
        });
        loc_.case_pairs = pairs_.data();
        loc_.case_pair_count = static_cast<int32_t>(pairs_.size() - 1);
        loc_.class_count = static_cast<int32_t>(classNames_.size());
        loc_.classes = classNames_.data();

        // Pointers to single expansions are taken further down, when this loop is done and
        // expansions_ no longer grows.
        for (auto &chars : expChars_)
            expansions_.push_back({chars.size(), chars.data()});
        loc_.expansions = expansions_.data();
        loc_.exp_count = static_cast<int32_t>(expansions_.size());
        for (int p = 0; p < loc_.pass_count; ++p) {
            if (expandsIn_[p].empty())
                continue;
            expCandidates_[p].fill(nullptr);
            // Candidates are indexed by code, so only codes below 256 get one. If a character was
            // expanded twice in a pass, the later expansion wins, in step with its weight word.
            for (auto [c, index] : expandsIn_[p])
                if (c < 256)
                    expCandidates_[p][c] = &expansions_[index];
            loc_.exp_candidates[p] = expCandidates_[p].data();
        }
        for (size_t i = 0; i < elemChars_.size(); ++i) {
            elements_.push_back({elemChars_[i].size(), elemChars_[i].data(), elemRows_[i]});
            // Only the first character is marked: an element "ch" sets slot 0x63. An element must
            // therefore hold at least one character.
            if (elemChars_[i][0] < 256)
                elemCandidates_[elemChars_[i][0]] = 1;
        }
        loc_.elements = elements_.data();
        loc_.elem_count = static_cast<int32_t>(elements_.size());
        loc_.elem_candidates = elements_.empty() ? nullptr : elemCandidates_.data();
    }

    gl_locale_obj loc_{};
    bool doubleByte_;
    bool built_ = false;
    std::vector<uint16_t> weights_[8];
    std::vector<std::vector<gl_wchar>> expChars_;
    std::vector<std::pair<gl_wchar, size_t>> expandsIn_[8];
    std::vector<gl_coll_expansion> expansions_;
    std::array<gl_coll_expansion *, 256> expCandidates_[8]{};
    std::vector<std::vector<gl_wchar>> elemChars_;
    std::vector<uint16_t> elemRows_;
    std::vector<gl_coll_element> elements_;
    std::array<int32_t, 256> elemCandidates_{};
    std::set<gl_wchar> absent_;
    std::map<gl_wchar, uint16_t> classes_;
    std::map<gl_wchar, uint16_t> caseIndex_;
    std::vector<gl_case_pair> pairs_;
    std::vector<gl_class_entry> classNames_;
};

#endif // TSN_TESTS_ZODADO_HAND_LOCALE_H
