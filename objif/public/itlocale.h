// itlocale.h: the locale services of the C++ interface, in the locale of the calling thread's current
// locale environment, asked for anew at every call: comparing, scanning, measuring, copying and joining
// multibyte and wide strings, character classes and case, conversion between the multibyte and wide forms
// and between code sets, and DATE, DATETIME, number and money text.
//
// Lengths are int counts of bytes for multibyte text and of characters for wide text (a wide character
// is an unsigned int); -1 means up to the terminator. A failure shows in the result and in the locale's
// error word, which GetError() reads until the next operation clears it.
//
// There is one ITLocale per process: ITLocale::Current() hands out a use of it, itLocaleRelease() gives
// one back, and the last one given back deletes it.
#ifndef TSN_IT_LOCALE_H
#define TSN_IT_LOCALE_H

#include "datetime.h"
#include "decimal.h"
#include "iterrmgr.h"
#include "itstring.h"

class ITLocaleImpl;

// The operations, each as OP(result, name, (parameters), (arguments)): the handle and its implementation
// object ITLocaleImpl declare this one list, and the handle forwards each operation unchanged.
#define TSN_IT_LOCALE_OPERATIONS(OP) \
    /* The locale's error word after the last operation. */ \
    OP(int, GetError, (), ()) \
    /* Multibyte strings. */ \
    OP(int, MCollate, (const char *s1, const char *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(int, MConcatenate, (char *dst, const char *src, int dstLen, int srcLen), (dst, src, dstLen, srcLen)) \
    OP(char *, MScan, (const char *s, const char *ch, int sLen, int chLen), (s, ch, sLen, chLen)) \
    OP(int, MCopy, (char *dst, const char *src, int srcLen), (dst, src, srcLen)) \
    OP(int, MComplSpanSize, (const char *s1, const char *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(int, MLength, (const char *s, int len), (s, len)) \
    OP(char *, MFindSubstr, (const char *s1, const char *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(int, MNConcatenate, (char *dst, const char *src, int n, int dstLen, int srcLen), (dst, src, n, dstLen, srcLen)) \
    OP(int, MNCopy, (char *dst, const char *src, int n, int srcLen), (dst, src, n, srcLen)) \
    OP(int, MNTSBytes, (const char *s, int len), (s, len)) \
    OP(int, MNTSLength, (const char *s, int len), (s, len)) \
    OP(char *, MSpan, (const char *s1, const char *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(char *, MRScan, (const char *s, const char *ch, int sLen, int chLen), (s, ch, sLen, chLen)) \
    OP(int, MSpanSize, (const char *s1, const char *s2, int len1, int len2), (s1, s2, len1, len2)) \
    /* Wide strings (the concatenations take the source length before the destination length). */ \
    OP(int, WCollate, (const unsigned int *s1, const unsigned int *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(int, WConcatenate, (unsigned int *dst, const unsigned int *src, int srcLen, int dstLen), \
       (dst, src, srcLen, dstLen)) \
    OP(unsigned int *, WScan, (const unsigned int *s, unsigned int ch, int sLen), (s, ch, sLen)) \
    OP(int, WCopy, (unsigned int *dst, const unsigned int *src, int srcLen), (dst, src, srcLen)) \
    OP(int, WComplSpanSize, (const unsigned int *s1, const unsigned int *s2, int len1, int len2), \
       (s1, s2, len1, len2)) \
    OP(int, WLength, (const unsigned int *s), (s)) \
    OP(int, WNConcatenate, (unsigned int *dst, const unsigned int *src, int n, int srcLen, int dstLen), \
       (dst, src, n, srcLen, dstLen)) \
    OP(int, WNCopy, (unsigned int *dst, const unsigned int *src, int n, int srcLen), (dst, src, n, srcLen)) \
    OP(int, WNTSLength, (const unsigned int *s, int len), (s, len)) \
    OP(unsigned int *, WSpan, (const unsigned int *s1, const unsigned int *s2, int len1, int len2), \
       (s1, s2, len1, len2)) \
    OP(unsigned int *, WRScan, (const unsigned int *s, unsigned int ch, int sLen), (s, ch, sLen)) \
    OP(int, WSpanSize, (const unsigned int *s1, const unsigned int *s2, int len1, int len2), (s1, s2, len1, len2)) \
    OP(unsigned int *, WFindSubstr, (const unsigned int *s1, const unsigned int *s2, int len1, int len2), \
       (s1, s2, len1, len2)) \
    /* Character classes of the multibyte character at s (at most len bytes) or of a wide character: 1 or 0. */ \
    OP(int, IsUpper, (const char *s, int len), (s, len)) \
    OP(int, IsUpper, (unsigned int ch), (ch)) \
    OP(int, IsLower, (const char *s, int len), (s, len)) \
    OP(int, IsLower, (unsigned int ch), (ch)) \
    OP(int, IsAlpha, (const char *s, int len), (s, len)) \
    OP(int, IsAlpha, (unsigned int ch), (ch)) \
    OP(int, IsDigit, (const char *s, int len), (s, len)) \
    OP(int, IsDigit, (unsigned int ch), (ch)) \
    OP(int, IsAlnum, (const char *s, int len), (s, len)) \
    OP(int, IsAlnum, (unsigned int ch), (ch)) \
    OP(int, IsSpace, (const char *s, int len), (s, len)) \
    OP(int, IsSpace, (unsigned int ch), (ch)) \
    OP(int, IsCntrl, (const char *s, int len), (s, len)) \
    OP(int, IsCntrl, (unsigned int ch), (ch)) \
    OP(int, IsPunct, (const char *s, int len), (s, len)) \
    OP(int, IsPunct, (unsigned int ch), (ch)) \
    OP(int, IsGraph, (const char *s, int len), (s, len)) \
    OP(int, IsGraph, (unsigned int ch), (ch)) \
    OP(int, IsPrint, (const char *s, int len), (s, len)) \
    OP(int, IsPrint, (unsigned int ch), (ch)) \
    OP(int, IsXDigit, (const char *s, int len), (s, len)) \
    OP(int, IsXDigit, (unsigned int ch), (ch)) \
    OP(int, IsBlank, (const char *s, int len), (s, len)) \
    OP(int, IsBlank, (unsigned int ch), (ch)) \
    /* Case: the bytes written to dst; srcBytes receives the bytes of the source character. */ \
    OP(unsigned short, ToUpper, (char *dst, const char *src, unsigned short &srcBytes, int srcLen), \
       (dst, src, srcBytes, srcLen)) \
    OP(unsigned short, ToLower, (char *dst, const char *src, unsigned short &srcBytes, int srcLen), \
       (dst, src, srcBytes, srcLen)) \
    OP(unsigned int, ToUpper, (unsigned int ch), (ch)) \
    OP(unsigned int, ToLower, (unsigned int ch), (ch)) \
    /* Between the forms; characters and their neighbours. */ \
    OP(int, MToWString, (unsigned int *dst, const char *src, int dstLen, int srcLen), (dst, src, dstLen, srcLen)) \
    OP(unsigned int, MToWChar, (const char *s, int len), (s, len)) \
    OP(int, WToMString, (char *dst, const unsigned int *src, int dstLen, int srcLen), (dst, src, dstLen, srcLen)) \
    OP(int, WToMChar, (char *dst, const unsigned int ch), (dst, ch)) \
    OP(int, MCharBytes, (), ()) \
    OP(int, MCharLen, (const char *s, int len), (s, len)) \
    OP(char *, MNextChar, (const char *s, int len), (s, len)) \
    OP(char *, MPrevChar, (const char *start, const char *pos), (start, pos)) \
    /* CLIENT_LOCALE, or null when it is not set. */ \
    OP(const char *, LocaleName, (), ()) \
    /* Code sets of locale specifications; dst must hold SizeForCodesetConversion bytes. */ \
    OP(int, ConvertCodeset, (char *dst, const char *src, const char *target, const char *source), \
       (dst, src, target, source)) \
    OP(int, NeedToConvertCodeset, (const char *spec1, const char *spec2), (spec1, spec2)) \
    OP(int, SizeForCodesetConversion, (const char *target, const char *source, int n), (target, source, n)) \
    /* Value text; a null format selects the default rules (DBDATE, DBMONEY, plain decimals). */ \
    OP(int, ConvertDate, (const ITString &text, const ITString &format), (text, format)) \
    OP(ITString, FormatDate, (const int *date, const ITString &format), (date, format)) \
    OP(dtime, ConvertDatetime, (const ITString &text, const ITString &format), (text, format)) \
    OP(ITString, FormatDatetime, (const dtime *value, const ITString &format), (value, format)) \
    OP(decimal, ConvertNumber, (const ITString &text, const ITString &format), (text, format)) \
    OP(ITString, FormatNumber, (const decimal *value, const ITString &format), (value, format)) \
    OP(decimal, ConvertMoney, (const ITString &text, const ITString &format), (text, format)) \
    OP(ITString, FormatMoney, (const decimal *value, const ITString &format), (value, format))
#define TSN_IT_LOCALE_DECLARE(result, name, params, args) result name params const;

class ITLocale : public ITErrorManager {
public:
    ITLocale();
    static const ITLocale *Current();

    TSN_IT_LOCALE_OPERATIONS(TSN_IT_LOCALE_DECLARE)

private:
    const ITLocaleImpl *Impl() const;
};

// Gives back one use of the instance; the count of uses left (0: the instance is gone).
unsigned long itLocaleRelease();

#endif // TSN_IT_LOCALE_H
