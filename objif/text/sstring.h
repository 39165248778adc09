// sstring.h: the shared text buffer behind ITString (itstring.h). Strings that share a buffer never
// change it: a change goes to a fresh buffer. Locale-aware operations take a use of the process's
// ITLocale and give it back before they return.
#ifndef TSN_OBJIF_SSTRING_H
#define TSN_OBJIF_SSTRING_H

#include "objif/public/itstring.h"
#include "objif/objects/recycler.h"

class ITSSString {
public:
    TSN_IT_RECYCLED
    // A buffer with a copy of s (count 1).
    explicit ITSSString(const char *s);
    // A buffer with a copy of the first n bytes of s.
    ITSSString(const char *s, int n);
    ITSSString(const ITSSString &) = delete;
    ITSSString &operator=(const ITSSString &) = delete;
    // The string of the first n bytes of s (up to a NUL among them), made without a terminated copy first.
    static ITString StringOf(const char *s, int n);
    // into made StringOf(s, n); a short text goes into into's own buffer when no other string shares it,
    // so a value that takes text after text allocates nothing.
    static void Assign(ITString &into, const char *s, int n);

    // In line: every copy and assignment of a string counts here.
    long AddRef() { return ++refcount; }
    // The count left; at 0 the buffer is gone.
    long Release()
    {
        if (--refcount != 0)
            return refcount;
        delete this;
        return 0;
    }

    const char *Text() const { return text; }
    int Bytes() const;

    void append(const char *s);
    void trim(const char *c);
    void trimwhite();
    int equal(const char *s) const;
    int lessThan(const char *s) const;
    int equalNoCase(const char *s) const;
    int lessThanNoCase(const char *s) const;
    int length() const;
    const char *scan(const char *c) const;
    ITString getToken(int &pos) const;
    int isQuoted() const;
    int unquote();

private:
    ~ITSSString();
    // Takes text (made with new[]) as the buffer's text of n bytes, in the buffer itself when it is short.
    void adopt(char *made, int n);

    // Texts shorter than this live in the buffer object itself: most values are short, and each one read
    // then costs one allocation, not two.
    static constexpr int kLocal = 40;
    char *text;
    long refcount = 1;
    char local[kLocal];
};

#endif // TSN_OBJIF_SSTRING_H
