/*
 * wildmatch_engine.cpp: the byte and wide LIKE/MATCHES engines, one algorithm over counted texts of
 * either character type, walking subject and pattern together.
 *
 * A many tries the rest of the pattern at each subject position, the end of the subject included, so
 * that "x" LIKE "% " holds as "x" LIKE "x " does. When the rest fails at every position, no earlier many
 * can do better by starting later, so only the last many met is ever retried: the match is a loop with
 * one place to go back to, in constant stack and never exponential in time, however many wildcards
 * the pattern holds.
 */
#include <cstdlib>
#include <vector>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch_internal.h"

namespace {

using namespace tsn::wildmatch;

// A MATCHES character set scanned from its '[': its length in the pattern and whether ']' closed it.
template <typename Ch>
struct CharSet {
    const Ch *body = nullptr;
    long bodyLength = 0;
    long length = 0;
    bool closed = false;
    bool negated = false;

    // Whether the set accepts c; with ended, whether it accepts the end of the subject (a blank).
    bool accepts(gl_wchar c, bool ended) const
    {
        bool hit = false;
        // A '-' right after a literal character joins it to the next character as a range; a '-' right
        // after a range (whose last character is a literal) is a member, and the character after that
        // member is a literal again.
        bool afterLiteral = false;
        for (long i = 0; i < bodyLength && !hit;) {
            const gl_wchar lo = body[i];
            if (lo == '-' && afterLiteral) {
                hit = ended ? isBlank(lo) : c == lo;
                afterLiteral = false;
                i += 1;
            } else if (i + 2 < bodyLength && body[i + 1] == '-') {
                const gl_wchar hi = body[i + 2];
                hit = ended ? lo <= ' ' && hi >= ' ' : inRange(c, lo, hi);
                afterLiteral = true;
                i += 3;
            } else {
                hit = ended ? isBlank(lo) : c == lo;
                afterLiteral = true;
                i += 1;
            }
        }
        return hit != negated;
    }
};

template <typename Ch>
CharSet<Ch> scanSet(const Ch *p, long pn)
{
    CharSet<Ch> set;
    long i = 1;
    if (i < pn && p[i] == '^') {
        set.negated = true;
        ++i;
    }
    set.body = p + i;
    while (i < pn && p[i] != 0 && p[i] != ']')
        ++i;
    set.bodyLength = (p + i) - set.body;
    set.closed = i < pn && p[i] == ']';
    set.length = set.closed ? i + 1 : i;
    return set;
}

template <typename Ch>
class Engine {
public:
    Engine(Ch many, Ch one, Ch esc) : many_(many), one_(one), esc_(esc), sets_(many == '*') {}

    // Walks subject and pattern together. At a many the rest of the pattern is tried at each later
    // subject position in turn; a later many takes over as the only place to retry, since the earlier
    // one can only reach it further on.
    Outcome match(const Ch *s, long sn, const Ch *p, long pn) const
    {
        const Ch *rest = nullptr; // the pattern after the last many met
        long restN = 0;
        const Ch *tried = nullptr; // the subject position the rest was last tried at
        long triedN = 0;
        for (;;) {
            switch (walk(s, sn, p, pn)) {
            case Outcome::Match:
                return Outcome::Match;
            case Outcome::NoMatchAnywhere:
                return Outcome::NoMatchAnywhere;
            case Outcome::NoMatch:
                if (rest == nullptr)
                    return Outcome::NoMatch;
                if (ended(tried, triedN))
                    return Outcome::NoMatchAnywhere;
                ++tried, --triedN;
                break;
            case Outcome::AtMany:
                while (!ended(p, pn) && *p == many_)
                    ++p, --pn;
                if (ended(p, pn))
                    return Outcome::Match;
                rest = p, restN = pn, tried = s, triedN = sn;
                break;
            }
            s = tried, sn = triedN, p = rest, pn = restN;
        }
    }

private:
    static bool ended(const Ch *t, long n) { return n <= 0 || *t == 0; }

    // Matches up to the next many of the pattern (AtMany, with s and p there) or to a result.
    Outcome walk(const Ch *&s, long &sn, const Ch *&p, long &pn) const
    {
        while (!ended(s, sn)) {
            if (ended(p, pn))
                return Outcome::NoMatch;
            const Ch c = *p;
            if (c == esc_) {
                if (const Escape e = escapeAt(p, pn); e != Escape::Literal)
                    return endOf(e);
                if (*s != p[1])
                    return Outcome::NoMatch;
                ++s, --sn, p += 2, pn -= 2;
                continue;
            }
            if (c == many_)
                return Outcome::AtMany;
            if (sets_ && c == '[') {
                const CharSet<Ch> set = scanSet(p, pn);
                const bool accepted = set.accepts(*s, false);
                if (!set.closed)
                    return accepted && ended(s + 1, sn - 1) ? Outcome::Match : Outcome::NoMatch;
                if (!accepted)
                    return Outcome::NoMatch;
                ++s, --sn, p += set.length, pn -= set.length;
                continue;
            }
            if (c != one_ && c != *s)
                return Outcome::NoMatch;
            ++s, --sn, ++p, --pn;
        }
        return restMatchesEnd(p, pn);
    }

    // The escape rule at an escape character of the pattern.
    Escape escapeAt(const Ch *p, long pn) const
    {
        const bool present = pn > 1 && p[1] != 0;
        return escapeRule(present, present ? p[1] : 0, esc_, many_, one_, sets_);
    }

    // How the match ends at an escape that takes no character literally.
    static Outcome endOf(Escape e) { return e == Escape::EndsPattern ? Outcome::Match : Outcome::NoMatchAnywhere; }

    // The subject is used up: the rest of the pattern must be manys, blanks, escaped blanks and sets
    // that accept a blank.
    Outcome restMatchesEnd(const Ch *p, long pn) const
    {
        while (!ended(p, pn)) {
            const Ch c = *p;
            if (c == esc_) {
                if (const Escape e = escapeAt(p, pn); e != Escape::Literal)
                    return endOf(e);
                if (!isBlank(p[1]))
                    return Outcome::NoMatch;
                p += 2, pn -= 2;
            } else if (sets_ && c == '[') {
                const CharSet<Ch> set = scanSet(p, pn);
                if (!set.accepts(0, true))
                    return Outcome::NoMatch;
                p += set.length, pn -= set.length;
            } else if (c == many_ || isBlank(c)) {
                ++p, --pn;
            } else {
                return Outcome::NoMatch;
            }
        }
        return Outcome::Match;
    }

    Ch many_, one_, esc_;
    bool sets_;
};

long wideLength(const gl_wchar *s)
{
    long n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// A NUL-terminated text of the client locale as wide characters; false when it is not in the code set.
bool toWide(const char *text, std::vector<gl_wchar> &out)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    const size_t n = std::char_traits<char>::length(text);
    out.assign(n + 1, 0);
    if (loc == nullptr) {
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(text[i]);
        return true;
    }
    return loc->mbstowcs_fp(loc, out.data(), text, static_cast<int>(n + 1)) >= 0;
}

} // namespace

extern "C" {

int rescfixstrmatch(const char *subject, int slen, const char *pattern, int plen, int many, int one, int esc)
{
    if (CheckGenInit() == nullptr) {
        set_toerrno(errnum::kNoMemory);
        return 0;
    }
    if (subject == nullptr || pattern == nullptr)
        return 0;
    using Byte = unsigned char;
    const Engine<Byte> engine(static_cast<Byte>(many), static_cast<Byte>(one), static_cast<Byte>(esc));
    return engine.match(reinterpret_cast<const Byte *>(subject), slen, reinterpret_cast<const Byte *>(pattern),
                        plen) == Outcome::Match;
}

int rescwildmatch(const gl_wchar *subject, const gl_wchar *pattern, gl_wchar many, gl_wchar one, gl_wchar esc)
{
    if (CheckGenInit() == nullptr) {
        set_toerrno(errnum::kNoMemory);
        return 0;
    }
    if (subject == nullptr || pattern == nullptr)
        return 0;
    const Engine<gl_wchar> engine(many, one, esc);
    return engine.match(subject, wideLength(subject), pattern, wideLength(pattern)) == Outcome::Match;
}

int rwildmatch(const char *subject, const char *pattern, int many, int one)
{
    if (subject == nullptr || pattern == nullptr)
        return -1;
    (void)chkglsinit();
    std::vector<gl_wchar> s, p;
    try {
        if (!toWide(subject, s) || !toWide(pattern, p))
            return -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return rescwildmatch(s.data(), p.data(), static_cast<gl_wchar>(many), static_cast<gl_wchar>(one), '\\');
}

} // extern "C"
