// The locale wrapper's work: each operation clears the error word of the thread's locale object and hands
// the call to the locale library, or answers it from the byte tables of a single-byte locale.
#include "objif/text/localeimpl.h"

#include <climits>
#include <cstring>

#include "genlib/locale/cvwrap.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "oslib/locale/localeenv.h"
#include "zodado/services/extfunc.h"
#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/gllocale.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"

namespace {

// Formatted value text must fit this buffer with its terminator.
constexpr int kValueTextSize = 50;

// The locale object of the calling thread's current environment, set up on first use.
gl_locale_obj *threadLocale()
{
    gl_locale_obj *loc = tsn_get_gl_locale_thread();
    // The setup runs only when the thread has no object yet, and the object is fetched again only
    // after the setup reports success with 0.
    if (loc == nullptr && chkglsinit() == 0)
        loc = tsn_get_gl_locale_thread();
    return loc;
}

// The locale for an operation, its error word cleared; null when no locale can be had.
gl_locale_obj *beginOperation()
{
    gl_locale_obj *loc = threadLocale();
    // Clearing here means that an error found after an operation comes from that operation and not
    // from an earlier one.
    if (loc != nullptr)
        *_gl_ext_errno(loc) = 0;
    return loc;
}

// Runs work on the thread's locale object with the error word cleared, or returns failed when
// there is no object. Result is named explicitly where the failure value alone would give the
// wrong type, as with nullptr for a char * result.
template <class Result, class Work>
Result withLocale(Result failed, Work work)
{
    gl_locale_obj *loc = beginOperation();
    return loc != nullptr ? work(loc) : failed;
}

// Must come after beginOperation, which would otherwise wipe the error again.
void setError(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
}

// Single-byte locales answer classes, case and navigation from the object's byte tables.
bool byteTables(const gl_locale_obj *loc)
{
    // The three tables are demanded together because one answer serves both classOf, which reads
    // the class table, and caseOf, which reads the case maps. If one is missing, the callers turn
    // to the library functions.
    return loc->single_byte != 0 && loc->sb_class != nullptr && loc->sb_toupper != nullptr &&
           loc->sb_tolower != nullptr;
}

int classOf(const char *s, int len, int mask)
{
    return withLocale(0, [&](gl_locale_obj *loc) {
        if (!byteTables(loc))
            return _tsn_gl_im_ismctype(loc, s, len, mask) != 0 ? 1 : 0;
        // With the tables a length must be given: a negative one does not mean "up to the
        // terminator" here but counts as a cut character, just as 0 does.
        if (len < 1) {
            setError(loc, GL_ERR_CHAR_CUT);
            return 0;
        }
        // One common bit is enough, so a mask that joins two classes matches a character of
        // either; the result is brought down to 1 or 0.
        return (loc->sb_class[static_cast<unsigned char>(s[0])] & mask) != 0 ? 1 : 0;
    });
}

int classOf(unsigned int ch, int mask)
{
    return withLocale(0, [&](gl_locale_obj *loc) {
        if (!byteTables(loc))
            return _gl_im_iswctype(loc, ch, mask) != 0 ? 1 : 0;
        // The byte tables are indexed by one byte's value, so a larger code must be turned away
        // before the lookup.
        if (ch > 255) {
            setError(loc, GL_ERR_INVALID_CHAR);
            return 0;
        }
        return (loc->sb_class[ch] & mask) != 0 ? 1 : 0;
    });
}

// The case of the multibyte character at src: the bytes written, the source's bytes in srcBytes.
unsigned short caseOf(char *dst, const char *src, unsigned short &srcBytes, int srcLen, bool upper)
{
    // Set before the locale is asked for, so that the caller reads 0 and not a stale count when
    // there is no locale or the source is cut.
    srcBytes = 0;
    return withLocale<unsigned short>(0, [&](gl_locale_obj *loc) -> unsigned short {
        if (!byteTables(loc)) {
            const int packed = upper ? _tsn_gl_im_tomupper(loc, dst, src, srcLen)
                                     : _tsn_gl_im_tomlower(loc, dst, src, srcLen);
            // The library packs both counts into one int: the low byte holds the bytes written and
            // the next byte the bytes read. A result of 0x0203 means 2 bytes read and 3 written.
            srcBytes = static_cast<unsigned short>((packed >> 8) & 0xFF);
            return static_cast<unsigned short>(packed & 0xFF);
        }
        if (srcLen < 1) {
            setError(loc, GL_ERR_CHAR_CUT);
            return 0;
        }
        const unsigned char *map = upper ? loc->sb_toupper : loc->sb_tolower;
        // One byte is written and no terminator; a caller that wants a string must supply it, as
        // LoweredChar in sstring.cpp does with its zeroed buffer.
        dst[0] = static_cast<char>(map[static_cast<unsigned char>(src[0])]);
        srcBytes = 1;
        return 1;
    });
}

unsigned int caseOf(unsigned int ch, bool upper)
{
    // The failure result is ch itself, so without a locale the character comes back unchanged, as
    // it does for a code beyond the byte tables.
    return withLocale(ch, [&](gl_locale_obj *loc) {
        if (!byteTables(loc))
            return upper ? _gl_im_towupper(loc, ch) : _gl_im_towlower(loc, ch);
        if (ch > 255) {
            setError(loc, GL_ERR_INVALID_CHAR);
            return ch;
        }
        return static_cast<unsigned int>((upper ? loc->sb_toupper : loc->sb_tolower)[ch]);
    });
}

// The text of the value at value into a buffer of kValueTextSize bytes; an empty string when there is
// no value or the formatter fails.
template <class Format>
ITString formatted(const void *value, Format format)
{
    // The formatter runs only for a non-null value, so the format callbacks may use the value's
    // pointer without a check of their own.
    return withLocale(ITString(""), [&](gl_locale_obj *loc) {
        if (value == nullptr) {
            setError(loc, GL_ERR_NULL_ARG);
            return ITString("");
        }
        // Room for 49 bytes of text and the terminator.
        char text[kValueTextSize] = {};
        return format(text) == 0 ? ITString(text) : ITString("");
    });
}

// A value parsed from text into a zeroed record, which stays zeroed when the text does not parse.
template <class Record, class Parse>
Record parsed(const ITString &text, Parse parse)
{
    // The record lives outside the lambda and is filled through the captured reference; the int
    // that withLocale returns carries nothing. With no locale the lambda does not run and the
    // zeroed record is the answer.
    Record value{};
    withLocale(0, [&](gl_locale_obj *loc) {
        // A null text has nothing to parse.
        if (text.Data() == nullptr) {
            setError(loc, GL_ERR_NULL_ARG);
            return 0;
        }
        // A parser may have filled part of the record before it failed, so the record is zeroed
        // again. The caller cannot tell a parsed zero from a failure by the value alone.
        if (parse(&value) != 0)
            value = Record{};
        return 0;
    });
    return value;
}

// The length of a text given with a length: a negative one means up to the terminator, and a null
// text is empty.
size_t lengthOf(const char *s, int len)
{
    if (s == nullptr)
        return 0;
    return len < 0 ? std::strlen(s) : static_cast<size_t>(len);
}

// Byte order of the two texts within their lengths, a shorter text first when it starts the other.
int byteOrder(const char *s1, int len1, const char *s2, int len2)
{
    // For "ab" and "abc", both with length -1, the lengths are 2 and 3, the common 2 bytes are
    // equal, and the shorter text gives -1.
    const size_t n1 = lengthOf(s1, len1), n2 = lengthOf(s2, len2);
    const size_t common = n1 < n2 ? n1 : n2;
    // With nothing in common memcmp is skipped, which also keeps a null text from reaching it,
    // since lengthOf gives 0 for null.
    const int order = common > 0 ? std::memcmp(s1, s2, common) : 0;
    if (order != 0)
        return order < 0 ? -1 : 1;
    return n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
}

} // namespace

ITLocaleImpl::ITLocaleImpl() = default;

int ITLocaleImpl::GetError() const
{
    // Uses threadLocale and not beginOperation, which would clear the very word to be read. The
    // word belongs to the thread's locale object, so it must be read before another operation
    // starts. Without a locale the answer is 0, the same as for no error.
    gl_locale_obj *loc = threadLocale();
    return loc != nullptr ? *_gl_ext_errno(loc) : 0;
}

// An order has no spare value to report a failure with, so without a locale the texts are compared
// by their bytes instead of returning a failure code.
int ITLocaleImpl::MCollate(const char *s1, const char *s2, int len1, int len2) const
{
    gl_locale_obj *loc = beginOperation();
    if (loc == nullptr)
        return byteOrder(s1, len1, s2, len2);
    // The collation must be loaded before the next line looks at codepoint_coll and mbfscoll_fp,
    // which choose the comparison.
    gl_collation_load(loc);
    if (loc->codepoint_coll != 0 || loc->mbfscoll_fp == nullptr)
        return _tsn_gl_mbscmp(loc, s1, len1, s2, len2);
    return loc->mbfscoll_fp(loc, s1, len1, s2, len2);
}

int ITLocaleImpl::MConcatenate(char *dst, const char *src, int dstLen, int srcLen) const
{
    // The interface takes both lengths at the end, while the library wants each one next to its
    // own text; the calls below reorder them in the same way.
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbscat(loc, dst, dstLen, src, srcLen); });
}

char *ITLocaleImpl::MScan(const char *s, const char *ch, int sLen, int chLen) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_mbschr(loc, s, sLen, ch, chLen); });
}

int ITLocaleImpl::MCopy(char *dst, const char *src, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbscpy(loc, dst, src, srcLen); });
}

int ITLocaleImpl::MComplSpanSize(const char *s1, const char *s2, int len1, int len2) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbscspn(loc, s1, len1, s2, len2); });
}

int ITLocaleImpl::MLength(const char *s, int len) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) {
        if (!byteTables(loc))
            return _tsn_gl_im_mbfslen(loc, s, len);
        // In a single-byte locale characters and bytes are the same number, so a given length is
        // returned without looking at s. For -1 the terminator is taken off the byte count: "abc"
        // gives 4 - 1 = 3. Only -1 has this meaning; other negative lengths come back as they are.
        return len != -1 ? len : gl_mbsbytes(loc, s) - gl_mb_loc_min(loc);
    });
}

char *ITLocaleImpl::MFindSubstr(const char *s1, const char *s2, int len1, int len2) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_mbsmbs(loc, s1, len1, s2, len2); });
}

int ITLocaleImpl::MNConcatenate(char *dst, const char *src, int n, int dstLen, int srcLen) const
{
    // The limit n stands before the lengths in the interface but goes last to the library.
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbsncat(loc, dst, dstLen, src, srcLen, n); });
}

int ITLocaleImpl::MNCopy(char *dst, const char *src, int n, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbsncpy(loc, dst, src, srcLen, n); });
}

int ITLocaleImpl::MNTSBytes(const char *s, int len) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbsntsbytes(loc, s, len); });
}

int ITLocaleImpl::MNTSLength(const char *s, int len) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbsntslen(loc, s, len); });
}

char *ITLocaleImpl::MSpan(const char *s1, const char *s2, int len1, int len2) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_mbspbrk(loc, s1, len1, s2, len2); });
}

char *ITLocaleImpl::MRScan(const char *s, const char *ch, int sLen, int chLen) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_mbsrchr(loc, s, sLen, ch, chLen); });
}

int ITLocaleImpl::MSpanSize(const char *s1, const char *s2, int len1, int len2) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_mbsspn(loc, s1, len1, s2, len2); });
}

int ITLocaleImpl::WCollate(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    // Written out instead of using withLocale because a missing locale still gets an answer: the
    // code point comparison takes no locale object, so it serves both that case and a locale that
    // collates by code point.
    gl_locale_obj *loc = beginOperation();
    if (loc == nullptr)
        return _tsn_gl_wcfscmp(s1, len1, s2, len2);
    gl_collation_load(loc);
    if (loc->codepoint_coll != 0)
        return _tsn_gl_wcfscmp(s1, len1, s2, len2);
    return _tsn_gl_full_wcscoll(loc, s1, len1, s2, len2);
}

// Here srcLen comes before dstLen, the reverse of MConcatenate. Both are int, so the compiler does
// not notice a swap; WNConcatenate has the same order.
int ITLocaleImpl::WConcatenate(unsigned int *dst, const unsigned int *src, int srcLen, int dstLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcscat(loc, dst, dstLen, src, srcLen); });
}

unsigned int *ITLocaleImpl::WScan(const unsigned int *s, unsigned int ch, int sLen) const
{
    return withLocale<unsigned int *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_wcschr(loc, s, sLen, ch); });
}

int ITLocaleImpl::WCopy(unsigned int *dst, const unsigned int *src, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcscpy(loc, dst, src, srcLen); });
}

int ITLocaleImpl::WComplSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcscspn(loc, s1, len1, s2, len2); });
}

int ITLocaleImpl::WLength(const unsigned int *s) const
{
    // Called only to clear the error word. The count itself needs no locale object, so this
    // operation also answers without one.
    beginOperation();
    return gl_wcslen(s);
}

int ITLocaleImpl::WNConcatenate(unsigned int *dst, const unsigned int *src, int n, int srcLen, int dstLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcsncat(loc, dst, dstLen, src, srcLen, n); });
}

int ITLocaleImpl::WNCopy(unsigned int *dst, const unsigned int *src, int n, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcsncpy(loc, dst, src, srcLen, n); });
}

int ITLocaleImpl::WNTSLength(const unsigned int *s, int len) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcsntslen(loc, s, len); });
}

unsigned int *ITLocaleImpl::WSpan(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return withLocale<unsigned int *>(nullptr,
                                      [&](gl_locale_obj *loc) { return _tsn_gl_wcspbrk(loc, s1, len1, s2, len2); });
}

unsigned int *ITLocaleImpl::WRScan(const unsigned int *s, unsigned int ch, int sLen) const
{
    return withLocale<unsigned int *>(nullptr, [&](gl_locale_obj *loc) { return _tsn_gl_wcsrchr(loc, s, sLen, ch); });
}

int ITLocaleImpl::WSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) { return _tsn_gl_wcsspn(loc, s1, len1, s2, len2); });
}

unsigned int *ITLocaleImpl::WFindSubstr(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const
{
    return withLocale<unsigned int *>(nullptr,
                                      [&](gl_locale_obj *loc) { return _tsn_gl_wcswcs(loc, s1, len1, s2, len2); });
}

// Each class has two forms: one for the character at s, with len bytes available, and one for a
// wide character code. They differ only in the mask handed to classOf, and both give 0 when no
// locale can be had.
int ITLocaleImpl::IsUpper(const char *s, int len) const { return classOf(s, len, GL_CLASS_UPPER); }
int ITLocaleImpl::IsUpper(unsigned int ch) const { return classOf(ch, GL_CLASS_UPPER); }
int ITLocaleImpl::IsLower(const char *s, int len) const { return classOf(s, len, GL_CLASS_LOWER); }
int ITLocaleImpl::IsLower(unsigned int ch) const { return classOf(ch, GL_CLASS_LOWER); }
int ITLocaleImpl::IsAlpha(const char *s, int len) const { return classOf(s, len, GL_CLASS_ALPHA); }
int ITLocaleImpl::IsAlpha(unsigned int ch) const { return classOf(ch, GL_CLASS_ALPHA); }
int ITLocaleImpl::IsDigit(const char *s, int len) const { return classOf(s, len, GL_CLASS_DIGIT); }
int ITLocaleImpl::IsDigit(unsigned int ch) const { return classOf(ch, GL_CLASS_DIGIT); }
// The joined mask accepts a character that has either class bit.
int ITLocaleImpl::IsAlnum(const char *s, int len) const { return classOf(s, len, GL_CLASS_ALPHA | GL_CLASS_DIGIT); }
int ITLocaleImpl::IsAlnum(unsigned int ch) const { return classOf(ch, GL_CLASS_ALPHA | GL_CLASS_DIGIT); }
int ITLocaleImpl::IsSpace(const char *s, int len) const { return classOf(s, len, GL_CLASS_SPACE); }
int ITLocaleImpl::IsSpace(unsigned int ch) const { return classOf(ch, GL_CLASS_SPACE); }
int ITLocaleImpl::IsCntrl(const char *s, int len) const { return classOf(s, len, GL_CLASS_CNTRL); }
int ITLocaleImpl::IsCntrl(unsigned int ch) const { return classOf(ch, GL_CLASS_CNTRL); }
int ITLocaleImpl::IsPunct(const char *s, int len) const { return classOf(s, len, GL_CLASS_PUNCT); }
int ITLocaleImpl::IsPunct(unsigned int ch) const { return classOf(ch, GL_CLASS_PUNCT); }
int ITLocaleImpl::IsGraph(const char *s, int len) const { return classOf(s, len, GL_CLASS_GRAPH); }
int ITLocaleImpl::IsGraph(unsigned int ch) const { return classOf(ch, GL_CLASS_GRAPH); }
int ITLocaleImpl::IsPrint(const char *s, int len) const { return classOf(s, len, GL_CLASS_PRINT); }
int ITLocaleImpl::IsPrint(unsigned int ch) const { return classOf(ch, GL_CLASS_PRINT); }
int ITLocaleImpl::IsXDigit(const char *s, int len) const { return classOf(s, len, GL_CLASS_XDIGIT); }
int ITLocaleImpl::IsXDigit(unsigned int ch) const { return classOf(ch, GL_CLASS_XDIGIT); }
int ITLocaleImpl::IsBlank(const char *s, int len) const { return classOf(s, len, GL_CLASS_BLANK); }
int ITLocaleImpl::IsBlank(unsigned int ch) const { return classOf(ch, GL_CLASS_BLANK); }

// Returns the bytes written to dst and puts the bytes read from src into srcBytes. The two can
// differ in a multibyte locale, so a loop must advance each side by its own count.
unsigned short ITLocaleImpl::ToUpper(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const
{
    return caseOf(dst, src, srcBytes, srcLen, true);
}

unsigned short ITLocaleImpl::ToLower(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const
{
    return caseOf(dst, src, srcBytes, srcLen, false);
}

unsigned int ITLocaleImpl::ToUpper(unsigned int ch) const { return caseOf(ch, true); }
unsigned int ITLocaleImpl::ToLower(unsigned int ch) const { return caseOf(ch, false); }

int ITLocaleImpl::MToWString(unsigned int *dst, const char *src, int dstLen, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) {
        // The locale object's own conversion function comes first; the single-byte and multibyte
        // library functions are the fallback when it has none. In each call the source length goes
        // before the destination length, the reverse of this method's parameters.
        if (loc->mbfstowcfs_fp != nullptr)
            return loc->mbfstowcfs_fp(loc, dst, src, srcLen, dstLen);
        return loc->single_byte != 0 ? _tsn_gl_is_mbfstowcfs(loc, dst, src, srcLen, dstLen)
                                     : _tsn_gl_im_mbfstowcfs(loc, dst, src, srcLen, dstLen);
    });
}

unsigned int ITLocaleImpl::MToWChar(const char *s, int len) const
{
    return withLocale(0u, [&](gl_locale_obj *loc) {
        gl_wchar wide = 0;
        // A failure gives 0, which is also the code of the null character; only the error word can
        // tell the two apart.
        return _tsn_gl_full_mbtowc(loc, &wide, s, len) < 0 ? 0u : wide;
    });
}

int ITLocaleImpl::WToMString(char *dst, const unsigned int *src, int dstLen, int srcLen) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) {
        return loc->single_byte != 0 ? _tsn_gl_is_wcstombs(loc, dst, src, srcLen, dstLen)
                                     : _tsn_gl_full_wcstombs(loc, dst, src, srcLen, dstLen);
    });
}

int ITLocaleImpl::WToMChar(char *dst, const unsigned int ch) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) {
        if (loc->single_byte == 0)
            return gl_full_wctomb(loc, dst, ch);
        // A single-byte locale writes one byte and no terminator, so the returned 1 is what tells
        // the caller how far dst was filled.
        dst[0] = static_cast<char>(ch & 0xFF);
        return 1;
    });
}

int ITLocaleImpl::MCharBytes() const
{
    // Without a locale the answer is 1 and not -1, so that the result still works as a size per
    // character.
    return withLocale(1, [](gl_locale_obj *loc) { return gl_mb_loc_max(loc); });
}

int ITLocaleImpl::MCharLen(const char *s, int len) const
{
    return withLocale(-1, [&](gl_locale_obj *loc) {
        // Character length and navigation test single_byte alone and not byteTables: they need no
        // table, since each character is one byte.
        if (loc->single_byte == 0)
            return _tsn_gl_full_mblen(loc, s, len);
        // Null is tested before the length, so it gives 0 with no error set, whatever len is. Text
        // with no bytes left is the error case and gives -1, which characterBytes in localeuse.h
        // turns into a step of one byte.
        if (s == nullptr)
            return 0;
        if (len > 0)
            return 1;
        setError(loc, GL_ERR_CHAR_CUT);
        return -1;
    });
}

char *ITLocaleImpl::MNextChar(const char *s, int len) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) -> char * {
        if (loc->single_byte == 0)
            return _tsn_gl_full_mbsnext(loc, s, len);
        // With len 1 the result points just past the given bytes, so a caller has to lower its
        // remaining length before it reads there.
        if (len > 0)
            return const_cast<char *>(s + 1);
        setError(loc, GL_ERR_CHAR_CUT);
        return nullptr;
    });
}

char *ITLocaleImpl::MPrevChar(const char *start, const char *pos) const
{
    return withLocale<char *>(nullptr, [&](gl_locale_obj *loc) -> char * {
        if (loc->single_byte == 0)
            return gl_full_mbsprev(loc, start, pos);
        if (start == nullptr || pos == nullptr) {
            setError(loc, GL_ERR_NULL_ARG);
            return nullptr;
        }
        // The first character has none before it, so pos must lie strictly after start; with pos
        // equal to start the result is null and the error is set.
        if (pos <= start) {
            setError(loc, GL_ERR_NOT_AFTER_START);
            return nullptr;
        }
        return const_cast<char *>(pos - 1);
    });
}

const char *ITLocaleImpl::LocaleName() const
{
    // Read straight from the environment, without touching the locale object or the error word.
    // The result can be null, and convertedFromDatabase in itstring.cpp tests for that before
    // using it.
    return _gl_ext_getenv("CLIENT_LOCALE");
}

int ITLocaleImpl::ConvertCodeset(char *dst, const char *src, const char *target, const char *source) const
{
    return withLocale(-1, [&](gl_locale_obj *) {
        // The whole text, its terminator included, in one piece; the caller sized dst for it.
        gl_cv_state state{};
        state.reset = 1;
        state.end = 1;
        char *out = dst;
        char *in = const_cast<char *>(src);
        // The converter is given no real limit, so dst must already be large enough.
        // convertedFromDatabase gets the size from SizeForCodesetConversion, passing the text's
        // bytes with the terminator counted, and takes a result of 0 as success.
        int room = INT_MAX;
        return tsn_gl_cv_mconv(&state, &out, &room, target, &in, nullptr, source);
    });
}

int ITLocaleImpl::NeedToConvertCodeset(const char *spec1, const char *spec2) const
{
    // The lambda ignores the locale object, but withLocale still sets up the environment and
    // clears the error word. The result -1 means no locale could be had, so callers should compare
    // with 1 and not just with 0.
    return withLocale(-1, [&](gl_locale_obj *) { return tsn_gl_conv_needed(spec1, spec2); });
}

int ITLocaleImpl::SizeForCodesetConversion(const char *target, const char *source, int n) const
{
    // The target comes first and the source second, the same order as in ConvertCodeset; swapping
    // them would size the buffer for the opposite conversion.
    return withLocale(-1, [&](gl_locale_obj *) { return tsn_gl_cv_outbuflen(target, source, n); });
}

int ITLocaleImpl::ConvertDate(const ITString &text, const ITString &format) const
{
    // A text that is null or does not parse gives 0, the zeroed value that parsed returns.
    const int32_t date = parsed<int32_t>(text, [&](int32_t *out) {
        return tsn_gl_convert_date(out, text.Data(), format.Data());
    });
    return static_cast<int>(date);
}

ITString ITLocaleImpl::FormatDate(const int *date, const ITString &format) const
{
    // The formatter takes a pointer to int32_t, so the int is copied into one. The 0 used for a
    // null date is never formatted: the original pointer goes to formatted, which reports the null
    // and returns an empty string.
    int32_t value = date != nullptr ? *date : 0;
    return formatted(date, [&](char *text) { return tsn_gl_format_date(text, kValueTextSize, &value, format.Data()); });
}

dtime ITLocaleImpl::ConvertDatetime(const ITString &text, const ITString &format) const
{
    return parsed<dtime>(text, [&](dtime *out) { return tsn_gl_convert_datetime(out, text.Data(), format.Data()); });
}

ITString ITLocaleImpl::FormatDatetime(const dtime *value, const ITString &format) const
{
    // The copy is made before the null check inside formatted, hence the test here. The formatter
    // works on the copy and does not get the caller's const value.
    dtime copy = value != nullptr ? *value : dtime{};
    return formatted(value, [&](char *text) { return tsn_gl_format_datetime(text, kValueTextSize, &copy, format.Data()); });
}

decimal ITLocaleImpl::ConvertNumber(const ITString &text, const ITString &format) const
{
    return parsed<decimal>(text, [&](decimal *out) { return tsn_gl_convert_number(out, text.Data(), format.Data()); });
}

ITString ITLocaleImpl::FormatNumber(const decimal *value, const ITString &format) const
{
    // No copy is needed here: value is passed on as it is, and the lambda runs only after
    // formatted has found it non-null.
    return formatted(value, [&](char *text) { return tsn_gl_format_number(text, kValueTextSize, value, format.Data()); });
}

decimal ITLocaleImpl::ConvertMoney(const ITString &text, const ITString &format) const
{
    // Shares the failure rule of ConvertNumber: a zeroed decimal comes back when the text is null,
    // does not parse, or no locale can be had.
    return parsed<decimal>(text, [&](decimal *out) { return tsn_gl_convert_money(out, text.Data(), format.Data()); });
}

ITString ITLocaleImpl::FormatMoney(const decimal *value, const ITString &format) const
{
    // Text that the formatter cannot fit or produce comes back as an empty string, not a null one,
    // so Data() on the result is still usable.
    return formatted(value, [&](char *text) { return tsn_gl_format_money(text, kValueTextSize, value, format.Data()); });
}
