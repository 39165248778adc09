// collate_walk.cpp: the first pass of a comparison of two NUL-terminated multibyte strings read straight
// from their bytes, with the check that both strings hold only valid characters done first by the block
// check where it is sure of them, else in the same walk.
// Most comparisons are decided by the first pass within a few characters; this walk decides them without
// converting either string to wide or building any per-string state. Whatever it meets that needs the
// general engine (a collating element, a character the collation table lacks, a first pass that ends
// equal) makes it give up before it has changed anything, and the strings are compared through their
// wide forms.

#include "zodado/codetables/codetable.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/multibyte/mblead.h"

using namespace gl::coll;

namespace {

enum class Step { weight, giveUp, invalid };

struct Weight {
    unsigned word;
    gl_wchar tie;
};

// What the walk reads of the locale, fetched once per comparison.
struct Tables {
    const gl_locale_obj *loc;
    const gl_multi_table *tree;     // LC_CTYPE's byte tree: which byte sequences are characters
    const gl::mb::LeadTable *leads; // what the first bytes tell of it and of the collation table, which
                                    // answers most characters and their rows at once
    const uint16_t *weights;        // the first pass's weight words
    uint32_t maxRow;
    const ElementIndex *elements; // nullptr when the locale has none
};

// The character at p (not at the terminator): its byte length and packed value, or -1 when the bytes
// are no character of the code set.
inline int charAt(const Tables &t, const unsigned char *p, gl_wchar *wc)
{
    const int n = gl::mb::stepByLead(*t.leads, t.tree, p, wc);
    return n > 0 ? n : -1;
}

// Whether a collating element starts at p, whose character c is n bytes long: the element index
// answers most positions at once, the rest compare the characters that follow.
bool elementStarts(const Tables &t, const unsigned char *p, gl_wchar c, int n)
{
    if (t.elements == nullptr)
        return false;
    if (!mayStartElement(*t.elements, c))
        return false;
    gl_wchar next = 0;
    if (p[n] != 0 && charAt(t, p + n, &next) < 0)
        next = 0;
    if (!mayStartElement(*t.elements, c, next))
        return false;
    constexpr int kWindow = 16;
    const int longest = longestElement(*t.elements);
    if (longest > kWindow)
        return true; // counts as one, so the general engine decides
    gl_wchar window[kWindow];
    int count = 0;
    for (const unsigned char *q = p; count < longest && *q != 0; ++count) {
        const int length = charAt(t, q, &window[count]);
        if (length < 0)
            break;
        q += length;
    }
    return firstElementAt(t.loc, t.elements, window, count) >= 0;
}

// One string's reading in the first pass: the start of its next unit and an expansion being delivered.
struct Walker {
    const unsigned char *p;
    const gl_coll_expansion *exp = nullptr;
    int expIndex = 0;
    bool ended;

    explicit Walker(const unsigned char *s) : p(s), ended(*p == 0) {}
};

// The row of the character c of n bytes at p.
inline bool rowAt(const Tables &t, const unsigned char *p, int n, gl_wchar c, uint16_t *row)
{
    return rowByLead(t.loc, *t.leads, p, n, c, row);
}

// The next weight of the string in the first pass, as the general engine's next_weight gives it, for
// every unit that nextWeight does not read itself.
Step nextWeightGeneral(const Tables &t, Walker *w, Weight *out)
{
    const gl_locale_obj *loc = t.loc;
    for (;;) {
        if (w->ended) {
            *out = {0, 0};
            return Step::weight;
        }
        uint16_t row = 0;
        gl_wchar c = 0;
        bool known = false;
        const bool fromExpansion = w->exp != nullptr;
        if (fromExpansion) {
            c = w->exp->chars[w->expIndex++];
            if (w->expIndex >= static_cast<int>(w->exp->count))
                w->exp = nullptr;
            known = lookupRow(loc, c, &row);
        } else {
            const int n = charAt(t, w->p, &c);
            if (n < 0)
                return Step::invalid;
            if (elementStarts(t, w->p, c, n))
                return Step::giveUp;
            known = rowAt(t, w->p, n, c, &row);
            w->p += n;
        }
        if (!known || row > t.maxRow)
            return Step::giveUp; // the general engine ends the string here and leaves the error
        unsigned word = t.weights[row];
        if ((word & kExpands) != 0) {
            const unsigned index = word & kWeightMask;
            // A character delivered by an expansion does not expand again: it is passed over.
            if (!fromExpansion && index < static_cast<unsigned>(loc->exp_count) && loc->expansions[index].count > 0) {
                w->exp = &loc->expansions[index];
                w->expIndex = 0;
                continue;
            }
            word = kIgnorable;
        }
        if (w->exp == nullptr && *w->p == 0)
            w->ended = true;
        if (word == kIgnorable) {
            if (w->ended) {
                *out = {0, 0};
                return Step::weight;
            }
            continue;
        }
        *out = {word, c};
        return Step::weight;
    }
}

// The weight of the character at p (not at the terminator) when it is simple: one character that starts
// no collating element, has a row and a weight word that does not expand (the word may be ignorable). Its
// byte length, or 0 for any other unit, which the general reading reads. AtStart: p starts a string the
// block check passed, whose first character is read without a branch on its length (which of two strings
// begins with a character of which length is as good as random; along a string it is mostly the same).
template <bool AtStart = false>
[[gnu::always_inline]] inline int simpleWeight(const Tables &t, const unsigned char *p, Weight *out)
{
    gl_wchar c = 0;
    uint16_t row = 0;
    bool known = false;
    const int n = AtStart ? shapedCharAndRow(t.loc, *t.leads, p, gl::mb::headOf(p), &c, &row, &known)
                          : charAndRow(t.loc, *t.leads, p, &c, &row, &known);
    if (n > 0 && known && row <= t.maxRow && (t.elements == nullptr || !mayStartElement(*t.elements, c))) {
        const unsigned word = t.weights[row];
        if ((word & kExpands) == 0) {
            *out = {word, c};
            return n;
        }
    }
    return 0;
}

// simpleWeight of a character whose word is not ignorable either (plain); 0 for any other unit.
template <bool AtStart = false>
[[gnu::always_inline]] inline int plainWeight(const Tables &t, const unsigned char *p, Weight *out)
{
    const int n = simpleWeight<AtStart>(t, p, out);
    return n > 0 && out->word != kIgnorable ? n : 0;
}

// The next weight of the string in the first pass. Most units are simple characters, read here, the
// ignorable ones (spaces and punctuation) passed over as the general reading passes them; the rest, and
// the end of the string, by the general reading, which starts from the same place.
inline Step nextWeight(const Tables &t, Walker *w, Weight *out)
{
    while (!w->ended && w->exp == nullptr) {
        const int n = simpleWeight(t, w->p, out);
        if (n == 0)
            break;
        w->p += n;
        w->ended = *w->p == 0;
        if (out->word != kIgnorable)
            return Step::weight;
    }
    return nextWeightGeneral(t, w, out);
}

// Whether the rest of both strings, from p1 and p2, holds only characters.
bool validRests(const Tables &t, const unsigned char *p1, const unsigned char *p2)
{
    return gl::mb::validPairByLead(*t.leads, t.tree, p1, p2);
}

// Skips the characters that both strings begin with and that weigh the same in both whatever follows:
// each one has a row and does not expand in the first pass, is followed by a character that the strings
// also share, so that neither string ends on it, and is no possible start of a collating element with
// that character (an element of more characters could reach past the shared bytes). False when a shared
// character is no character of the code set.
bool skipSharedStart(const Tables &t, Walker *a, Walker *b)
{
    const unsigned char *p1 = a->p;
    const unsigned char *p2 = b->p;
    size_t shared = 0;
    while (p1[shared] == p2[shared] && p1[shared] != 0)
        ++shared;
    const unsigned char *end = p1 + shared;
    const unsigned char *p = p1;
    gl_wchar c = 0;
    int n = p < end ? charAt(t, p, &c) : 0;
    while (n > 0 && p + n < end) {
        gl_wchar next = 0;
        const int nextLength = charAt(t, p + n, &next);
        if (nextLength < 0)
            return false;
        if (p + n + nextLength > end)
            break;
        uint16_t row = 0;
        if ((t.elements != nullptr && mayStartElement(*t.elements, c, next)) || !rowAt(t, p, n, c, &row) ||
            row > t.maxRow || (t.weights[row] & kExpands) != 0)
            break;
        p += n;
        c = next;
        n = nextLength;
    }
    if (n < 0)
        return false;
    a->p = p;
    b->p = p2 + (p - p1);
    return true;
}

bool walkable(gl_locale_obj *loc)
{
    return loc->coll_type == 1 && !loc->codepoint_coll && !gl::mb::singleByte(loc) && loc->pass_count > 0 &&
           forwardPass(loc, 0) && loc->weights[0] != nullptr && loc->max_row >= 0 && loc->coll_multi != nullptr &&
           gl::mb::minLength(loc) == 1 && loc->ctype_multi->root.flags != nullptr &&
           gl::glu::serving(loc, GL_LC_COLLATE, &fn_glu_ucs32coll) == nullptr;
}

// -1 or 1 for two values that differ, without a branch: which of two strings sorts first is as good as
// random, and a branch on it would be mispredicted half the time.
// (The sign of the difference, as arithmetic: a comparison is turned into a branch by the compiler.)
inline int order(unsigned a, unsigned b)
{
    return static_cast<int>(((static_cast<int64_t>(b) - static_cast<int64_t>(a)) >> 63) * -2 - 1);
}

// What walk answers when the general engine must decide.
constexpr int kUndecided = 2;

// Whether two strings may begin with the same character: their first bytes, and where those start a
// character of UTF-8's shape its bytes, are the same (false for strings of other code sets that differ
// in their second byte leaves them to a first step that decides them as the walk does).
inline bool mayBeginAlike(const unsigned char *p1, const unsigned char *p2)
{
    if (*p1 != *p2)
        return false;
    if (!gl::mb::headReadable(p1) || !gl::mb::headReadable(p2))
        return true;
    const uint32_t head1 = gl::mb::headOf(p1);
    const unsigned b = head1 & 0xFF;
    const unsigned n = 1 + ((b + 0x40) >> 8) + ((b + 0x20) >> 8);
    return ((head1 ^ gl::mb::headOf(p2)) & (0xFFFFFFFFu >> (32 - 8 * n))) == 0;
}

// The first pass walked with walkers from p1 and p2, where the first characters do not decide at once:
// from the strings' starts, or after first characters that were read as the walk reads them and left it
// undecided. Checked: the block check passed both strings, which need no check after.
[[gnu::noinline]] int walkOn(const Tables &t, const unsigned char *p1, const unsigned char *p2, bool checked)
{
    Walker a(p1);
    Walker b(p2);
    int decided = 0;
    // Most pairs differ in their first byte and share nothing to skip.
    const bool shareFirst = *a.p == *b.p && *a.p != 0;
    Step step1 = !shareFirst || skipSharedStart(t, &a, &b) ? Step::weight : Step::invalid;
    while (step1 == Step::weight) {
        Weight w1{};
        Weight w2{};
        step1 = nextWeight(t, &a, &w1);
        const Step step2 = step1 == Step::weight ? nextWeight(t, &b, &w2) : step1;
        if (step2 != Step::weight) {
            step1 = step2;
            break;
        }
        if (w1.word == 0 && w2.word == 0 && (a.ended || b.ended)) {
            if ((w1.tie == 0) == (w2.tie == 0))
                return kUndecided; // the first pass ends equal: the later passes decide
            decided = w1.tie == 0 ? -1 : 1;
            break;
        }
        const unsigned v1 = w1.word & kWeightMask;
        const unsigned v2 = w2.word & kWeightMask;
        if (v1 != v2) {
            decided = order(v1, v2);
            break;
        }
        if ((w1.word & kTieBreak) != 0 && w1.tie != w2.tie) {
            decided = order(w1.tie, w2.tie);
            break;
        }
    }
    if (step1 == Step::giveUp)
        return kUndecided;
    if (step1 == Step::invalid || (!checked && !validRests(t, a.p, b.p))) {
        errorWord(t.loc) = GL_ERR_INVALID_CHAR;
        return 0;
    }
    return decided;
}

// The comparison decided in the first pass: -1, 0 or 1 (0 with error 1 when either string holds an
// invalid character), or kUndecided, with nothing changed.
int walk(gl_locale_obj *loc, const char *s1, const char *s2)
{
    if (!walkable(loc))
        return kUndecided;
    Tables t{loc, loc->ctype_multi, &gl::mb::leadTable(loc->ctype_multi, loc->coll_multi), loc->weights[0],
             static_cast<uint32_t>(loc->max_row), nullptr};
    if (loc->elem_count > 0 && (t.elements = elementIndex(loc)) == nullptr)
        return kUndecided;
    const unsigned char *p1 = gl::mb::bytes(s1);
    const unsigned char *p2 = gl::mb::bytes(s2);
    // Pairs that may begin with the same character are left to the walk, which skips what they share.
    if (*p1 == 0 || *p2 == 0 || mayBeginAlike(p1, p2))
        return walkOn(t, p1, p2, false);
    // Most pairs begin with different plain characters whose weights differ, which decides them as the
    // first step of the walk would, without its walkers (the walk would skip nothing they begin with).
    // Where the block check is sure of both strings whole (most strings of a code set that keys its
    // characters as UTF-8 does), they are checked first: nothing is then left to check after, and their
    // first characters are read without a branch on their length.
    const bool checked = gl::mb::surelyValidPair(t.leads->utf8, p1, p2);
    Weight w1{};
    Weight w2{};
    int n1 = 0;
    int n2 = 0;
    if (checked) {
        n1 = plainWeight<true>(t, p1, &w1);
        n2 = n1 > 0 ? plainWeight<true>(t, p2, &w2) : 0;
    } else {
        n1 = plainWeight(t, p1, &w1);
        n2 = n1 > 0 ? plainWeight(t, p2, &w2) : 0;
    }
    const unsigned v1 = w1.word & kWeightMask;
    const unsigned v2 = w2.word & kWeightMask;
    if (n2 > 0) {
        if (v1 != v2 || ((w1.word & kTieBreak) != 0 && w1.tie != w2.tie)) {
            if (!checked && !validRests(t, p1 + n1, p2 + n2)) {
                errorWord(loc) = GL_ERR_INVALID_CHAR;
                return 0;
            }
            return v1 != v2 ? order(v1, v2) : order(w1.tie, w2.tie);
        }
        // Equal first weights: the walk goes on after them (a word 0 could end the pass there, which the
        // walk from the start decides).
        if (w1.word != 0)
            return walkOn(t, p1 + n1, p2 + n2, checked);
    }
    return walkOn(t, p1, p2, checked);
}

} // namespace

namespace gl::coll {

int compareTerminated(gl_locale_obj *loc, const char *s1, const char *s2)
{
    // Tables read whole leave nothing for gl_collation_load to do.
    if (loc->coll_deferred != nullptr && gl_collation_load(loc) != 0)
        return 0;
    if (ownConversion(loc, -1))
        if (const int decided = walk(loc, s1, s2); decided != kUndecided)
            return decided;
    return collateThroughWide(loc, s1, -1, s2, -1);
}

} // namespace gl::coll
