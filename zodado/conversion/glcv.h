/* glcv.h: code-set conversion.
 *
 * A conversion descriptor converts text from a source code set to a target code set. It is loaded from a
 * conversion object file ("SSSSTTTT.cvo" under rir/cv9 or rir/cv: source and target code-set numbers in
 * four hexadecimal digits) or served by the Unicode plug-in. Every call that takes a descriptor leaves
 * the reason of a failure in its error word (_gl_ext_errno): 1 invalid or unmapped character, 3 no
 * memory, 7 input ends inside a character (or a locale spec names no code set), 8 file missing or
 * malformed, 14 output room exhausted.
 *
 * Conversion calls take pointers to the caller's text pointers and byte counts. A NULL input count means
 * a NUL-terminated input: conversion stops after the terminator, which is converted and written; the
 * terminator is an all-zero unit of the source's shortest character (two zero bytes for UCS-2 and UTF-16,
 * four for UCS-4, counted from the start of the text), which the text must hold. A NULL
 * output position counts only: the output count goes down by what would be written. On every return the
 * positions and counts stand after the last character converted completely.
 */
#ifndef TSN_ZODADO_GLCV_H
#define TSN_ZODADO_GLCV_H

#include <stdint.h>

#include "zodado/glu/glu_entries.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gl_multi_table gl_multi_table;
typedef struct gl_cv_desc gl_cv_desc;

/* Bits of the flags byte that starts every element of a conversion table; the low three bits count the
 * target bytes that follow. An element with none of bits 3 to 7 set has no mapping. */
enum {
    GL_CV_COUNT_MASK = 0x07,
    GL_CV_TERMINATOR = 0x08,
    GL_CV_MAPPED = 0x10,
    GL_CV_SUBSTITUTE = 0x20,
    GL_CV_SHIFTED_OUT = 0x40,
    GL_CV_TOGGLE_SOURCE = 0x80
};

/* The stateless converter of a descriptor. */
typedef int (*gl_cv_converter)(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft,
                               int *substituted);

struct gl_cv_desc {
    int32_t error;
    unsigned char *sb_table;       /* single-byte pairs: the converted byte of each byte value, else NULL */
    int32_t source_stateful;
    int32_t target_stateful;
    int32_t seq_len[4];
    int32_t target_min_len;
    int32_t target_max_len;        /* 1..4 */
    int32_t reserved[2];
    int32_t source_min_len;
    int32_t source_max_len;
    int32_t no_table;
    float expansion;
    unsigned char seq[4][4];       /* [0] enters the shifted output state, [1] returns to the initial one */
    gl_multi_table *forward;
    gl_multi_table *shifted;       /* stateful sources only */
    gl_cv_converter converter;
    glu_handle glu_cv;
    int32_t glu_flag;              /* 1: served by the Unicode plug-in */
    int32_t ascii_same;            /* 1: bytes 0x01..0x7F convert to themselves, so runs of them are copied */
};

/* The caller-held state of a stateful conversion: the first call of a text sets reset, the last sets end. */
typedef struct gl_cv_state {
    int32_t reset;
    int32_t end;
    int32_t source_shift; /* 1: the shifted-source table is in use */
    int32_t target_shift; /* 1: the output is in the shifted state */
} gl_cv_state;

/* Descriptors handed out by an open that fails before it has its own (errors 3, 8 and 7). */
extern gl_cv_desc cv_nomem;
extern gl_cv_desc cv_filer;
extern gl_cv_desc cv_badspec;

/* Opens the conversion from the code set of source_spec to that of target_spec (locale specs): 1 with a
 * new descriptor in *out, 0 with *out NULL when both name the same code set, -1 with *out pointing to a
 * descriptor whose error word holds the reason. registry is passed to gl_lc_spec2cs_num; cv_dir, when not
 * NULL, is the directory that holds the conversion file. */
int gl_cv_load(gl_cv_desc **out, const char *target_spec, const char *source_spec, const char *registry,
               const char *cv_dir);
/* The same, taking the code-set names after the first '.' of each spec. */
int gl_cv_open(gl_cv_desc **out, const char *target_spec, const char *source_spec);
/* Opens "<source>_<target>.cvo" (under rir/cv9 or rir/cv, as the installed links name them): 0 or -1. */
int gl_iconv_open(gl_cv_desc **out, const char *target_name, const char *source_name);
/* Allocates a descriptor and loads the named conversion file found on the search path: 0 or -1. */
int gl_iconv_open1(gl_cv_desc **out, const char *file_name);
/* Releases a descriptor (the fallback descriptors stay): 0, or -1 for NULL. */
int gl_cv_unload(gl_cv_desc *cv);

/* The bytes of a NUL-terminated input of cv's source up to and with its terminator (the all-zero unit
 * above; one byte for a NULL descriptor); -1 for a NULL text. */
int gl_cv_terminated_len(const gl_cv_desc *cv, const char *text);
/* Converts: 0 or -1. state may be NULL (a whole text in one call); substituted, when not NULL, becomes 1
 * when a character was replaced rather than converted exactly. */
int gl_cv_mconv(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, char **out, int *outleft,
                int *substituted);
int gl_miconv(gl_cv_desc *cv, char **in, int *inleft, char **out, int *outleft, int *substituted);
/* Counts only: *outleft goes down by the bytes gl_cv_mconv would write. */
int gl_mconvlen(gl_cv_desc *cv, gl_cv_state *state, char **in, int *inleft, int *outleft, int *substituted);

/* The largest ratio of output bytes to input bytes. */
double gl_iconv_expansion(gl_cv_desc *cv);
/* Output room that always suffices for n input bytes: n times the expansion factor rounded up. */
int gl_cv_outbuflen(gl_cv_desc *cv, int n);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLCV_H */
