// mbstring.cpp: multibyte strings ended by the code set's terminator: copy, append, character and
// substring search, spans, positional access and replacement, and cutting trailing blanks.

#include <algorithm>
#include <cstring>

#include "zodado/glu/gluroute.h"
#include "zodado/multibyte/mbstring_internal.h"

using namespace gl::mbs;
namespace mb = gl::mb;

namespace {

// The address after the first n characters of s, stopping early at the terminator; NULL on an
// invalid character.
const char *afterChars(gl_locale_obj *loc, const char *s, int n)
{
    const char *p = s;
    for (int i = 0; i < n && !mb::atTerminator(loc, mb::bytes(p)); ++i) {
        const int length = charAt(loc, p, -1);
        if (length < 0)
            return nullptr;
        p += length;
    }
    return p;
}

// Writes the bytes from..to of src and a terminator at dst.
void copyTerminated(gl_locale_obj *loc, char *dst, const char *from, const char *to)
{
    std::memmove(dst, from, static_cast<size_t>(to - from));
    gl_mbsterm(loc, dst + (to - from));
}

// The first character of s at or after from that equals the character of n bytes at ch; NULL with the
// error word 0 when none, NULL with error 1 on an invalid character.
const char *findChar(gl_locale_obj *loc, const char *from, const char *ch, int n)
{
    for (const char *p = from; !mb::atTerminator(loc, mb::bytes(p));) {
        const int length = charAt(loc, p, -1);
        if (length < 0)
            return nullptr;
        if (length == n && std::memcmp(p, ch, static_cast<size_t>(n)) == 0)
            return p;
        p += length;
    }
    *_gl_ext_errno(loc) = 0;
    return nullptr;
}

// The search for one character: the plug-in's when it serves LC_CTYPE (it is handed the LC_COLLATE
// locale handle, as its search expects), else the walk of the byte tree.
class CharSearch {
public:
    CharSearch(gl_locale_obj *loc, const char *ch)
        : loc_(loc), ch_(ch), plugin_(gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbschr) != nullptr)
    {
        if (!plugin_)
            length_ = charAt(loc, ch, -1);
    }

    // False when the character sought is invalid (error 1); the plug-in judges that itself.
    bool usable() const { return plugin_ || length_ >= 0; }

    // The first match at or after from; NULL with the error word 0 when none.
    const char *from(const char *from) const
    {
        if (!plugin_)
            return findChar(loc_, from, ch_, length_);
        void *collate = loc_->glu_locale[GL_LC_COLLATE - 2];
        return gl::glu::call(loc_, fn_glu_mbschr, collate, from, -1, ch_, kLongestChar);
    }

    // The bytes from a match to the character after it.
    int matchLength() const { return plugin_ ? std::max(gl_full_mblen(loc_, ch_, kLongestChar), 1) : length_; }

private:
    gl_locale_obj *loc_;
    const char *ch_;
    bool plugin_;
    int length_ = -1;
};

// The start of the run of trailing blanks (blank and not control) of s, or NULL when there is none or
// s holds an invalid character.
char *trailingBlanks(gl_locale_obj *loc, char *s)
{
    char *run = nullptr;
    for (char *p = s; !mb::atTerminator(loc, mb::bytes(p));) {
        int length = 0;
        const int mask = mb::classAt(loc, mb::bytes(p), -1, &length);
        if (mask < 0) {
            fail(loc, GL_ERR_INVALID_CHAR);
            return nullptr;
        }
        const bool blank = (mask & GL_CLASS_BLANK) != 0 && (mask & GL_CLASS_CNTRL) == 0;
        if (!blank)
            run = nullptr;
        else if (run == nullptr)
            run = p;
        p += length;
    }
    return run;
}

} // namespace

extern "C" {

char *gl_full_mbscpy(gl_locale_obj *loc, char *dst, const char *src)
{
    if (dst == nullptr || src == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    const int total = gl_mbsbytes(loc, src);
    if (total == 0)
        return nullptr;
    std::memmove(dst, src, static_cast<size_t>(total));
    return dst;
}

char *gl_full_mbscat(gl_locale_obj *loc, char *dst, const char *src)
{
    if (dst == nullptr || src == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    const int at = contentBytes(loc, dst);
    const int total = gl_mbsbytes(loc, src);
    if (at < 0 || total == 0)
        return nullptr;
    std::memmove(dst + at, src, static_cast<size_t>(total));
    return dst;
}

char *gl_mbsncpy(gl_locale_obj *loc, char *dst, const char *src, int n)
{
    if (dst == nullptr || src == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (n < 0)
        return none(loc, kErrNegative);
    const char *end = afterChars(loc, src, n);
    if (end == nullptr)
        return nullptr;
    copyTerminated(loc, dst, src, end);
    return dst;
}

char *gl_mbsncat(gl_locale_obj *loc, char *dst, const char *src, int n)
{
    if (dst == nullptr || src == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (n < 0)
        return none(loc, kErrNegative);
    const int at = contentBytes(loc, dst);
    const char *end = at < 0 ? nullptr : afterChars(loc, src, n);
    if (end == nullptr)
        return nullptr;
    copyTerminated(loc, dst + at, src, end);
    return dst;
}

char *gl_full_mbschr(gl_locale_obj *loc, const char *s, const char *ch)
{
    if (s == nullptr || ch == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    const CharSearch search(loc, ch);
    return search.usable() ? at(search.from(s)) : nullptr;
}

char *gl_full_mbsrchr(gl_locale_obj *loc, const char *s, const char *ch)
{
    if (s == nullptr || ch == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    int &error = *_gl_ext_errno(loc);
    error = 0;
    if (mb::singleByte(loc)) // the terminator is never a match, as in the multibyte walk
        return *ch == '\0' ? nullptr : std::strrchr(at(s), *ch);
    const CharSearch search(loc, ch);
    if (!search.usable())
        return nullptr;
    const char *last = nullptr;
    for (const char *p = search.from(s); p != nullptr; p = search.from(p + search.matchLength()))
        last = p;
    return error == 0 ? at(last) : nullptr;
}

int gl_full_mbscspn(gl_locale_obj *loc, const char *s, const char *set)
{
    if (s == nullptr || set == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    ValueSet values;
    if (!values.fromTerminated(loc, set))
        return -1;
    const int offset = spanOf(loc, s, -1, values, false);
    return offset < 0 ? -1 : countTo(loc, s, offset);
}

int gl_full_mbsspn(gl_locale_obj *loc, const char *s, const char *set)
{
    if (s == nullptr || set == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    ValueSet values;
    if (!values.fromTerminated(loc, set))
        return -1;
    const int offset = spanOf(loc, s, -1, values, true);
    return offset < 0 ? -1 : countTo(loc, s, offset);
}

char *gl_full_mbspbrk(gl_locale_obj *loc, const char *s, const char *set)
{
    if (s == nullptr || set == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    ValueSet values;
    if (!values.fromTerminated(loc, set))
        return nullptr;
    *_gl_ext_errno(loc) = 0;
    const int offset = spanOf(loc, s, -1, values, false);
    if (offset < 0 || mb::atTerminator(loc, mb::bytes(s + offset)))
        return nullptr;
    return at(s + offset);
}

char *gl_full_mbsmbs(gl_locale_obj *loc, const char *s, const char *sub)
{
    if (s == nullptr || sub == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    const int m = contentBytes(loc, sub);
    if (m < 0)
        return nullptr;
    *_gl_ext_errno(loc) = 0;
    for (const char *p = s; !mb::atTerminator(loc, mb::bytes(p));) {
        if (bytesAt(p, sub, m))
            return at(p);
        const int length = charAt(loc, p, -1);
        if (length < 0)
            return nullptr;
        p += length;
    }
    return nullptr;
}

char *gl_full_getmbsi(gl_locale_obj *loc, const char *s, int i)
{
    if (s == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (i < 0)
        return none(loc, kErrNegative);
    const char *p = s;
    for (int k = 0; k < i; ++k) {
        // Stepping past the terminator would leave the string.
        if (mb::atTerminator(loc, mb::bytes(p)))
            return none(loc, kErrNegative);
        const int length = charAt(loc, p, -1);
        if (length < 0)
            return nullptr;
        p += length;
    }
    return at(p);
}

char *gl_full_putmbsi(gl_locale_obj *loc, char *s, int i, const char *ch)
{
    if (s == nullptr || ch == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_putmbsi))
        return gl::glu::call(loc, fn_glu_putmbsi, handle, s, i, ch);
    char *p = gl_full_getmbsi(loc, s, i);
    if (p == nullptr)
        return nullptr;
    if (mb::atTerminator(loc, mb::bytes(p)))
        return none(loc, kErrNegative);
    const int oldLength = charAt(loc, p, -1);
    const int newLength = oldLength < 0 ? -1 : charAt(loc, ch, -1);
    if (newLength < 0)
        return nullptr;
    const int rest = gl_mbsbytes(loc, p + oldLength);
    if (rest == 0)
        return nullptr;
    auto *scratch = static_cast<char *>(_gl_alloc_ptr(static_cast<size_t>(newLength + rest + 4)));
    if (scratch == nullptr)
        return none(loc, GL_ERR_NOMEM);
    std::memcpy(scratch, ch, static_cast<size_t>(newLength));
    std::memcpy(scratch + newLength, p + oldLength, static_cast<size_t>(rest));
    std::memcpy(p, scratch, static_cast<size_t>(newLength + rest));
    _gl_free_ptr(scratch);
    return p;
}

char *gl_mbsntstrunc(gl_locale_obj *loc, char *s)
{
    if (s == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    char *run = trailingBlanks(loc, s);
    if (run != nullptr)
        gl_mbsterm(loc, run);
    return run;
}

void gl_wcsntstrunc(gl_locale_obj *loc, gl_wchar *ws)
{
    if (ws == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return;
    }
    gl_wchar *run = nullptr;
    for (gl_wchar *w = ws; *w != 0; ++w) {
        if ((mb::wideClassOf(loc, *w) & GL_CLASS_SPACE) == 0)
            run = nullptr;
        else if (run == nullptr)
            run = w;
    }
    if (run != nullptr)
        *run = 0;
}

} // extern "C"
