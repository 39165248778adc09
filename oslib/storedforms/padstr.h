/* padstr.h: string and byte-range helpers of the OS layer.
 *
 * The st family works on NUL-terminated strings, the by family on counted byte ranges. Routines that copy
 * take the SOURCE first and the destination second (the reverse of the C library). Lengths and counts are
 * signed; a count of 0 or less means there is nothing to do. Blank-padded (CHAR) fields compare as if the
 * shorter one were padded with blanks.
 */
#ifndef TSN_OSLIB_PADSTR_H
#define TSN_OSLIB_PADSTR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Copies src with its NUL to dst; returns dst. */
char *stcopy(const char *src, char *dst);
/* Appends src to the string in dst; returns dst. */
char *stcat(const char *src, char *dst);
int stleng(const char *s);
/* Length of s, at most n; 0 when n <= 0. */
int stnleng(const char *s, int n);
/* First byte of s equal to c (as a signed char); the terminating NUL never matches. */
char *stchr(const char *s, int c);
/* Byte comparison, unsigned: -1, 0, 1. */
int stcmpr(const char *a, const char *b);
/* The same through the lower-case map _qz2lowmap. */
int stcmpri(const char *a, const char *b);
/* Word comparison of at most n characters; a NUL or a blank ends a word: 0 equal, -1 otherwise. */
int cmprstr(const char *a, const char *b, int n);
/* Comparison of two CHAR fields as if the shorter were blank-padded: -1, 0, 1. */
int charcmp(const char *a, int alen, const char *b, int blen);

/* n bytes compared unsigned: -1, 0, 1; 0 when n <= 0. */
int bycmpr(const void *a, const void *b, int n);
/* Copies n bytes; the ranges may overlap. */
void bycopy(const void *src, void *dst, int n);
void bylcopy(const void *src, void *dst, int n);
/* Sets n bytes to c. */
void byfill(void *dst, int n, int c);
/* Length of the n-byte field without trailing blanks (0x20 only). */
int tsn_byleng(const char *s, int n);
/* The same, stepping over whole characters of the current locale and its blank class. */
int byleng(const char *s, int n);
/* Trims trailing blanks in place (n < 0: the string's own length); returns s. */
char *_sttrmrt(char *s, int n);
/* 1 when each of the n bytes (as a signed value) equals c, or n <= 0; else 0. */
int _gIsRangeFilled(const void *buf, int n, int c);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_PADSTR_H */
