#!/usr/bin/env python3
"""Cases for the value-expression tests: operands of the numeric and date types with the results that
Python's decimal and datetime give.

Writes one case a line, fields separated by '|':
  OP|TYPE A|PREC A|A|TYPE B|PREC B|B|EXPECTED
OP is add, sub, mul, div, or a comparison (eq, ne, le, lt, ge, gt); day, month, year, weekday (of A alone);
mdy (A is "m d y"). TYPE is an SQL type name, PREC the operand's precision word or qualifier in hex.
Values: numbers as decimal text, DATE as YYYY-MM-DD, DATETIME YEAR TO SECOND as YYYY-MM-DD HH:MM:SS,
INTERVAL DAY(5) TO SECOND as the library's text. EXPECTED is the value's text, 1 or 0 for a comparison,
or "error" when the operation must fail.

A quotient is rounded twice, as the library does: first to the sixteen base-100 digits of a decimal
number, then half away from zero to the result's significant digits (the sum of the operands' digits,
at least 16, at most 32).
"""
import datetime
import random
import sys
from decimal import Decimal, localcontext, ROUND_HALF_UP

from date_oracle import dt_text, interval_text  # the library's DATETIME and INTERVAL texts

ORIGIN = datetime.date(1899, 12, 31)
INTEGER_PRECS = {"SMALLINT": (5, 4), "INTEGER": (10, 9), "INT8": (19, 12)}


def random_decimal(rng):
    digits = rng.randint(1, 12)
    scale = rng.randint(0, digits)
    magnitude = rng.randint(0, 10 ** rng.randint(0, digits) - 1)
    value = Decimal(magnitude).scaleb(-scale) * (-1 if rng.random() < 0.4 else 1)
    return "DECIMAL", digits << 8 | scale, value, digits


def random_integer(rng):
    name = rng.choice(sorted(INTEGER_PRECS))
    digits, used = INTEGER_PRECS[name]
    value = rng.randint(-(10 ** rng.randint(0, used)) + 1, 10 ** rng.randint(0, used) - 1)
    return name, digits << 8, Decimal(value), digits


def operand(rng):
    return random_decimal(rng) if rng.random() < 0.7 else random_integer(rng)


def quotient(a, b, digits):
    with localcontext() as ctx:
        ctx.prec = 100
        ctx.rounding = ROUND_HALF_UP
        q = a / b
        if q == 0:
            return q
        # Sixteen base-100 digits from the first nonzero one.
        top = q.adjusted()  # power of ten of the first digit
        first100 = top // 2  # power of 100 of the first base-100 digit
        q = q.quantize(Decimal(1).scaleb(2 * (first100 - 15)))
        ctx.prec = digits
        return +q


def plain(value):
    return format(value, "f")


def number_cases(out, rng):
    compare = {"eq": lambda x, y: x == y, "ne": lambda x, y: x != y, "le": lambda x, y: x <= y,
               "lt": lambda x, y: x < y, "ge": lambda x, y: x >= y, "gt": lambda x, y: x > y}
    for _ in range(4000):
        ta, pa, a, da = operand(rng)
        tb, pb, b, db = operand(rng)
        op = rng.choice(["add", "sub", "mul", "div", "div", rng.choice(sorted(compare))])
        if op == "div" and rng.random() < 0.05:
            b = Decimal(0)
        with localcontext() as ctx:
            ctx.prec = 80
            if op in compare:
                expected = "1" if compare[op](a, b) else "0"
            elif op == "add":
                expected = plain(a + b)
            elif op == "sub":
                expected = plain(a - b)
            elif op == "mul":
                expected = plain(a * b)
            elif b == 0:
                expected = "error"
            else:
                expected = plain(quotient(a, b, min(max(da + db, 16), 32)))
        out.write(f"{op}|{ta}|{pa:x}|{plain(a)}|{tb}|{pb:x}|{plain(b)}|{expected}\n")


def line(op, ta="", pa=0, a="", tb="", pb=0, b="", expected=""):
    return f"{op}|{ta}|{pa:x}|{a}|{tb}|{pb:x}|{b}|{expected}\n"


def day_text(d):
    return f"{d.year:04d}-{d.month:02d}-{d.day:02d}"


def random_date(rng):
    year = rng.choice([rng.randint(1, 9999), rng.randint(1890, 2110), rng.choice([1, 2000, 2024, 9999])])
    first = datetime.date(year, 1, 1)
    last = datetime.date(year, 12, 31)
    return first + datetime.timedelta(days=rng.randint(0, (last - first).days))


def date_cases(out, rng):
    for _ in range(1500):
        d = random_date(rng)
        n = rng.choice([rng.randint(-400, 400), rng.randint(-100000, 100000)])
        op = rng.choice(["add", "sub"])
        try:
            r = d + datetime.timedelta(days=n if op == "add" else -n)
            expected = day_text(r)
        except OverflowError:
            expected = "error"
        out.write(line(op, "DATE", 0xA00, day_text(d), "INTEGER", 0xA00, n, expected))
        e = random_date(rng)
        out.write(line("sub", "DATE", 0xA00, day_text(d), "DATE", 0xA00, day_text(e), (d - e).days))
        for name, value in (("day", d.day), ("month", d.month), ("year", d.year), ("weekday", d.isoweekday() % 7)):
            out.write(line(name, "DATE", 0xA00, day_text(d), expected=value))
        out.write(line("mdy", a=f"{d.month} {d.day} {d.year}", expected=day_text(d)))


def random_datetime(rng):
    d = random_date(rng)
    return datetime.datetime(d.year, d.month, d.day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def datetime_cases(out, rng):
    year_to_second = "e0a"
    day5_to_second = "b4a"
    for _ in range(1500):
        t = random_datetime(rng)
        days = rng.choice([rng.randint(0, 99999), rng.randint(0, 400)])
        h, m, s = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
        negative = rng.random() < 0.5
        span = datetime.timedelta(days=days, hours=h, minutes=m, seconds=s)
        text = interval_text(negative, days, f" {h:02d}:{m:02d}:{s:02d}", 5)
        op = rng.choice(["add", "sub"])
        try:
            r = t + span if negative == (op == "sub") else t - span
            expected = dt_text(r)
        except OverflowError:
            expected = "error"
        out.write(f"{op}|DATETIME|{year_to_second}|{dt_text(t)}|INTERVAL|{day5_to_second}|{text}|{expected}\n")
        u = random_datetime(rng)
        diff = t - u
        neg = diff < datetime.timedelta(0)
        diff = abs(diff)
        hh, rem = divmod(diff.seconds, 3600)
        mm, ss = divmod(rem, 60)
        expected = interval_text(neg, diff.days, f" {hh:02d}:{mm:02d}:{ss:02d}", 8)
        out.write(f"sub|DATETIME|{year_to_second}|{dt_text(t)}|DATETIME|{year_to_second}|{dt_text(u)}|{expected}\n")
        cmp = "1" if t < u else "0"
        out.write(f"lt|DATETIME|{year_to_second}|{dt_text(t)}|DATETIME|{year_to_second}|{dt_text(u)}|{cmp}\n")


def main():
    rng = random.Random(113)
    with open(sys.argv[1], "w", encoding="ascii") as out:
        number_cases(out, rng)
        date_cases(out, rng)
        datetime_cases(out, rng)


if __name__ == "__main__":
    main()
