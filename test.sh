#!/usr/bin/env bash
# Builds with clang, AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite,
# fuzz targets included (each for a fixed number of inputs).
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DTSN_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build/test -j"$(nproc)"
ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
