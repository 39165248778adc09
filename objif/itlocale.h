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

class ITLocale : public ITErrorManager {
public:
    ITLocale();
    static const ITLocale *Current();

    int GetError() const;

    // Multibyte strings.
    int MCollate(const char *s1, const char *s2, int len1, int len2) const;
    int MConcatenate(char *dst, const char *src, int dstLen, int srcLen) const;
    char *MScan(const char *s, const char *ch, int sLen, int chLen) const;
    int MCopy(char *dst, const char *src, int srcLen) const;
    int MComplSpanSize(const char *s1, const char *s2, int len1, int len2) const;
    int MLength(const char *s, int len) const;
    char *MFindSubstr(const char *s1, const char *s2, int len1, int len2) const;
    int MNConcatenate(char *dst, const char *src, int n, int dstLen, int srcLen) const;
    int MNCopy(char *dst, const char *src, int n, int srcLen) const;
    int MNTSBytes(const char *s, int len) const;
    int MNTSLength(const char *s, int len) const;
    char *MSpan(const char *s1, const char *s2, int len1, int len2) const;
    char *MRScan(const char *s, const char *ch, int sLen, int chLen) const;
    int MSpanSize(const char *s1, const char *s2, int len1, int len2) const;

    // Wide strings (the concatenations take the source length before the destination length).
    int WCollate(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const;
    int WConcatenate(unsigned int *dst, const unsigned int *src, int srcLen, int dstLen) const;
    unsigned int *WScan(const unsigned int *s, unsigned int ch, int sLen) const;
    int WCopy(unsigned int *dst, const unsigned int *src, int srcLen) const;
    int WComplSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const;
    int WLength(const unsigned int *s) const;
    int WNConcatenate(unsigned int *dst, const unsigned int *src, int n, int srcLen, int dstLen) const;
    int WNCopy(unsigned int *dst, const unsigned int *src, int n, int srcLen) const;
    int WNTSLength(const unsigned int *s, int len) const;
    unsigned int *WSpan(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const;
    unsigned int *WRScan(const unsigned int *s, unsigned int ch, int sLen) const;
    int WSpanSize(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const;
    unsigned int *WFindSubstr(const unsigned int *s1, const unsigned int *s2, int len1, int len2) const;

    // Character classes of the multibyte character at s (at most len bytes) or of a wide character: 1 or 0.
    int IsUpper(const char *s, int len) const;
    int IsUpper(unsigned int ch) const;
    int IsLower(const char *s, int len) const;
    int IsLower(unsigned int ch) const;
    int IsAlpha(const char *s, int len) const;
    int IsAlpha(unsigned int ch) const;
    int IsDigit(const char *s, int len) const;
    int IsDigit(unsigned int ch) const;
    int IsAlnum(const char *s, int len) const;
    int IsAlnum(unsigned int ch) const;
    int IsSpace(const char *s, int len) const;
    int IsSpace(unsigned int ch) const;
    int IsCntrl(const char *s, int len) const;
    int IsCntrl(unsigned int ch) const;
    int IsPunct(const char *s, int len) const;
    int IsPunct(unsigned int ch) const;
    int IsGraph(const char *s, int len) const;
    int IsGraph(unsigned int ch) const;
    int IsPrint(const char *s, int len) const;
    int IsPrint(unsigned int ch) const;
    int IsXDigit(const char *s, int len) const;
    int IsXDigit(unsigned int ch) const;
    int IsBlank(const char *s, int len) const;
    int IsBlank(unsigned int ch) const;

    // Case: the bytes written to dst; srcBytes receives the bytes of the source character.
    unsigned short ToUpper(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const;
    unsigned short ToLower(char *dst, const char *src, unsigned short &srcBytes, int srcLen) const;
    unsigned int ToUpper(unsigned int ch) const;
    unsigned int ToLower(unsigned int ch) const;

    // Between the forms; characters and their neighbours.
    int MToWString(unsigned int *dst, const char *src, int dstLen, int srcLen) const;
    unsigned int MToWChar(const char *s, int len) const;
    int WToMString(char *dst, const unsigned int *src, int dstLen, int srcLen) const;
    int WToMChar(char *dst, const unsigned int ch) const;
    int MCharBytes() const;
    int MCharLen(const char *s, int len) const;
    char *MNextChar(const char *s, int len) const;
    char *MPrevChar(const char *start, const char *pos) const;

    // CLIENT_LOCALE, or null when it is not set.
    const char *LocaleName() const;
    // Code sets of locale specifications; dst must hold SizeForCodesetConversion bytes.
    int ConvertCodeset(char *dst, const char *src, const char *target, const char *source) const;
    int NeedToConvertCodeset(const char *spec1, const char *spec2) const;
    int SizeForCodesetConversion(const char *target, const char *source, int n) const;

    // Value text; a null format selects the default rules (DBDATE, DBMONEY, plain decimals).
    int ConvertDate(const ITString &text, const ITString &format) const;
    ITString FormatDate(const int *date, const ITString &format) const;
    dtime ConvertDatetime(const ITString &text, const ITString &format) const;
    ITString FormatDatetime(const dtime *value, const ITString &format) const;
    decimal ConvertNumber(const ITString &text, const ITString &format) const;
    ITString FormatNumber(const decimal *value, const ITString &format) const;
    decimal ConvertMoney(const ITString &text, const ITString &format) const;
    ITString FormatMoney(const decimal *value, const ITString &format) const;

private:
    const ITLocaleImpl *Impl() const;
};

// Gives back one use of the instance; the count of uses left (0: the instance is gone).
unsigned long itLocaleRelease();

#endif // TSN_IT_LOCALE_H
