// The locale wrapper's handle and its one process-wide instance. The handle forwards every operation
// unchanged to its ITLocaleImpl.
#include "objif/itlocale.h"
#include "objif/localeimpl.h"

namespace {

// The instance and the uses of it handed out and not given back. Not guarded: the interface belongs to
// one thread at a time.
ITLocale *pITLocaleObj = nullptr;
// Raised by each Current() and lowered by itLocaleRelease(). While it is above zero the instance
// exists; at zero pITLocaleObj is null.
unsigned long itLocaleRefcount = 0;

} // namespace

// Impl() casts without a check, so it depends on this constructor placing an ITLocaleImpl behind
// the base's pointer.
ITLocale::ITLocale() : ITErrorManager(new ITLocaleImpl) {}

// Each call counts as one use and needs one itLocaleRelease() in return. After two calls the count
// is 2; the first release returns 1, the second deletes the instance and returns 0, and a later
// Current() builds a new one.
const ITLocale *ITLocale::Current()
{
    if (pITLocaleObj == nullptr)
        pITLocaleObj = new ITLocale;
    // Counted only once the instance exists, so an exception from its construction leaves the
    // count at zero and the pointer null.
    ++itLocaleRefcount;
    // The caller borrows this pointer and must not delete it; itLocaleRelease() does that after
    // the last use.
    return pITLocaleObj;
}

// Returns the number of uses still out. Zero comes back both when this call ended the last use and
// when there was none to end.
unsigned long itLocaleRelease()
{
    // A release without a use handed out has nothing to give back.
    if (itLocaleRefcount == 0)
        return 0;
    if (--itLocaleRefcount != 0)
        return itLocaleRefcount;
    // From here on, pointers that Current() handed out earlier are dangling, which is why the
    // count must reach zero first.
    delete pITLocaleObj;
    // Without this reset the next Current() would take the deleted object for a live one and hand
    // it out.
    pITLocaleObj = nullptr;
    return 0;
}

// Gives the implementation as const, so the forwarding methods below can call only its const
// operations.
const ITLocaleImpl *ITLocale::Impl() const
{
    return static_cast<const ITLocaleImpl *>(impl);
}

// Users of Current() share one implementation object, so they all put this question to the same
// one.
int ITLocale::GetError() const
{
    return Impl()->GetError();
}

// Where a multibyte method takes two strings with their lengths, both pointers come first and the
// lengths follow.
int ITLocale::MCollate(const char *s1, const char *s2, int len1, int len2) const
{
    return Impl()->MCollate(s1, s2, len1, len2);
}

// The destination's length comes before the source's here, the reverse of WConcatenate. Both are
// plain ints, so a swapped pair compiles without complaint.
int ITLocale::MConcatenate(char *dst, const char *src, int dstLen, int srcLen) const
{
    return Impl()->MConcatenate(dst, src, dstLen, srcLen);
}

// The character sought is passed as a pointer and a length because a multibyte character can span
// several bytes; WScan takes a single code instead.
char *ITLocale::MScan(const char *s, const char *ch, int sLen, int chLen) const
{
    return Impl()->MScan(s, ch, sLen, chLen);
}

// No length for dst is passed, so the caller must make sure it has room for what is copied.
int ITLocale::MCopy(char *dst, const char *src, int srcLen) const
{
    return Impl()->MCopy(dst, src, srcLen);
}

int ITLocale::MComplSpanSize(const char *s1, const char *s2, int len1, int len2) const
{
    return Impl()->MComplSpanSize(s1, s2, len1, len2);
}

int ITLocale::MLength(const char *s, int len) const
{
    return Impl()->MLength(s, len);
}

char *ITLocale::MFindSubstr(const char *s1, const char *s2, int len1, int len2) const
{
    return Impl()->MFindSubstr(s1, s2, len1, len2);
}

// The limit n stands between the pointers and the two lengths, and the destination's length again
// precedes the source's.
int ITLocale::MNConcatenate(char *dst, const char *src, int n, int dstLen, int srcLen) const
{
    return Impl()->MNConcatenate(dst, src, n, dstLen, srcLen);
}

int ITLocale::MNCopy(char *dst, const char *src, int n, int srcLen) const
{
    return Impl()->MNCopy(dst, src, n, srcLen);
}

int ITLocale::MNTSBytes(const char *s, int len) const
{
    return Impl()->MNTSBytes(s, len);
}

int ITLocale::MNTSLength(const char *s, int len) const
{
    return Impl()->MNTSLength(s, len);
}

char *ITLocale::MSpan(const char *s1, const char *s2, int len1, int len2) const
{
    return Impl()->MSpan(s1, s2, len1, len2);
}

char *ITLocale::MRScan(const char *s, const char *ch, int sLen, int chLen) const
{
    return Impl()->MRScan(s, ch, sLen, chLen);
}

int ITLocale::MSpanSize(const char *s1, const char *s2, int len1, int len2) const
{
    return Impl()->MSpanSize(s1, s2, len1, len2);
}

int ITLocale::WCollate(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return Impl()->WCollate(s1, s2, len1, len2);
}

// The source's length comes first here, unlike in MConcatenate, so arguments cannot be carried
// over from the multibyte call unchanged.
int ITLocale::WConcatenate(unsigned int *dst, const unsigned int *src, int srcLen, int dstLen) const
{
    return Impl()->WConcatenate(dst, src, srcLen, dstLen);
}

unsigned int *ITLocale::WScan(const unsigned int *s, unsigned int ch, int sLen) const
{
    return Impl()->WScan(s, ch, sLen);
}

int ITLocale::WCopy(unsigned int *dst, const unsigned int *src, int srcLen) const
{
    return Impl()->WCopy(dst, src, srcLen);
}

int ITLocale::WComplSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return Impl()->WComplSpanSize(s1, s2, len1, len2);
}

// Takes no length, unlike MLength, so the end of the string has to be found from its contents.
int ITLocale::WLength(const unsigned int *s) const
{
    return Impl()->WLength(s);
}

// Keeps the wide order, source length before destination length, where MNConcatenate has them the
// other way round.
int ITLocale::WNConcatenate(unsigned int *dst, const unsigned int *src, int n, int srcLen, int dstLen) const
{
    return Impl()->WNConcatenate(dst, src, n, srcLen, dstLen);
}

int ITLocale::WNCopy(unsigned int *dst, const unsigned int *src, int n, int srcLen) const
{
    return Impl()->WNCopy(dst, src, n, srcLen);
}

int ITLocale::WNTSLength(const unsigned int *s, int len) const
{
    return Impl()->WNTSLength(s, len);
}

unsigned int *ITLocale::WSpan(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return Impl()->WSpan(s1, s2, len1, len2);
}

unsigned int *ITLocale::WRScan(const unsigned int *s, unsigned int ch, int sLen) const
{
    return Impl()->WRScan(s, ch, sLen);
}

int ITLocale::WSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return Impl()->WSpanSize(s1, s2, len1, len2);
}

unsigned int *ITLocale::WFindSubstr(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return Impl()->WFindSubstr(s1, s2, len1, len2);
}

// The character tests come in pairs: this form passes the bytes of a character string and a
// length, the other a single wide character code. The argument list alone picks the overload.
int ITLocale::IsUpper(const char *s, int len) const
{
    return Impl()->IsUpper(s, len);
}

int ITLocale::IsUpper(unsigned int ch) const
{
    return Impl()->IsUpper(ch);
}

int ITLocale::IsLower(const char *s, int len) const
{
    return Impl()->IsLower(s, len);
}

int ITLocale::IsLower(unsigned int ch) const
{
    return Impl()->IsLower(ch);
}

int ITLocale::IsAlpha(const char *s, int len) const
{
    return Impl()->IsAlpha(s, len);
}

int ITLocale::IsAlpha(unsigned int ch) const
{
    return Impl()->IsAlpha(ch);
}

int ITLocale::IsDigit(const char *s, int len) const
{
    return Impl()->IsDigit(s, len);
}

int ITLocale::IsDigit(unsigned int ch) const
{
    return Impl()->IsDigit(ch);
}

int ITLocale::IsAlnum(const char *s, int len) const
{
    return Impl()->IsAlnum(s, len);
}

int ITLocale::IsAlnum(unsigned int ch) const
{
    return Impl()->IsAlnum(ch);
}

int ITLocale::IsSpace(const char *s, int len) const
{
    return Impl()->IsSpace(s, len);
}

int ITLocale::IsSpace(unsigned int ch) const
{
    return Impl()->IsSpace(ch);
}

int ITLocale::IsCntrl(const char *s, int len) const
{
    return Impl()->IsCntrl(s, len);
}

int ITLocale::IsCntrl(unsigned int ch) const
{
    return Impl()->IsCntrl(ch);
}

int ITLocale::IsPunct(const char *s, int len) const
{
    return Impl()->IsPunct(s, len);
}

int ITLocale::IsPunct(unsigned int ch) const
{
    return Impl()->IsPunct(ch);
}

int ITLocale::IsGraph(const char *s, int len) const
{
    return Impl()->IsGraph(s, len);
}

int ITLocale::IsGraph(unsigned int ch) const
{
    return Impl()->IsGraph(ch);
}

int ITLocale::IsPrint(const char *s, int len) const
{
    return Impl()->IsPrint(s, len);
}

int ITLocale::IsPrint(unsigned int ch) const
{
    return Impl()->IsPrint(ch);
}

int ITLocale::IsXDigit(const char *s, int len) const
{
    return Impl()->IsXDigit(s, len);
}

int ITLocale::IsXDigit(unsigned int ch) const
{
    return Impl()->IsXDigit(ch);
}

int ITLocale::IsBlank(const char *s, int len) const
{
    return Impl()->IsBlank(s, len);
}

int ITLocale::IsBlank(unsigned int ch) const
{
    return Impl()->IsBlank(ch);
}

// srcBytes is handed on by reference, so the implementation can set the caller's variable in
// addition to returning a value.
unsigned short ITLocale::ToUpper(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const
{
    return Impl()->ToUpper(dst, src, srcBytes, srcLen);
}

unsigned short ITLocale::ToLower(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const
{
    return Impl()->ToLower(dst, src, srcBytes, srcLen);
}

// The wide form has no buffers: the converted character is the return value.
unsigned int ITLocale::ToUpper(unsigned int ch) const
{
    return Impl()->ToUpper(ch);
}

unsigned int ITLocale::ToLower(unsigned int ch) const
{
    return Impl()->ToLower(ch);
}

// The destination's length precedes the source's, as it does in WToMString.
int ITLocale::MToWString(unsigned int *dst, const char *src, int dstLen, int srcLen) const
{
    return Impl()->MToWString(dst, src, dstLen, srcLen);
}

unsigned int ITLocale::MToWChar(const char *s, int len) const
{
    return Impl()->MToWChar(s, len);
}

int ITLocale::WToMString(char *dst, const unsigned int *src, int dstLen, int srcLen) const
{
    return Impl()->WToMString(dst, src, dstLen, srcLen);
}

// Nothing tells the implementation how large dst is, so the caller must provide room for the
// longest multibyte character that may result.
int ITLocale::WToMChar(char *dst, const unsigned int ch) const
{
    return Impl()->WToMChar(dst, ch);
}

int ITLocale::MCharBytes() const
{
    return Impl()->MCharBytes();
}

int ITLocale::MCharLen(const char *s, int len) const
{
    return Impl()->MCharLen(s, len);
}

char *ITLocale::MNextChar(const char *s, int len) const
{
    return Impl()->MNextChar(s, len);
}

char *ITLocale::MPrevChar(const char *start, const char *pos) const
{
    return Impl()->MPrevChar(start, pos);
}

const char *ITLocale::LocaleName() const
{
    return Impl()->LocaleName();
}

// Neither buffer comes with a length, so dst must be large enough beforehand. The target codeset
// is named before the source, matching the order of the buffers.
int ITLocale::ConvertCodeset(char *dst, const char *src, const char *target, const char *source) const
{
    return Impl()->ConvertCodeset(dst, src, target, source);
}

int ITLocale::NeedToConvertCodeset(const char *spec1, const char *spec2) const
{
    return Impl()->NeedToConvertCodeset(spec1, spec2);
}

// Names target before source as ConvertCodeset does, so the same pair can be passed to both in the
// same order.
int ITLocale::SizeForCodesetConversion(const char *target, const char *source, int n) const
{
    return Impl()->SizeForCodesetConversion(target, source, n);
}

// The date is the int returned, whereas FormatDate takes its date through a pointer.
int ITLocale::ConvertDate(const ITString &text, const ITString &format) const
{
    return Impl()->ConvertDate(text, format);
}

ITString ITLocale::FormatDate(const int *date, const ITString &format) const
{
    return Impl()->FormatDate(date, format);
}

dtime ITLocale::ConvertDatetime(const ITString &text, const ITString &format) const
{
    return Impl()->ConvertDatetime(text, format);
}

ITString ITLocale::FormatDatetime(const dtime *value, const ITString &format) const
{
    return Impl()->FormatDatetime(value, format);
}

decimal ITLocale::ConvertNumber(const ITString &text, const ITString &format) const
{
    return Impl()->ConvertNumber(text, format);
}

ITString ITLocale::FormatNumber(const decimal *value, const ITString &format) const
{
    return Impl()->FormatNumber(value, format);
}

// Has the same signature as ConvertNumber, so the compiler cannot tell when one is called in place
// of the other.
decimal ITLocale::ConvertMoney(const ITString &text, const ITString &format) const
{
    return Impl()->ConvertMoney(text, format);
}

ITString ITLocale::FormatMoney(const decimal *value, const ITString &format) const
{
    return Impl()->FormatMoney(value, format);
}
