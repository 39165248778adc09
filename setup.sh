#!/usr/bin/env bash
# Sets everything up and runs the main job: installs the packages, builds, installs the tree into
# ./install (RIRAVAROVIR) and builds the demonstration database with demobuild on the stand-in engine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh
prefix=$PWD/install
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTSN_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/release -j"$(nproc)"
cmake --install build/release
if [ -x "$prefix/bin/demobuild" ]; then
  export RIRAVAROVIR=$prefix
  "$prefix/bin/demobuild" -l
else
  echo "installed into $prefix (demobuild is not built yet)"
fi
