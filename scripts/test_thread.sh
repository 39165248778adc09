#!/usr/bin/env bash
# Builds the thread-safe runtime's tests (and only what they need) with clang and ThreadSanitizer in
# build/tsan, and runs them. Fails on a failing test and on any ThreadSanitizer report: each test process
# stops at its first report, and a report in any output fails the run even when its process exited 0.
# TSN_THREAD_ENGINE may name an engine program built from the same sources (test.sh gives the release
# build's): the tests' engine runs in processes of their own, and this build then need not build one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh
jobs="${TSN_JOBS:-$(nproc)}"
cmake -S . -B build/tsan $(scripts/fast_build.sh generator build/tsan) $(scripts/fast_build.sh) \
      -DCMAKE_BUILD_TYPE=Debug -DTSN_TSAN=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DTSN_ENGINE_PROGRAM="${TSN_THREAD_ENGINE:-}"
cmake --build build/tsan -j"$jobs" --target thread_tests
log="build/tsan/thread_tests.log"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
ctest --test-dir build/tsan -R '^Thread' --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log" || status=$?
if grep -q 'WARNING: ThreadSanitizer' "$log" build/tsan/Testing/Temporary/LastTest.log; then
  echo "ThreadSanitizer reported a problem (see $log)" >&2
  status=1
fi
exit "$status"
