/*
 * wildmatch_list.cpp: matching a multibyte subject against a compiled LIKE/MATCHES pattern, character by
 * character in the client locale, optionally through the collation normaliser.
 *
 * The subject's trailing blanks are ignored: a one never takes one of them, a set met there ends the
 * walk (the end rule for the pattern decides), and when the pattern is used up only blanks (in the
 * normalising mode also ignorable sequences) may remain. Literal runs compare normalised subject text in
 * the normalising mode; ones and sets always take single characters as they stand.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch_internal.h"

relist *prev_relist = nullptr;
gl_wchar *prev_restr = nullptr;
int nprev_restr = 0;

namespace {

using namespace tsn::wildmatch;

constexpr int kMaxCharBytes = 4;
// Room for the output of one normalising step; a longer replacement is cut to it.
constexpr int kStepRoom = 64;

// Converts one character of the subject within min(n, 4) bytes and moves past it; at the end wc is 0.
// False for bytes that are not a character (with -202 set when report is true).
bool mbtowcInc(gl_locale_obj *loc, const char *&s, int &n, gl_wchar &wc, bool report = true)
{
    wc = 0;
    if (n <= 0 || *s == '\0')
        return true;
    int len = 1;
    wc = static_cast<unsigned char>(*s);
    if (loc != nullptr && !loc->single_byte) {
        len = gl_full_mbtowc(loc, &wc, s, std::min(n, kMaxCharBytes));
        if (len <= 0) {
            if (report)
                set_toerrno(errnum::kBadCharacter);
            return false;
        }
    }
    s += len;
    n -= len;
    return true;
}

bool subjectEnded(const char *s, int n) { return n <= 0 || *s == '\0'; }

bool blanksFrom(const gl_wchar *text, int from, int len)
{
    for (int i = from; i < len; ++i)
        if (!isBlank(text[i]))
            return false;
    return true;
}

// A set from its RE_SET_OPEN element: whether it accepts wc (0: the end of the subject, which a blank
// member or a range over the blank accepts), where the pattern goes on, and whether ']' closed it.
struct SetResult {
    bool accepted;
    bool closed;
    const relist *next;
};

bool sameChar(gl_wchar a, gl_wchar b, bool normalise)
{
    if (a == b || !normalise)
        return a == b;
    const gl_wchar x[2] = {a, 0}, y[2] = {b, 0};
    gl_locale_obj *loc = CheckRirEnv()->locale;
    // Without its collation tables a locale compares characters by value.
    if (loc == nullptr || gl_collation_load(loc) != 0 || loc->codepoint_coll)
        return gl_wcscmp(x, y) == 0;
    return gl_full_wcscoll(loc, x, y) == 0;
}

// Where the set at its RE_SET_OPEN element ends.
SetResult setEnd(const relist *open)
{
    const relist *e = open->next;
    while (e->type != RE_SET_CLOSE && e->type != RE_END)
        e = e->next;
    const bool closed = e->type == RE_SET_CLOSE;
    return {false, closed, closed ? e->next : e};
}

SetResult checkBracket(const relist *open, gl_wchar wc, bool normalise)
{
    const relist *e = open->next;
    bool negated = false;
    if (e->type == RE_SET_NOT) {
        negated = true;
        e = e->next;
    }
    bool hit = false;
    for (; e->type != RE_SET_CLOSE && e->type != RE_END; e = e->next) {
        if (e->type == RE_LITERAL && e->next->type == RE_RANGE && e->next->next->type == RE_LITERAL) {
            const gl_wchar lo = e->text[0], hi = e->next->next->text[0];
            hit = hit || (wc == 0 ? lo <= ' ' && hi >= ' ' : inRange(wc, lo, hi));
            e = e->next->next;
            continue;
        }
        const gl_wchar member = e->type == RE_RANGE ? '-' : e->text[0];
        hit = hit || (wc == 0 ? isBlank(member) : sameChar(wc, member, normalise));
    }
    const bool closed = e->type == RE_SET_CLOSE;
    return {hit != negated, closed, closed ? e->next : e};
}

} // namespace

// What a set answered for the characters below 256 in one locale and mode: matching tries a set at many
// positions, and a range asks the locale's collation twice.
struct reset_memo {
    const gl_locale_obj *loc;
    bool normalise;
    unsigned char known[32];
    unsigned char accepted[32];
};

namespace {

class ListMatcher {
public:
    ListMatcher(const char *subject, int slen, bool normalise, wcfifo *fifo)
        : loc_(CheckRirEnv()->locale), normalise_(normalise), fifo_(fifo)
    {
        if (normalise)
            ratio_ = get_char_ratio(loc_);
        blanksFrom_ = trailingBlanks(subject, slen);
    }

    // Walks subject and list together; at a many the rest of the list is tried at each later subject
    // position (before its trailing blanks) in turn, and a later many takes over as the only place to
    // retry, since the earlier one can only reach it further on.
    Outcome match(const char *s, int n, const relist *e)
    {
        const relist *rest = nullptr; // the list after the last many met
        const char *tried = nullptr;  // the subject position the rest was last tried at
        int triedN = 0;
        for (;;) {
            switch (walk(s, n, e)) {
            case Outcome::Match:
                return Outcome::Match;
            case Outcome::NoMatchAnywhere:
                return Outcome::NoMatchAnywhere;
            case Outcome::NoMatch: {
                if (rest == nullptr)
                    return Outcome::NoMatch;
                gl_wchar wc = 0;
                if (onlyBlanks(tried, triedN) || !next(tried, triedN, wc))
                    return Outcome::NoMatchAnywhere;
                break;
            }
            case Outcome::AtMany:
                while (e->type == RE_MANY)
                    e = e->next;
                if (e->type == RE_END)
                    return Outcome::Match;
                rest = e, tried = s, triedN = n;
                break;
            }
            if (!seekStart(tried, triedN, rest))
                return Outcome::NoMatchAnywhere;
            s = tried, n = triedN, e = rest;
        }
    }

private:
    // Matches up to the next many of the list (AtMany, with s and e there) or to a result.
    Outcome walk(const char *&s, int &n, const relist *&e)
    {
        while (e->type != RE_END && !subjectEnded(s, n)) {
            gl_wchar wc = 0;
            switch (e->type) {
            case RE_LITERAL:
                if (Outcome o = literal(s, n, e); o != Outcome::Match)
                    return o;
                e = e->next;
                continue;
            case RE_ONE:
                if (onlyBlanks(s, n))
                    return Outcome::NoMatch;
                if (!next(s, n, wc))
                    return Outcome::NoMatchAnywhere;
                e = e->next;
                continue;
            case RE_MANY:
                return Outcome::AtMany;
            case RE_SET_OPEN: {
                if (onlyBlanks(s, n))
                    return trailPattern(e);
                if (!next(s, n, wc))
                    return Outcome::NoMatchAnywhere;
                const SetResult set = setAt(e, wc);
                if (!set.closed)
                    return set.accepted && onlyBlanks(s, n) ? Outcome::Match : Outcome::NoMatch;
                if (!set.accepted)
                    return Outcome::NoMatch;
                e = set.next;
                continue;
            }
            default:
                return Outcome::NoMatch;
            }
        }
        if (e->type == RE_END)
            return subjectEnded(s, n) || restIgnorable(s, n) ? Outcome::Match : Outcome::NoMatch;
        return trailPattern(e);
    }

    // Moves s to the first position from s where the element after a many can start: for a literal of a
    // single-byte locale, only where its first character stands. False when there is none.
    bool seekStart(const char *&s, int &n, const relist *e) const
    {
        const int first = firstByteOf(e);
        if (first < 0)
            return true;
        const auto *at = static_cast<const char *>(
            s < blanksFrom_ ? std::memchr(s, first, static_cast<size_t>(blanksFrom_ - s)) : nullptr);
        if (at == nullptr)
            return false;
        n -= static_cast<int>(at - s);
        s = at;
        return true;
    }

    // The byte that must start the subject where element e can match, when e is a plain literal of a
    // single-byte locale that starts with a character other than a blank; else -1.
    int firstByteOf(const relist *e) const
    {
        if (e->type != RE_LITERAL || e->len == 0 || normalise_ || (loc_ != nullptr && !loc_->single_byte))
            return -1;
        const gl_wchar c = e->text[0];
        return c != 0 && c < 256 && !blank(c) ? static_cast<int>(c) : -1;
    }

    // A literal run at the subject position; on a match s and n move past the text it took.
    Outcome literal(const char *&s, int &n, const relist *e)
    {
        if (normalise_)
            return normalisedLiteral(s, n, e);
        const char *at = s;
        int left = n;
        for (int i = 0; i < e->len; ++i) {
            if (subjectEnded(at, left)) {
                if (!blanksFrom(e->text, i, e->len))
                    return Outcome::NoMatch;
                break;
            }
            gl_wchar wc = 0;
            if (!next(at, left, wc))
                return Outcome::NoMatchAnywhere;
            if (wc != e->text[i])
                return Outcome::NoMatch;
        }
        s = at;
        n = left;
        return Outcome::Match;
    }

    // Compares normalising steps of the subject with the run; the run must end where a step ends.
    Outcome normalisedLiteral(const char *&s, int &n, const relist *e)
    {
        flush_wcfifo(fifo_);
        const char *read = s;
        int left = n, consumed = 0;
        for (int i = 0; i < e->len;) {
            gl_wchar out[kStepRoom];
            int written = 0;
            normalize_first_elem(fifo_, nullptr, ratio_, &read, &left, out, kStepRoom, &written, &consumed);
            if (consumed < 0)
                return Outcome::NoMatchAnywhere;
            if (written == 0) {
                if (!blanksFrom(e->text, i, e->len))
                    return Outcome::NoMatch;
                break;
            }
            if (i + written > e->len || !std::equal(out, out + written, e->text + i))
                return Outcome::NoMatch;
            i += written;
        }
        s += consumed;
        n -= consumed;
        return Outcome::Match;
    }

    // The pattern is used up: what is left of the subject may only be blanks, and in the normalising mode
    // ignorable sequences.
    bool restIgnorable(const char *s, int n)
    {
        if (!normalise_)
            return onlyBlanks(s, n);
        flush_wcfifo(fifo_);
        int consumed = 0;
        while (!subjectEnded(s, n) || fifo_->count > 0) {
            gl_wchar out[kStepRoom];
            int written = 0;
            normalize_first_elem(fifo_, nullptr, ratio_, &s, &n, out, kStepRoom, &written, &consumed);
            if (consumed < 0)
                return false;
            if (!blanksFrom(out, 0, written))
                return false;
            if (written == 0)
                break;
        }
        return true;
    }

    // The subject is used up (or only blanks remain): the rest of the pattern must be manys, literal
    // blanks and sets that accept a blank.
    Outcome trailPattern(const relist *e)
    {
        while (e->type != RE_END) {
            if (e->type == RE_LITERAL) {
                if (!blanksFrom(e->text, 0, e->len))
                    return Outcome::NoMatch;
                e = e->next;
            } else if (e->type == RE_SET_OPEN) {
                const SetResult set = checkBracket(e, 0, normalise_);
                if (!set.accepted)
                    return Outcome::NoMatch;
                e = set.next;
            } else if (e->type == RE_MANY) {
                e = e->next;
            } else {
                return Outcome::NoMatch;
            }
        }
        return Outcome::Match;
    }

    // The set at its RE_SET_OPEN element for the character wc, remembered in the list for characters
    // below 256. The memo is a cache that does not change what the list means, so the list stays const
    // to its callers.
    SetResult setAt(const relist *open, gl_wchar wc) const
    {
        if (wc >= 256)
            return checkBracket(open, wc, normalise_);
        auto *e = const_cast<relist *>(open);
        if (e->memo == nullptr || e->memo->loc != loc_ || e->memo->normalise != normalise_) {
            if (e->memo == nullptr)
                e->memo = static_cast<reset_memo *>(std::malloc(sizeof(reset_memo)));
            if (e->memo == nullptr)
                return checkBracket(open, wc, normalise_);
            *e->memo = reset_memo{loc_, normalise_, {}, {}};
        }
        reset_memo &m = *e->memo;
        const unsigned char bit = static_cast<unsigned char>(1u << (wc % 8));
        if ((m.known[wc / 8] & bit) == 0) {
            SetResult r = checkBracket(open, wc, normalise_);
            m.known[wc / 8] |= bit;
            if (r.accepted)
                m.accepted[wc / 8] |= bit;
            return r;
        }
        SetResult r = setEnd(open);
        r.accepted = (m.accepted[wc / 8] & bit) != 0;
        return r;
    }

    // Where the subject's trailing blanks begin (its end when a character there is not valid, so that
    // the walk reaches it and reports it).
    const char *trailingBlanks(const char *s, int n) const
    {
        if (loc_ == nullptr || loc_->single_byte) {
            const char *end = s + strnlen(s, static_cast<size_t>(std::max(n, 0)));
            while (end > s && blank(static_cast<unsigned char>(end[-1])))
                --end;
            return end;
        }
        const char *tail = s;
        while (!subjectEnded(s, n)) {
            gl_wchar wc = 0;
            if (!mbtowcInc(loc_, s, n, wc, false))
                return s + n;
            if (!blank(wc))
                tail = s;
        }
        return tail;
    }

    // Whether only blanks remain from s (an invalid character there is no blank).
    bool onlyBlanks(const char *s, int n) const { return subjectEnded(s, n) || s >= blanksFrom_; }

    bool blank(gl_wchar wc) const
    {
        if (loc_ != nullptr && loc_->sb_class != nullptr)
            return wc <= 255 && (loc_->sb_class[wc] & GL_CLASS_BLANK) != 0;
        return isBlank(wc);
    }

    bool next(const char *&s, int &n, gl_wchar &wc) const { return mbtowcInc(loc_, s, n, wc); }

    gl_locale_obj *loc_;
    bool normalise_;
    wcfifo *fifo_;
    int ratio_ = 1;
    const char *blanksFrom_ = nullptr;
};

} // namespace

extern "C" {

int rrewildmatch(const char *subject, int slen, const relist *list, int normalise)
{
    if (subject == nullptr || list == nullptr)
        return 0;
    wcfifo *fifo = nullptr;
    if (normalise) {
        if (!gnormready())
            return 0;
        const int ratio = std::max(get_char_ratio(CheckRirEnv()->locale), static_cast<int>(gnormalizer.longest));
        fifo = init_wcfifo(std::max(slen, 0) + ratio + 1);
        if (fifo == nullptr) {
            set_toerrno(errnum::kNoMemory);
            return 0;
        }
    }
    ListMatcher matcher(subject, slen, normalise != 0, fifo);
    const int result = matcher.match(subject, slen, list) == Outcome::Match;
    destory_wcfifo(fifo);
    return result;
}

void rfreeprevpattern(void)
{
    rfreerelist(prev_relist);
    std::free(prev_restr);
    prev_relist = nullptr;
    prev_restr = nullptr;
    nprev_restr = 0;
}

} // extern "C"
