#!/usr/bin/env bash
# Builds and runs the whole test suite on each build that matters, compiler warnings as errors in each:
#   sanitize  clang, Debug, AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets run under
#             libFuzzer, each for a fixed number of inputs
#   release   g++, Release: the build ./setup.sh installs, with its tests (the fuzz targets replay their corpus)
#   thread    clang, ThreadSanitizer: the thread-safe runtime's tests (scripts/test_thread.sh), against the
#             engine of this run's release build when it has one
# TSN_TEST_BUILDS names the builds to run (default: all, in that order); the arguments go to each ctest.
# The builds share the compiled collation tables of the locale files, so those are made once; each build
# folder made afresh uses Ninja and links with lld (scripts/fast_build.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh
jobs=$(nproc)
shared=(-DTSN_WERROR=ON -DTSN_LOCALEGEN_CACHE="$PWD/build/localegen-cache" $(scripts/fast_build.sh))

build_and_test() {
  local dir=$1; shift
  local configure=() ctest_args=()
  while (($#)) && [ "$1" != -- ]; do configure+=("$1"); shift; done
  (($#)) && shift
  ctest_args=("$@")
  cmake -S . -B "$dir" $(scripts/fast_build.sh generator "$dir") "${shared[@]}" "${configure[@]}"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${ctest_args[@]}"
}

sanitize() {
  build_and_test build/test -DCMAKE_BUILD_TYPE=Debug -DTSN_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -- "$@"
}

release_engine=""
release() {
  build_and_test build/test-release -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -- "$@"
  release_engine=$PWD/build/test-release/stage/lib/tsnengine
}

# The thread build stages the engine of the release build of this run, when there is one.
thread() {
  if [ -x scripts/test_thread.sh ]; then TSN_THREAD_ENGINE="$release_engine" scripts/test_thread.sh; fi
}

for name in ${TSN_TEST_BUILDS:-sanitize release thread}; do
  case $name in
    sanitize|release) "$name" "$@" ;;
    thread) thread ;;
    *) echo "test.sh: unknown build '$name' (sanitize, release, thread)" >&2; exit 2 ;;
  esac
done
