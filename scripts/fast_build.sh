#!/usr/bin/env bash
# The configure options that make the test builds faster without changing what they build:
#   fast_build.sh                  the linker lld, which links the many large test and fuzz programs several
#                                  times faster than the system's default
#   fast_build.sh generator DIR    Ninja for a build folder made afresh (it compiles a program's sources
#                                  while the libraries it links are still being linked); nothing for a
#                                  folder configured before, which keeps its generator
# Each falls back to nothing when its tool is missing.
set -euo pipefail
if [ "${1:-}" = generator ]; then
  if [ ! -f "$2/CMakeCache.txt" ] && command -v ninja > /dev/null; then echo "-GNinja"; fi
  exit 0
fi
if command -v ld.lld > /dev/null; then
  for kind in EXE SHARED MODULE; do echo "-DCMAKE_${kind}_LINKER_FLAGS=-fuse-ld=lld"; done
fi
