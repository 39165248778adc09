/* A program that puts its own decadd in front of the runtime's, counting the sums and handing each to
 * decadsb, the shared body of the sum and difference: the runtime's own calls of decadd (decround's
 * among them) reach the program's, and the program's reaches the runtime's work through decadsb. It
 * must get the runtime's results, each sum counted once. Exit 0 when it does; a decadsb that went back
 * through the program's decadd would never return. */
#include <stdio.h>
#include <string.h>

#include "decimal.h"

int decadsb(const dec_t *a, const dec_t *b, dec_t *r, int sub);

static int sums;

int decadd(const dec_t *a, const dec_t *b, dec_t *sum)
{
    ++sums;
    return decadsb(a, b, sum, 0);
}

static dec_t value(int sign, int exponent, int count, const unsigned char *digits)
{
    dec_t d;
    memset(&d, 0, sizeof d);
    d.sign = (short)sign;
    d.exponent = (short)exponent;
    d.ndigits = (short)count;
    memcpy(d.digits, digits, (size_t)count);
    return d;
}

static int is(const char *what, const dec_t *d, int rc, int wantRc, int sign, int exponent, int count,
              const unsigned char *digits)
{
    if (rc == wantRc && d->sign == sign && d->exponent == exponent && d->ndigits == count &&
        memcmp(d->digits, digits, (size_t)count) == 0)
        return 1;
    fprintf(stderr, "%s: rc %d sign %d exponent %d count %d\n", what, rc, d->sign, d->exponent, d->ndigits);
    return 0;
}

int main(void)
{
    static const unsigned char twelveFifty[] = {12, 50}, three[] = {3}, sum[] = {12, 50, 3}, rounded[] = {12, 50};
    const dec_t a = value(1, 1, 2, twelveFifty), b = value(1, -1, 1, three); /* 12.5 and 0.0003 */
    dec_t r;
    int ok = is("12.5 + 0.0003", &r, decadd(&a, &b, &r), 0, 1, 1, 3, sum);
    decround(&r, 2); /* adds 0.005 by decadd, then cuts to two places: 12.50 */
    ok &= is("12.5003 rounded to two places", &r, 0, 0, 1, 1, 2, rounded);
    if (sums != 2) {
        fprintf(stderr, "%d sums counted, not 2\n", sums);
        ok = 0;
    }
    return ok ? 0 : 1;
}
