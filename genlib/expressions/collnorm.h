/*
 * collnorm.h: the collation normaliser for LIKE and MATCHES on NCHAR data.
 *
 * A locale's collation may treat some character sequences as ignorable or as equivalent to another. The
 * normaliser deletes every ignorable sequence and replaces every member of an equivalence class by its
 * representative, scanning left to right and taking the longest listed sequence that begins at each
 * position. It is built once per process from the client locale's lists (`coll_ignore_strings`,
 * `coll_equiv_pairs`) and rebuilt after the locale changes. The compiled matcher (wildmatch.h) normalises
 * pattern runs whole and the subject one step at a time through a FIFO of wide characters.
 */
#ifndef TSN_GENLIB_COLLNORM_H
#define TSN_GENLIB_COLLNORM_H

#include <stdint.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A node of the sequence trie: siblings are alternatives at one depth, sorted by character value. */
typedef struct norm_node {
    gl_wchar wc;
    struct norm_node *child;
    struct norm_node *sibling;
    gl_wchar *replacement; /* NULL for a deletion */
    int32_t replen;        /* -1 ends no sequence, 0 delete, n > 0 replace by n characters */
} norm_node;

typedef struct normalizer_t {
    norm_node *root;   /* the top-level sibling chain */
    norm_node **index; /* 256 entries: the first top-level node by first byte of the character */
    int32_t longest;   /* characters of the longest listed sequence */
} normalizer_t;

/* The process's normaliser, the flag that says it is built for the current locale, and that locale. */
extern normalizer_t gnormalizer;
extern unsigned char _gnorminit;

/* A ring of wide characters with the byte length each had in the subject. */
typedef struct wcfifo {
    gl_wchar *wc;
    int32_t *len;
    int32_t capacity;
    int32_t read;
    int32_t count;
    /* The recent pops, newest last, for depop_wcfifo: -1 a pop that took an entry, n > 0 a run of n pops
     * of the empty FIFO. */
    int32_t *popped;
    int32_t npopped;
} wcfifo;

/* Builds gnormalizer from the lists (either may be NULL), converting them with the client locale: 1, or
 * 0 with -406 (no memory) or -202 (a sequence outside the code set) as the last conversion error. Frees
 * any previous normaliser and the expression evaluator's pattern cache first. A representative outside
 * the code set leaves its member without effect. */
int build_normalizer(char **ignore_strings, const gl_equiv_pair *equiv_pairs);

/* Builds gnormalizer from the client locale unless it is built for it already: 1, or 0 on failure. */
int gnormready(void);

/* Frees the trie and the index and clears both. */
void rfreenormalizer(normalizer_t *norm);

/* The node for wc among start and its siblings, or on the top level when start is NULL; NULL if absent. */
norm_node *search_node(const normalizer_t *norm, norm_node *start, gl_wchar wc);

/* ceil of the locale's coll_char_ratio (at least 1), and the room a normalised text of n characters may
 * need: ceil(n * ratio + n). */
int get_char_ratio(const gl_locale_obj *loc);
int maxlen_for_normalize(int n);

/* Normalises the NUL-terminated in into out (at most cap characters; a terminator follows when there is
 * room): the number of characters written. NULL in: 0. */
int wcs_normalize(const normalizer_t *norm, gl_wchar *out, const gl_wchar *in, int cap);

/* The normalised form of one character into out: its length (wc itself when normalise is 0). */
int wcnorm(gl_wchar wc, gl_wchar *out, int cap, int normalise);

/* FIFO of n characters; NULL when memory runs out. */
wcfifo *init_wcfifo(int n);
void push_to_wcfifo(wcfifo *f, gl_wchar wc, int len);
/* The oldest character and its length; 0 and length 0 when empty. */
gl_wchar pop_wcfifo(wcfifo *f, int *len);
/* Undoes the last n pops: the entries they took become readable again in their order, as long as no push
 * has reused their slots since. */
void depop_wcfifo(wcfifo *f, int n);
void flush_wcfifo(wcfifo *f);
void destory_wcfifo(wcfifo *f);

/* Normalises from the FIFO into out: single 1 does one step, 0 steps until the FIFO is empty or out is
 * full. *written receives the characters written, *consumed (when not NULL) grows by the subject bytes
 * the steps used. Returns the hint for the next call (the top-level node of the next character, or
 * NULL). */
norm_node *fifo_normalize(const normalizer_t *norm, norm_node *hint, wcfifo *fifo, int single, gl_wchar *out,
                          int cap, int *written, int *consumed);

/* Fills the FIFO from the multibyte subject up to ratio characters, normalises one step, and repeats
 * while the step wrote nothing and input remains; moves *subject and *remaining past what was read. An
 * invalid character sets -202 and *consumed -1. Returns the hint as fifo_normalize does. */
norm_node *normalize_first_elem(wcfifo *fifo, norm_node *hint, int ratio, const char **subject, int *remaining,
                                gl_wchar *out, int cap, int *written, int *consumed);

#ifdef __cplusplus
}
#endif

#endif /* TSN_GENLIB_COLLNORM_H */
