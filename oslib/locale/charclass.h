/* charclass.h: the OS layer's character classes, case maps, locale set-up and locale-aware comparisons.
 *
 * The runtime classifies bytes through its own 8-bit table _qzctype and case maps _qz2lowmap/_qz2upmap,
 * so that it does not depend on the process locale unless DBNLS asks for that. Comparisons of blank-
 * padded strings and case shifting go through the locale of the current locale environment.
 */
#ifndef TSN_OSLIB_CHARCLASS_H
#define TSN_OSLIB_CHARCLASS_H

#include "zodado/gllocale.h"

/* The tables are the process's: the first CONNECT reloads them while other threads may be making their OS
 * blocks, which copy them. In the thread-safe build both hold ostcb_mutex (taken after the OS block is
 * had, never around its making). */
#if defined(__cplusplus) && defined(TSN_THREADSAFE)
#include "genlib/thread/unitlock.h"
#define TSN_CHARCLASS_LOCK() TSN_UNIT_LOCK(ostcb_mutex)
#else
#define TSN_CHARCLASS_LOCK() ((void)0)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Class bits of _qzctype. */
enum {
    QZ_UPPER = 0x01,
    QZ_LOWER = 0x02,
    QZ_DIGIT = 0x04,
    QZ_SPACE = 0x08,
    QZ_PUNCT = 0x10,
    QZ_CNTRL = 0x20,
    QZ_HEX = 0x40,
    QZ_PRINT = 0x80
};

/* The class of character c (-1 = EOF .. 255) is at index c + 1; index 257 is 0. */
extern unsigned char _qzctype[258];
/* Case maps indexed by byte value; the last byte is 0. */
extern unsigned char _qz2lowmap[257];
extern unsigned char _qz2upmap[257];

/* The runtime's class tests: a byte b (0..254) reads the entry at b + 1; the byte 0xFF, like EOF (-1),
 * reads the EOF entry at index 0. */
#define QZ_CLASS(c) (_qzctype[((unsigned char)(c) + 1) & 0xFF])
#define qzisupper(c) (QZ_CLASS(c) & QZ_UPPER)
#define qzislower(c) (QZ_CLASS(c) & QZ_LOWER)
#define qzisalpha(c) (QZ_CLASS(c) & (QZ_UPPER | QZ_LOWER))
#define qzisdigit(c) (QZ_CLASS(c) & QZ_DIGIT)
#define qzisalnum(c) (QZ_CLASS(c) & (QZ_UPPER | QZ_LOWER | QZ_DIGIT))
#define qzisspace(c) (QZ_CLASS(c) & QZ_SPACE)

/* Class tables and locale set-up. */
int rldctype(void);
int rldnlsctype(const char *locale_name);
int ldctypearr(void);
void rld8bitarr(int unused);
int DBNLSset(void);
int _nlsinit(void);
int _nlsinit_be(void);
int _setallocale(int mode);
int _setnlslocale(const char *variable, int category, int mode);
char *_osetcollate(const char *locale_name, int *code);

/* Locale-aware comparison and length; err receives 0 or a negative code. */
int osglsbycmpr(gl_locale_obj *loc, const char *a, int alen, const char *b, int blen, int *err);
int mbsbycmpr(gl_locale_obj *loc, const char *a, int alen, const char *b, int blen, int *err);
int mbstotruncwc(gl_locale_obj *loc, const char *text, int *len, gl_wchar *out);
int osglsbyleng(gl_locale_obj *loc, const char *text, int n);
int nlsbycmpr(const char *a, const char *b, int n, int *err);
int _oncharcmp(const char *a, int alen, const char *b, int blen, int *err);
int CharInRange(gl_wchar c, gl_wchar low, gl_wchar high);

/* Case shifting. Modes of rcaseshift and sqlcaseshift. */
enum { TSN_SHIFT_UP = 41, TSN_SHIFT_DOWN = 42 };
int gtolower(int c);
int gtoupper(int c);
char *rdownshift(char *s);
char *rupshift(char *s);
int gdownshift(char *s);
int gupshift(char *s);
void rcaseshift(int mode, char *s);
int sqlcaseshift(int mode, const char *src, char *dst, int n);
int sqlinitcap(const char *src, char *dst, int n);
char *rbasename(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_CHARCLASS_H */
