#!/usr/bin/env python3
"""Compiles the sources named in files.txt with the optimisation flags of every build type of CMake
(Debug, Release, RelWithDebInfo, MinSizeRel) in place of the build's own, warnings as errors: the
optimiser's flow analysis (-Wmaybe-uninitialized and kin) warns at some levels and not at others, so a build
of one type does not show what a build of another would. Each file is compiled as the build compiles it
(compile_commands.json), only its -O, -g and NDEBUG flags changed; nothing is written.

Usage: check_build_types.py SOURCE_DIR BUILD_DIR
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

source, build = (os.path.abspath(a) for a in sys.argv[1:3])
build_types = {
    "Debug": ["-g"],
    "Release": ["-O3", "-DNDEBUG"],
    "RelWithDebInfo": ["-O2", "-g", "-DNDEBUG"],
    "MinSizeRel": ["-Os", "-DNDEBUG"],
}
listed = [line.split("#")[0].strip() for line in open(os.path.join(os.path.dirname(__file__), "files.txt"))]
listed = [os.path.join(source, name) for name in listed if name]
commands = {}
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path in listed and path not in commands:
        args = entry.get("arguments") or shlex.split(entry["command"])
        commands[path] = (entry["directory"], args)
failures = ["%s: not compiled by this build" % os.path.relpath(p, source) for p in listed if p not in commands]


def compile_as(job):
    path, build_type = job
    directory, args = commands[path]
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif not (arg.startswith("-O") or arg == "-g" or arg == "-DNDEBUG"):
            kept.append(arg)
    run = subprocess.run(kept + build_types[build_type] + ["-Werror", "-o", os.devnull], cwd=directory,
                         capture_output=True, text=True)
    return None if run.returncode == 0 else "%s (%s):\n%s" % (os.path.relpath(path, source), build_type,
                                                              run.stderr)


jobs = [(p, t) for p in commands for t in build_types]
with ThreadPoolExecutor(max_workers=int(os.environ.get("TSN_CHECK_JOBS", "2"))) as pool:
    failures += [f for f in pool.map(compile_as, jobs) if f]
for failure in failures:
    print("FAIL " + failure)
sys.exit(1 if failures else 0)
