// itstring.h: the string of the C++ interface. Copies share one reference-counted buffer; every change
// makes a fresh buffer first, so it never shows through another copy. The null string (no buffer) is
// not the empty string. Comparison, case, length, trimming, scanning and tokens follow the client
// locale of the calling thread.
#ifndef TSN_IT_STRING_H
#define TSN_IT_STRING_H

#include <iosfwd>

class ITSSString;

class ITString {
public:
    ITString();
    ITString(const char *s);
    // With convert non-zero the text is converted from the code set of DB_LOCALE to the client's.
    ITString(const char *s, int convert);
    ITString(const ITString &other);
    ~ITString();
    ITString &operator=(const ITString &other);
    ITString &operator=(const char *s);

    // The text, or a null pointer for the null string.
    const char *Data() const;
    operator const char *() const { return Data(); }

    int Equal(const ITString &other) const;
    int Equal(const char *other) const;
    int EqualNoCase(const ITString &other) const;
    int EqualNoCase(const char *other) const;
    int LessThan(const ITString &other) const;
    int LessThan(const char *other) const;
    int LessThanNoCase(const ITString &other) const;
    int LessThanNoCase(const char *other) const;

    // Characters; bytes.
    int Length() const;
    int Size() const;

    ITString &Append(const char *s);
    ITString &Append(const ITString &s);
    // Ends the text at the last occurrence of the character c.
    ITString &Trim(const char *c);
    ITString &TrimWhite();
    unsigned long long Hash() const;
    // The token at byte position pos, which moves past it; the null string when none is left.
    ITString GetToken(int &pos) const;
    int IsQuoted() const;
    int Unquote();
    // The first occurrence of the character c, or a null pointer.
    const char *Scan(const char *c) const;

    static const ITString Null;

private:
    friend class ITSSString;
    ITSSString *buffer;
};

// The ? placeholders of a statement text outside quoted strings and comments (-- to the end of the
// line, /* to */).
int itCountQuestionMarks(const char *text);

std::ostream &operator<<(std::ostream &out, const ITString &s);
std::istream &operator>>(std::istream &in, ITString &s);

#endif // TSN_IT_STRING_H
