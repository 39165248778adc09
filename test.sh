#!/usr/bin/env bash
# Builds the project twice and runs the whole test suite, fuzz targets included (each for a fixed number
# of inputs), on each build; compiler warnings are errors in both:
#   sanitizer  clang, Debug, AddressSanitizer and UndefinedBehaviorSanitizer    (build/test)
#   release    g++, Release: the optimised build that ./setup.sh installs      (build/release-test)
# Arguments go to every ctest run (./test.sh -R Demobuild). TSN_TEST_BUILDS names the builds to run
# (default: all of them, in the order above). Every build runs even when an earlier one fails; the script
# fails when any of them did.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh

source scripts/build_options.sh

jobs=$(nproc)
# The compiled collation tables of the locale files do not depend on the compiler: one folder serves both
# builds, so the second generates its locale files from the tables the first compiled.
localegen_cache=$PWD/build/localegen-cache

# run_build DIR CMAKE-ARGS...: configures and builds one build folder and runs its suite. The steps are
# chained, since errexit does not act inside the condition that runs a build.
run_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DTSN_TESTS=ON -DTSN_WERROR=ON -DTSN_LOCALEGEN_CACHE="$localegen_cache" \
        "${launcher_options[@]}" "$@" &&
    cmake --build "$dir" -j"$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" "${ctest_args[@]}"
}

sanitizer_build() { run_build build/test "${sanitizer_options[@]}"; }
release_build() { run_build build/release-test "${release_options[@]}"; }

ctest_args=("$@")
read -r -a builds <<< "${TSN_TEST_BUILDS:-sanitizer release}"
failed=()
for build in "${builds[@]}"; do
  if ! declare -F "${build}_build" > /dev/null; then
    echo "test.sh: no build named '$build'" >&2
    exit 2
  fi
  start=$SECONDS
  echo "=== $build build ==="
  if "${build}_build"; then
    echo "=== $build build: passed in $((SECONDS - start)) s ==="
  else
    echo "=== $build build: FAILED after $((SECONDS - start)) s ===" >&2
    failed+=("$build")
  fi
done
if ((${#failed[@]})); then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
