// localeuse.h: what the string code shares about the locale: a use of the process's ITLocale held for
// the length of one operation, and the step from one character of a text to the next.
#ifndef TSN_OBJIF_LOCALEUSE_H
#define TSN_OBJIF_LOCALEUSE_H

#include "objif/public/itlocale.h"

class LocaleUse {
public:
    LocaleUse() : loc(ITLocale::Current()) {}
    ~LocaleUse() { itLocaleRelease(); }
    LocaleUse(const LocaleUse &) = delete;
    LocaleUse &operator=(const LocaleUse &) = delete;
    const ITLocale *operator->() const { return loc; }
    const ITLocale &operator*() const { return *loc; }

private:
    const ITLocale *loc;
};

// The bytes of the character at p, of which remaining bytes are left in the text (at least 1). A byte
// that starts no valid character within them counts as a character of its own, so that every walk moves
// on and never reads past the text.
inline int characterBytes(const ITLocale &loc, const char *p, int remaining)
{
    const int n = loc.MCharLen(p, remaining);
    return n >= 1 && n <= remaining ? n : 1;
}

#endif // TSN_OBJIF_LOCALEUSE_H
