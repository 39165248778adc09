// The string handle: null versus empty, sharing, changes on a fresh buffer, and the null rules of the
// comparisons. The buffer (sstring.cpp) does the locale-aware work.
#include "objif/public/itstring.h"

#include <cstring>
#include <memory>

#include "objif/text/localeuse.h"
#include "objif/text/sstring.h"
#include "zodado/services/extfunc.h"

// Default-built, so it holds no buffer and Data() gives nullptr; ITString("") differs, for it owns
// a buffer with an empty text.
const ITString ITString::Null;

namespace {

ITSSString *bufferOf(const char *s)
{
    return s != nullptr ? new ITSSString(s) : nullptr;
}

// s converted from the code set of DB_LOCALE to the client locale's; a copy when either locale is unset,
// both name one code set, or the conversion fails.
ITSSString *convertedFromDatabase(const char *s)
{
    if (s == nullptr)
        return nullptr;
    LocaleUse loc;
    const char *client = loc->LocaleName();
    const char *database = _gl_ext_getenv("DB_LOCALE");
    // Only an answer of 1 leads to a conversion, so a failed check, which gives -1, also ends in a
    // plain copy.
    if (client == nullptr || database == nullptr || loc->NeedToConvertCodeset(client, database) != 1)
        return new ITSSString(s);
    // Room for the converted terminator too: the conversion writes it.
    const int bytes = static_cast<int>(std::strlen(s)) + 1;
    const int room = loc->SizeForCodesetConversion(client, database, bytes);
    // A size smaller than the source, the failure result -1 included, must not be used for the
    // allocation below.
    if (room < bytes)
        return new ITSSString(s);
    std::unique_ptr<char[]> converted(new char[static_cast<size_t>(room)]());
    if (loc->ConvertCodeset(converted.get(), s, client, database) != 0)
        return new ITSSString(s);
    return new ITSSString(converted.get());
}

// Two nulls are equal and a null differs from an empty text; same is called only when both sides
// have text.
int equalTexts(const ITSSString *a, const char *b, int (ITSSString::*same)(const char *) const)
{
    if (a == nullptr || b == nullptr)
        return a == nullptr && b == nullptr ? 1 : 0;
    return (a->*same)(b);
}

// Null sorts before text, the empty one included: null against "" gives 1, "" against null gives
// 0, and two nulls give 0.
int orderedTexts(const ITSSString *a, const char *b, int (ITSSString::*before)(const char *) const)
{
    if (a == nullptr)
        return b != nullptr ? 1 : 0;
    if (b == nullptr)
        return 0;
    return (a->*before)(b);
}

} // namespace

ITString::ITString() : buffer(nullptr) {}

ITString::ITString(const char *s) : buffer(bufferOf(s)) {}

ITString::ITString(const char *s, int convert) : buffer(convert != 0 ? convertedFromDatabase(s) : bufferOf(s)) {}

ITString::ITString(const ITString &other) : buffer(other.buffer)
{
    if (buffer != nullptr)
        buffer->AddRef();
}

ITString::~ITString()
{
    if (buffer != nullptr)
        buffer->Release();
}

ITString &ITString::operator=(const ITString &other)
{
    // Taking the new reference first keeps a self-assignment from giving up the last reference to
    // the buffer it is about to keep.
    if (other.buffer != nullptr)
        other.buffer->AddRef();
    if (buffer != nullptr)
        buffer->Release();
    buffer = other.buffer;
    return *this;
}

ITString &ITString::operator=(const char *s)
{
    // The copy is made before the old buffer is released, so s may point into this string's own
    // text.
    ITSSString *fresh = bufferOf(s);
    if (buffer != nullptr)
        buffer->Release();
    buffer = fresh;
    return *this;
}

// The pointer belongs to the buffer, not to the caller: a later append, trim, unquote or
// assignment on this handle may release the text behind it.
const char *ITString::Data() const
{
    return buffer != nullptr ? buffer->Text() : nullptr;
}

int ITString::Equal(const ITString &other) const
{
    return equalTexts(buffer, other.Data(), &ITSSString::equal);
}

int ITString::Equal(const char *other) const
{
    return equalTexts(buffer, other, &ITSSString::equal);
}

int ITString::EqualNoCase(const ITString &other) const
{
    return equalTexts(buffer, other.Data(), &ITSSString::equalNoCase);
}

int ITString::EqualNoCase(const char *other) const
{
    return equalTexts(buffer, other, &ITSSString::equalNoCase);
}

int ITString::LessThan(const ITString &other) const
{
    return orderedTexts(buffer, other.Data(), &ITSSString::lessThan);
}

int ITString::LessThan(const char *other) const
{
    return orderedTexts(buffer, other, &ITSSString::lessThan);
}

int ITString::LessThanNoCase(const ITString &other) const
{
    return orderedTexts(buffer, other.Data(), &ITSSString::lessThanNoCase);
}

int ITString::LessThanNoCase(const char *other) const
{
    return orderedTexts(buffer, other, &ITSSString::lessThanNoCase);
}

int ITString::Length() const
{
    return buffer != nullptr ? buffer->length() : 0;
}

int ITString::Size() const
{
    return buffer != nullptr ? buffer->Bytes() : 0;
}

ITString &ITString::Append(const char *s)
{
    if (s == nullptr)
        return *this;
    if (buffer == nullptr) {
        buffer = new ITSSString(s);
        return *this;
    }
    // Other handles may share the old buffer, so the change goes to a copy. The old one is
    // released last because s may point into it, as when a string is appended to itself.
    ITSSString *fresh = new ITSSString(buffer->Text());
    fresh->append(s);
    buffer->Release();
    buffer = fresh;
    return *this;
}

ITString &ITString::Append(const ITString &s)
{
    if (s.buffer == nullptr)
        return *this;
    if (buffer == nullptr)
        return *this = s;
    return Append(s.Data());
}

ITString &ITString::Trim(const char *c)
{
    if (buffer == nullptr || c == nullptr)
        return *this;
    ITSSString *fresh = new ITSSString(buffer->Text());
    // Cuts the text at the last occurrence of the character at c, dropping that character and what
    // follows it: "a.b.c" trimmed with "." becomes "a.b".
    fresh->trim(c);
    buffer->Release();
    buffer = fresh;
    return *this;
}

ITString &ITString::TrimWhite()
{
    if (buffer == nullptr)
        return *this;
    ITSSString *fresh = new ITSSString(buffer->Text());
    fresh->trimwhite();
    buffer->Release();
    buffer = fresh;
    return *this;
}

unsigned long long ITString::Hash() const
{
    unsigned long long h = 0;
    // For "ab" h is 97 after the first byte, then 97 ^ ((97 << 6) | (97 << 3) | 98) = 97 ^ 7018 =
    // 6923. A null and an empty text both give 0, though Equal tells them apart.
    for (const char *p = Data(); p != nullptr && *p != '\0'; ++p)
        h ^= (h << 6) | (h << 3) | static_cast<unsigned char>(*p);
    return h;
}

ITString ITString::GetToken(int &pos) const
{
    return buffer != nullptr ? buffer->getToken(pos) : Null;
}

int ITString::IsQuoted() const
{
    return buffer != nullptr ? buffer->isQuoted() : 0;
}

int ITString::Unquote()
{
    if (IsQuoted() == 0)
        return 0;
    ITSSString *fresh = new ITSSString(buffer->Text());
    fresh->unquote();
    buffer->Release();
    buffer = fresh;
    return 1;
}

const char *ITString::Scan(const char *c) const
{
    return buffer != nullptr && c != nullptr ? buffer->scan(c) : nullptr;
}
