/*
 * decimal.h: the client's exact decimal number, dec_t.
 *
 * A dec_t holds up to 16 base-100 digits (32 decimal digits) with a power-of-100 exponent; it is the
 * in-memory form of DECIMAL and MONEY values and the carrier of DATETIME and INTERVAL fields. This header
 * holds the record, its arithmetic, comparison, rounding, conversions to and from integers, doubles and
 * text, its precision words and its packed stored form (which is also its wire form).
 *
 * Results are 0 or a negative error number unless a routine says otherwise. Every routine accepts a NULL
 * value (sign DECPOSNULL) and answers with a NULL result or the NULL pattern of the target type.
 */
#ifndef TSN_DECIMAL_H
#define TSN_DECIMAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DECSIZE     16  /* base-100 digits of a dec_t */
#define DECPOSNULL  (-1) /* sign of a NULL dec_t */
#define DECEXPMIN   (-64) /* smallest exponent; also the exponent of zero */
#define DECEXPMAX   62  /* largest exponent of a value in range */
#define DECUNKNOWN  255 /* scale byte of a floating DECIMAL */

/* Error numbers of the decimal routines. */
#define DEC_E_OVERFLOW   (-1200) /* value too large */
#define DEC_E_UNDERFLOW  (-1201) /* value too small */
#define DEC_E_ZERODIVIDE (-1202) /* division by zero */
#define DEC_E_NOTNUMBER  (-1213) /* text is not a number */
#define DEC_E_NOTFINITE  (-1223) /* double is not a finite number */
#define DEC_E_BUFFER     (-1273) /* caller's text buffer too small */

/* value = 0.d1 d2 ... dn (base 100) x 100^exponent. 22 bytes. */
typedef struct decimal {
    int16_t exponent; /* power of 100 of the first digit, -64..62 when normalised */
    int16_t sign;     /* 1 positive or zero, 0 negative, -1 NULL */
    int16_t ndigits;  /* base-100 digits in use, 0..16 */
    uint8_t digits[DECSIZE]; /* base-100 digits 0..99, most significant first */
} dec_t;

#ifdef __cplusplus
static_assert(sizeof(dec_t) == 22, "dec_t is 22 bytes");
static_assert(offsetof(dec_t, exponent) == 0 && offsetof(dec_t, sign) == 2 && offsetof(dec_t, ndigits) == 4
                  && offsetof(dec_t, digits) == 6,
              "dec_t field order");
#else
_Static_assert(sizeof(dec_t) == 22, "dec_t is 22 bytes");
_Static_assert(offsetof(dec_t, digits) == 6, "dec_t field order");
#endif

/* Precision word: precision << 8 | scale (scale DECUNKNOWN = floating). */
#define PRECTOT(w)      (((w) >> 8) & 0xFF)
#define PRECDEC(w)      ((w) & 0xFF)
#define PRECMAKE(p, s)  ((((p) & 0xFF) << 8) | ((s) & 0xFF))
/* Bytes of the packed decimal of a column of precision word w (a floating scale counts as odd). */
#define DECPACKLEN(w)   ((PRECTOT(w) + (PRECDEC(w) & 1) + 3) / 2)


/* Arithmetic: the result record may be one of the operands. A NULL operand gives NULL and 0. Results 0,
 * DEC_E_OVERFLOW or DEC_E_UNDERFLOW (the digits kept, exponent 63 or -64); decdiv gives DEC_E_ZERODIVIDE
 * with a zero result when b is zero. */
int decadd(const dec_t *a, const dec_t *b, dec_t *sum);
int decsub(const dec_t *a, const dec_t *b, dec_t *diff);
int decmul(const dec_t *a, const dec_t *b, dec_t *product);
int decdiv(const dec_t *a, const dec_t *b, dec_t *quotient);

/* -1, 0, 1 for a < b, a = b, a > b; -2 when either is NULL. */
int deccmp(const dec_t *a, const dec_t *b);
/* Copies the header and the used digits (source first). */
void deccopy(const dec_t *src, dec_t *dst);
/* In place: keep scale decimal places (negative: round to tens, hundreds ...). decround rounds half away
 * from zero; dectrunc cuts. NULL is left as it is. */
void decround(dec_t *d, int scale);
void dectrunc(dec_t *d, int scale);
/* 1 when d is zero, else 0. */
int dec_is_zero(const dec_t *d);

/* Precision words of a value: significant digits << 8 | scale; 0 for NULL or zero. decprec raises the
 * precision to the scale when it is smaller. */
int dec2prec(const dec_t *d);
int decprec(const dec_t *d);
/* Rounds d in place to the precision word; -1 when it has more integer digits than the precision
 * allows (d is changed even then), else 0. */
int chkprec(dec_t *d, int precword);

/* Integers. The fraction is dropped (towards zero); out-of-range values give DEC_E_OVERFLOW. */
int dectoint(const dec_t *d, int *i);       /* SMALLINT range; NULL gives -32768 */
int deccvint(int i, dec_t *d);              /* -32768 gives NULL */
int dectolong(const dec_t *d, int32_t *l);  /* NULL gives INT32_MIN */
int deccvlong(int32_t l, dec_t *d);         /* INT32_MIN gives NULL */

/* Floating point. NULL gives the all-0xFF pattern; the all-0xFF double gives NULL. deccvdbl keeps 17
 * significant digits, deccvflt 9 (16 and 8 when TSN_USE_PREC_16 is "1"); a value that is not finite
 * gives DEC_E_NOTFINITE and leaves d as it was. */
int dectodbl(const dec_t *d, double *x);
int dectoflt(const dec_t *d, float *f);
int deccvdbl(double x, dec_t *d);
int deccvflt(double x, dec_t *d);
/* 1 when x is neither NaN nor infinite, else 0. */
int is_valid_double(double x);

/* Packed decimal of len bytes (the stored and wire form). stdecimal rounds half up when the digits do
 * not fit; lddecimal returns 0 or the normalisation result. All-zero bytes are NULL. */
void stdecimal(const dec_t *d, unsigned char *buf, int len);
int lddecimal(const unsigned char *buf, int len, dec_t *d);
/* Builds a normalised dec_t from count base-100 digit bytes (sign -1 makes NULL): drops leading and
 * trailing zero bytes, rounds half up on a 17th digit; 0, DEC_E_OVERFLOW or DEC_E_UNDERFLOW. */
int decload(dec_t *d, int sign, int exponent, const unsigned char *digits, int count);

/* Text. deccvasc parses the first len bytes (blank text gives NULL); dectoasc and dbltoasc write exactly
 * len bytes, left-aligned and blank-filled, without terminator, with right decimal places (right < 0: as
 * many as the value needs), falling back to exponent form; -1 and len '*' when nothing fits. */
int deccvasc(const char *text, int len, dec_t *d);
int dectoasc(const dec_t *d, char *buf, int len, int right);
int dbltoasc(const dec_t *d, char *buf, int len, int right);
/* Digit strings like ecvt (ndigit significant digits) and fcvt (ndigit places): a pointer into one
 * shared buffer that the next call overwrites, or NULL when it cannot be allocated. */
char *dececvt(const dec_t *d, int ndigit, int *decpt, int *sign);
char *decfcvt(const dec_t *d, int ndigit, int *decpt, int *sign);
/* The same digit strings copied into the caller's buffer of buflen bytes; 0 or DEC_E_BUFFER. */
int tsn_dececvt(const dec_t *d, int ndigit, int *decpt, int *sign, char *buf, int buflen);
int tsn_decfcvt(const dec_t *d, int ndigit, int *decpt, int *sign, char *buf, int buflen);

#ifdef __cplusplus
}
#endif

#endif /* TSN_DECIMAL_H */
