#!/usr/bin/env python3
"""Checks that every error number has one home: a source of the system that names a number of the message
texts (data/msg/*.txt, a line "NAME NUMBER [TEXT]") uses its generated name (errnums.h), never a constant
of its own with the same value.

Usage: check_constants.py SOURCE_DIR
"""
import os
import re
import sys

source = os.path.abspath(sys.argv[1])
named = {}
msg = os.path.join(source, "data", "msg")
for name in os.listdir(msg):
    if name.endswith(".txt"):
        for line in open(os.path.join(msg, name), encoding="utf-8", errors="replace"):
            m = re.match(r"(k[A-Z][A-Za-z0-9]*)[ \t]+([-+]?[0-9]+)", line)
            if m:
                named[int(m.group(2))] = m.group(1)

constant = re.compile(r"(?:constexpr|const)\s+(?:int|int16_t|int32_t|long)\s+(k[A-Za-z0-9]+)\s*=\s*(-[0-9]+)\s*;")
failures = []
for top, dirs, files in os.walk(source):
    dirs[:] = [d for d in dirs if not d.startswith(".") and not (top == source and d in ("build", "install", "tests"))]
    for name in files:
        if not name.endswith((".cpp", ".h")):
            continue
        path = os.path.join(top, name)
        for number, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            for m in constant.finditer(line):
                value = int(m.group(2))
                if value in named:
                    failures.append("%s:%d: %s = %d is errnum::%s" % (os.path.relpath(path, source), number,
                                                                     m.group(1), value, named[value]))
for failure in failures:
    print("FAIL " + failure)
sys.exit(1 if failures else 0)
