#!/usr/bin/env python3
"""Cases for the MATCHES tests, decided by Python's fnmatch.fnmatchcase.

Writes one case a line, fields separated by '|': pattern in MATCHES form, subject, 1 or 0. The patterns
use only what MATCHES and fnmatch define alike: '*', '?', sets of letters with ranges in code order and
'^' negation (fnmatch's '!'); no blanks (MATCHES lets trailing blanks match the end of the subject) and
no escapes. A case that fnmatch matches only with blanks added to the subject is left out: there
MATCHES, like CHAR data, lets a set that accepts a blank match the end of the subject.
"""
import fnmatch
import random
import sys

LETTERS = "abcd"


def random_set(rng):
    body = ""
    for _ in range(rng.randint(1, 3)):
        if rng.random() < 0.4:
            lo, hi = sorted(rng.sample(LETTERS, 2))
            body += lo + "-" + hi
        else:
            body += rng.choice(LETTERS)
    negated = rng.random() < 0.3
    return "[" + ("^" if negated else "") + body + "]", "[" + ("!" if negated else "") + body + "]"


def random_pattern(rng):
    ours, theirs = "", ""
    for _ in range(rng.randint(0, 7)):
        r = rng.random()
        if r < 0.2:
            ours += "*"
            theirs += "*"
        elif r < 0.35:
            ours += "?"
            theirs += "?"
        elif r < 0.5:
            a, b = random_set(rng)
            ours += a
            theirs += b
        else:
            c = rng.choice(LETTERS + "x")
            ours += c
            theirs += c
    return ours, theirs


def main():
    rng = random.Random(18)
    with open(sys.argv[1], "w") as out:
        for _ in range(4000):
            ours, theirs = random_pattern(rng)
            subject = "".join(rng.choice(LETTERS + "x") for _ in range(rng.randint(0, 8)))
            wanted = fnmatch.fnmatchcase(subject, theirs)
            # MATCHES lets a set that accepts a blank match the end of the subject (CHAR data holds
            # trailing blanks): leave out what only matches with blanks added.
            if not wanted and any(fnmatch.fnmatchcase(subject + " " * k, theirs) for k in range(1, 8)):
                continue
            out.write(f"{ours}|{subject}|{int(wanted)}\n")


main()
