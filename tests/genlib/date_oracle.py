#!/usr/bin/env python3
"""Cases for the DATE and DATETIME tests, computed with Python's datetime.

Writes one case a line, fields separated by '|':
  DAY|day number|year|month|day|weekday (0 = Sunday)
  ADD|YEAR TO SECOND text|INTERVAL DAY(5) TO SECOND text|expected text or error number
  ADDYM|YEAR TO SECOND text|INTERVAL YEAR(4) TO MONTH text|expected text or error number
  SUB|YEAR TO SECOND text|YEAR TO SECOND text|expected DAY(8) TO SECOND text
Day numbers count from 1899-12-31 (day 0), so they are date.toordinal() - 693595.
"""
import datetime
import random
import sys

ORIGIN = 693595
FIRST = datetime.date(1, 1, 1).toordinal() - ORIGIN
LAST = datetime.date(9999, 12, 31).toordinal() - ORIGIN


def day_cases(out):
    days = set(range(FIRST, LAST + 1, 61))
    days.update([FIRST, FIRST + 1, LAST - 1, LAST, -1, 0, 1, 36584])
    for year in (1, 4, 100, 1600, 1899, 1900, 2000, 2024, 2100, 9999):
        start = datetime.date(year, 1, 1).toordinal() - ORIGIN
        days.update(range(start, start + (366 if year % 4 == 0 else 365)))
    for n in sorted(d for d in days if FIRST <= d <= LAST):
        d = datetime.date.fromordinal(n + ORIGIN)
        out.write(f"DAY|{n}|{d.year}|{d.month}|{d.day}|{d.isoweekday() % 7}\n")


def dt_text(t):
    return f"{t.year:04d}-{t.month:02d}-{t.day:02d} {t.hour:02d}:{t.minute:02d}:{t.second:02d}"


def interval_text(negative, first, rest, width):
    """The library's INTERVAL text: a blank, the first field right-aligned in width with its sign."""
    head = ("-" if negative else "") + str(first)
    return " " + head.rjust(width) + rest


def random_datetime(rng):
    year = rng.choice([rng.randint(1, 9999), rng.randint(1890, 2110), rng.choice([1, 9999, 2000, 2024])])
    month = rng.randint(1, 12)
    last = (datetime.date(year + (month == 12), month % 12 + 1, 1) - datetime.timedelta(days=1)).day \
        if year < 9999 or month < 12 else 31
    day = rng.choice([rng.randint(1, last), last, 1])
    return datetime.datetime(year, month, day, rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))


def add_cases(out, rng):
    for _ in range(3000):
        t = random_datetime(rng)
        days = rng.choice([rng.randint(0, 99999), rng.randint(0, 400), 0])
        h, m, s = rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)
        negative = rng.random() < 0.5
        span = datetime.timedelta(days=days, hours=h, minutes=m, seconds=s)
        text = interval_text(negative, days, f" {h:02d}:{m:02d}:{s:02d}", 5)
        try:
            r = t - span if negative else t + span
            expected = dt_text(r)
        except OverflowError:
            expected = "-1204"
        if expected != "-1204" and (r.year < 1 or r.year > 9999):
            expected = "-1204"
        out.write(f"ADD|{dt_text(t)}|{text}|{expected}\n")


def add_month_cases(out, rng):
    for _ in range(2000):
        t = random_datetime(rng)
        years = rng.choice([rng.randint(0, 30), rng.randint(0, 9999), 0])
        months = rng.randint(0, 11)
        negative = rng.random() < 0.5
        total = (years * 12 + months) * (-1 if negative else 1)
        index = t.year * 12 + (t.month - 1) + total
        year, month = divmod(index, 12)
        month += 1
        text = interval_text(negative, years, f"-{months:02d}", 4)
        if year < 1 or year > 9999:
            expected = "-1267"
        else:
            try:
                expected = dt_text(t.replace(year=year, month=month))
            except ValueError:  # the day does not exist in that month: no clamping
                expected = "-1267"
        out.write(f"ADDYM|{dt_text(t)}|{text}|{expected}\n")


def sub_cases(out, rng):
    for _ in range(2000):
        a, b = random_datetime(rng), random_datetime(rng)
        if rng.random() < 0.3:
            b = a + datetime.timedelta(seconds=rng.randint(-200000, 200000)) \
                if datetime.datetime(1, 1, 3) < a < datetime.datetime(9999, 12, 29) else a
        span = a - b
        negative = span < datetime.timedelta(0)
        span = abs(span)
        h, rem = divmod(span.seconds, 3600)
        m, s = divmod(rem, 60)
        text = interval_text(negative, span.days, f" {h:02d}:{m:02d}:{s:02d}", 8)
        out.write(f"SUB|{dt_text(a)}|{dt_text(b)}|{text}\n")


def main():
    rng = random.Random(16)
    with open(sys.argv[1], "w", encoding="ascii") as out:
        day_cases(out)
        add_cases(out, rng)
        add_month_cases(out, rng)
        sub_cases(out, rng)


if __name__ == "__main__":
    main()
