/* Single-byte stand-in for the locale library's interface until the full library lands.
 *
 * gllocale.h: the locale object and the few locale-library calls that the OS layer makes: error word,
 * character length and conversion, classes, case and collation. The stand-in serves one single-byte
 * locale without code-set conversion, collating with the process's strcoll; the real library replaces
 * it behind the same names and fields, so callers do not change.
 */
#ifndef TSN_ZODADO_GLLOCALE_H
#define TSN_ZODADO_GLLOCALE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's wide character: 32 bits; wide strings end with 0. */
typedef uint32_t gl_wchar;

typedef struct gl_locale_obj gl_locale_obj;

/* Character class masks of the locale library. */
enum {
    GL_CLASS_UPPER = 0x1,
    GL_CLASS_LOWER = 0x2,
    GL_CLASS_ALPHA = 0x4,
    GL_CLASS_DIGIT = 0x8,
    GL_CLASS_SPACE = 0x10,
    GL_CLASS_CNTRL = 0x20,
    GL_CLASS_PUNCT = 0x40,
    GL_CLASS_GRAPH = 0x80,
    GL_CLASS_PRINT = 0x100,
    GL_CLASS_XDIGIT = 0x200,
    GL_CLASS_BLANK = 0x400
};

/* Values of the error word. */
enum {
    GL_ERR_INVALID_CHAR = 1,
    GL_ERR_NULL_ARG = 2,
    GL_ERR_NOMEM = 3,
    GL_ERR_NOT_AFTER_START = 5,
    GL_ERR_CHAR_CUT = 7,
    GL_ERR_OUTPUT_FULL = 14
};

/* The head of a loaded locale: the fields that callers outside the library read. */
struct gl_locale_obj {
    int32_t error; /* error word: 0 none */
    int (*mbscoll_fp)(gl_locale_obj *loc, const char *s1, const char *s2);
    int (*mbfscoll_fp)(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
    int (*mbsxfrm_fp)(gl_locale_obj *loc, char *dst, const char *src, int size);
    int (*mbstowcs_fp)(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count);
    int (*mbfstowcfs_fp)(gl_locale_obj *loc, gl_wchar *dst, const char *src, int srclen, int count);
    double case_conv_factor; /* growth of case conversion */
    double coll_char_ratio;
    unsigned char *sb_toupper;  /* 256 bytes or NULL */
    unsigned char *sb_tolower;  /* 256 bytes or NULL */
    unsigned short *sb_class;   /* 256 class masks or NULL */
    int32_t single_byte;        /* 1 when every character is one byte */
    int32_t codepoint_coll;     /* 1 when strings sort by character value */
};

/* A code-set conversion; the stand-in never makes one (no conversion is ever needed). */
typedef struct gl_cv_desc {
    int32_t error;
} gl_cv_desc;

/* Address of the error word of a locale object or conversion descriptor. */
int *_gl_ext_errno(const void *obj);
/* Shortest character of the code set in bytes. */
int gl_mb_loc_min(const gl_locale_obj *loc);
/* Byte length of the character at p within limit bytes: 0 for NUL or NULL, -1 with error 1 or 7. */
int gl_full_mblen(gl_locale_obj *loc, const char *p, int limit);
/* Converts one character: its byte length, 0 for NUL or NULL, -1 with error 1 or 7. */
int gl_full_mbtowc(gl_locale_obj *loc, gl_wchar *wc, const char *p, int limit);
/* Collation of two wide strings in the locale's order: <0, 0, >0. */
int gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *a, const gl_wchar *b);
/* Comparison of two wide strings by character value: -1, 0, 1. */
int gl_wcscmp(const gl_wchar *a, const gl_wchar *b);
/* The bits of mask that the character has; 0 (with error 1 when unknown). */
int _gl_im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask);
int _gl_im_ismctype(gl_locale_obj *loc, const char *p, int mask);
/* Case form of the character at src into dst: (source length << 8) | written length. */
int _gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src);
int _gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src);
/* Output size for case-converting n bytes. */
int gl_case_conv_outbuflen(gl_locale_obj *loc, int n, int a, int b, int c, int d);
/* Largest growth factor of a conversion. */
double gl_iconv_expansion(gl_cv_desc *cv);

/* Stand-in only: the single-byte locale object (ASCII classes and case, strcoll collation) that the
 * stand-in locale environment loads. The full library loads locales from their files instead. */
gl_locale_obj *gl_standin_locale(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLLOCALE_H */
