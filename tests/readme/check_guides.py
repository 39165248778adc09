#!/usr/bin/env python3
"""Checks that the guides match the tree: the top README.md's layout table names every top-level folder,
each folder's README.md names every subfolder that has a guide of its own, and incl/README.md names every
header that is installed from incl/.

Usage: check_guides.py SOURCE_DIR
"""
import os
import re
import sys

source = os.path.abspath(sys.argv[1])
# Folders that the build and set-up make in a clone; no guide describes them.
made = {"build", "install"}
failures = []


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def folders(path):
    return sorted(n for n in os.listdir(path)
                  if os.path.isdir(os.path.join(path, n)) and not n.startswith("."))


readme = read(os.path.join(source, "README.md"))
layout = readme.split("## Layout", 1)[1].split("\n## ", 1)[0]
for name in folders(source):
    if name not in made and "`%s/`" % name not in layout:
        failures.append("README.md's layout table lacks `%s/`" % name)
# A row that links guides of a folder's subfolders links them all.
for row in layout.split("\n"):
    named = re.match(r"\| `([^`/]+)/`", row)
    if named and re.search(r"\(%s/[^)]+/README\.md\)" % re.escape(named.group(1)), row):
        top = os.path.join(source, named.group(1))
        for name in folders(top):
            link = "%s/%s/README.md" % (named.group(1), name)
            if os.path.exists(os.path.join(source, link)) and "(%s)" % link not in row:
                failures.append("README.md's `%s/` row does not link %s" % (named.group(1), link))

# A guide names each subfolder with a guide, as `name/` or by a link to name/README.md.
for top, dirs, files in os.walk(source):
    dirs[:] = [d for d in dirs if not d.startswith(".") and not (top == source and d in made)]
    if "README.md" not in files:
        continue
    guide = read(os.path.join(top, "README.md"))
    for name in dirs:
        if os.path.exists(os.path.join(top, name, "README.md")) and not re.search(
                r"`%s/`|\(([^)]*/)?%s/README\.md\)" % (re.escape(name), re.escape(name)), guide):
            failures.append("%s lacks %s/" % (os.path.relpath(os.path.join(top, "README.md"), source), name))

headers = read(os.path.join(source, "incl", "README.md"))
for name in sorted(os.listdir(os.path.join(source, "incl"))):
    if name.endswith(".h") and "`%s`" % name not in headers:
        failures.append("incl/README.md lacks `%s`" % name)

for failure in failures:
    print("FAIL " + failure)
sys.exit(1 if failures else 0)
