#!/usr/bin/env python3
"""Generates the decimal test table: random operands with the results this library must give, computed
with Python's exact arithmetic (fractions and the decimal module) under the library's own rounding rules:

- a result is normalised to at most 16 base-100 digits, rounded half up on the 17th base-100 digit alone
  (digits after it are ignored); its power-of-100 exponent must lie in -64..62 (else the digits are kept
  with exponent -64 or 63 and -1201 or -1200 is reported);
- a sum adds the smaller operand truncated to a 17-digit window aligned on the larger one;
- a quotient is truncated to 18 base-100 digits from the place 100^(ea - eb) before normalising;
- rounding to s places is half away from zero, truncation cuts towards zero;
- text keeps at most 32 significant digits (31 when the decimal exponent is odd), without rounding.

Usage: decimal_oracle.py OUTPUT [SEED]. Each line is one case:
  add|sub|mul|div A B RESULT RC
  cmp A B RESULT
  round|trunc A SCALE RESULT
  cvasc TEXT RESULT RC           (TEXT with '_' for blanks)
  toasc A LEN RIGHT TEXT         (TEXT trimmed; the field is blank-padded to LEN)
A value is N (NULL) or SIGN:EXPONENT:DIGITS with SIGN + or -, DIGITS two characters per base-100 digit.
"""
import random
import sys
from decimal import Decimal, localcontext
from fractions import Fraction
from math import floor

DIGITS = 16
EXP_MIN, EXP_MAX = -64, 62


class Dec:
    def __init__(self, sign, exponent=0, digits=()):
        self.sign = sign  # 1, 0 negative, -1 NULL
        self.exponent = exponent
        self.digits = tuple(digits)

    def is_null(self):
        return self.sign == -1

    def encode(self):
        if self.is_null():
            return "N"
        return "%s:%d:%s" % ("+" if self.sign else "-", self.exponent, "".join("%02d" % d for d in self.digits))

    def magnitude(self):
        if not self.digits:
            return Fraction(0)
        coefficient = int("".join("%02d" % d for d in self.digits))
        return coefficient * Fraction(100) ** (self.exponent - len(self.digits))

    def value(self):
        return self.magnitude() if self.sign else -self.magnitude()


NULL = Dec(-1)
ZERO = Dec(1, EXP_MIN, ())


def base100(n, count):
    out = []
    for _ in range(count):
        out.append(n % 100)
        n //= 100
    return out[::-1]


def floor_frac(x):
    return x.numerator // x.denominator


def load(sign, magnitude):
    """Normalises a non-negative exact magnitude: (Dec, rc)."""
    if magnitude == 0:
        return ZERO, 0
    e = 0
    while magnitude >= Fraction(100) ** e:
        e += 1
    while magnitude < Fraction(100) ** (e - 1):
        e -= 1
    seventeen = floor_frac(magnitude / Fraction(100) ** (e - 17))
    top = seventeen // 100 + (1 if seventeen % 100 >= 50 else 0)
    if top == 100 ** DIGITS:
        top //= 100
        e += 1
    digits = base100(top, DIGITS)
    while digits and digits[-1] == 0:
        digits.pop()
    rc = 0
    if e < EXP_MIN:
        e, rc = EXP_MIN, -1201
    elif e > EXP_MAX:
        e, rc = EXP_MAX + 1, -1200
    return Dec(1 if sign else 0, e, digits), rc


def add(a, b, subtract):
    if a.is_null() or b.is_null():
        return NULL, 0
    b_sign = (1 - b.sign) if subtract else b.sign
    if a.magnitude() >= b.magnitude():
        big, big_sign, small, small_sign = a, a.sign, b, b_sign
    else:
        big, big_sign, small, small_sign = b, b_sign, a, a.sign
    if not small.digits:
        return load(big_sign, big.magnitude())
    window = min(DIGITS + 1, max(len(big.digits), big.exponent - small.exponent + len(small.digits)))
    quantum = Fraction(100) ** (big.exponent - window)
    kept = floor_frac(small.magnitude() / quantum) * quantum
    if big_sign == small_sign:
        return load(big_sign, big.magnitude() + kept)
    return load(big_sign, big.magnitude() - kept)


def mul(a, b):
    if a.is_null() or b.is_null():
        return NULL, 0
    return load(a.sign == b.sign, a.magnitude() * b.magnitude())


def div(a, b):
    if a.is_null() or b.is_null():
        return NULL, 0
    if not b.digits:
        return ZERO, -1202
    if not a.digits:
        return ZERO, 0
    quantum = Fraction(100) ** (a.exponent - b.exponent - DIGITS - 1)
    q = floor_frac(a.magnitude() / b.magnitude() / quantum) * quantum
    return load(a.sign == b.sign, q)


def cmp(a, b):
    if a.is_null() or b.is_null():
        return -2
    x, y = a.value(), b.value()
    if a.sign != b.sign:  # zero is positive; a negative value is below it
        return 1 if a.sign else -1
    return (x > y) - (x < y)


def places(scale):
    return Fraction(1, 10 ** scale) if scale >= 0 else Fraction(10 ** -scale)


def trunc(d, scale):
    if d.is_null():
        return d
    keep = d.exponent + floor((scale + 1) / 2)
    if keep > len(d.digits):
        return d
    q = places(scale)
    return load(d.sign, floor_frac(d.magnitude() / q) * q)[0]


def round_(d, scale):
    if d.is_null() or scale >= 2 * (len(d.digits) - d.exponent):
        return d
    half = Dec(d.sign, -((scale & ~1) // 2), (5,) if scale & 1 else (50,))
    return trunc(add(d, half, False)[0], scale)


def scale_of(d):
    if not d.digits:
        return 0
    return 2 * (len(d.digits) - d.exponent) - (1 if d.digits[-1] % 10 == 0 else 0)


def parse(text):
    """The dec_t and result code of deccvasc for simple numeric text (digits, '.', e, sign, blanks)."""
    body = text.strip(" ")
    if not body:
        return NULL, 0
    mantissa, _, exp_text = body.lower().partition("e")
    exponent = int(exp_text) if exp_text not in ("", "+", "-") else 0
    with localcontext() as ctx:
        ctx.prec = 1000
        sign, digits, exp = Decimal(mantissa).as_tuple()
    digits = list(digits)
    while digits and digits[0] == 0:
        digits.pop(0)
    if digits:
        x = len(digits) + exp + exponent  # decimal digits before the point in 0.ddd form
    else:  # zeros after the point count down even when no digit follows
        x = exponent - len(mantissa.partition(".")[2])
    if x < -129 or x > 125:
        return ZERO, -1213
    if not digits:
        return ZERO, 0
    kept = digits[: (31 if x % 2 else 32)]
    coefficient = int("".join(map(str, kept)))
    magnitude = coefficient * Fraction(10) ** (x - len(kept))
    d, _ = load(0 if sign else 1, magnitude)
    return d, 0


def random_dec(rng, exp_lo, exp_hi, max_digits=DIGITS):
    n = rng.randint(1, max_digits)
    digits = [rng.randint(0, 99) for _ in range(n)]
    digits[0] = digits[0] or rng.randint(1, 99)
    digits[-1] = digits[-1] or rng.randint(1, 99)
    if rng.random() < 0.2:  # runs of 99 and 0 make carries and borrows travel
        digits = [99] * n
    return Dec(rng.randint(0, 1), rng.randint(exp_lo, exp_hi), digits)


def operands(rng):
    kind = rng.random()
    if kind < 0.05:
        return NULL, random_dec(rng, -5, 5)
    if kind < 0.1:
        return random_dec(rng, -5, 5), ZERO
    if kind < 0.7:
        return random_dec(rng, -4, 4), random_dec(rng, -4, 4)
    if kind < 0.85:  # far apart: the window drops the small operand's digits
        return random_dec(rng, 10, 20), random_dec(rng, -20, -10)
    return random_dec(rng, 50, 62), random_dec(rng, -64, -50) if rng.random() < 0.5 else random_dec(rng, 50, 62)


def random_text(rng):
    sign = rng.choice(["", "", "-", "+"])
    integer = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 20)))
    fraction = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 24)))
    if not integer and not fraction:
        integer = "0"
    text = sign + integer + ("." + fraction if fraction or rng.random() < 0.3 else "")
    if rng.random() < 0.4:
        text += rng.choice("eE") + rng.choice(["", "-", "+"]) + str(rng.randint(0, 140))
    return " " * rng.randint(0, 2) + text + " " * rng.randint(0, 2)


def main():
    out_path = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 20240601)
    lines = []
    for _ in range(3000):
        a, b = operands(rng)
        if rng.random() < 0.5:
            a, b = b, a
        for name, (r, rc) in (("add", add(a, b, False)), ("sub", add(a, b, True)), ("mul", mul(a, b)),
                              ("div", div(a, b))):
            lines.append("%s %s %s %s %d" % (name, a.encode(), b.encode(), r.encode(), rc))
        lines.append("cmp %s %s %d" % (a.encode(), b.encode(), cmp(a, b)))
    for _ in range(1500):
        d = random_dec(rng, -8, 8)
        scale = rng.randint(-12, 20)
        lines.append("round %s %d %s" % (d.encode(), scale, round_(d, scale).encode()))
        lines.append("trunc %s %d %s" % (d.encode(), scale, trunc(d, scale).encode()))
    for _ in range(1500):
        text = random_text(rng)
        d, rc = parse(text)
        lines.append("cvasc %s %s %d" % (text.replace(" ", "_"), d.encode(), rc))
    for _ in range(1000):
        d = random_dec(rng, -10, 12)
        right = max(scale_of(d), 1)
        with localcontext() as ctx:
            ctx.prec = 200
            text = format(Decimal(d.value().numerator) / Decimal(d.value().denominator), ".%df" % right)
        lines.append("toasc %s %d %d %s" % (d.encode(), 80, -1, text))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
