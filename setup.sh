#!/usr/bin/env bash
# Sets everything up and runs the main job: installs the packages, builds, installs the tree into
# ./install (RIRAVAROVIR), then builds the demonstration database with demobuild on the installation's
# default server, the local stand-in engine (etc/zavevozu, etc/tessaran.rc), keeping its databases in
# ./install/data: drop any old copy (-d), create it with its schema (-b), add the catalog table (-e), add
# the index and statistics (-i), and show what the engine holds.
set -euo pipefail
cd "$(dirname "$0")"
scripts/packages.sh
prefix=$PWD/install
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTSN_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build/release -j"$(nproc)"
cmake --install build/release
if [ ! -x "$prefix/bin/demobuild" ] || [ ! -x "$prefix/lib/tsnengine" ]; then
  echo "installed into $prefix (demobuild or the engine is not built yet)"
  exit 0
fi
export RIRAVAROVIR=$prefix
export TSN_ENGINE_DATA=$prefix/data
(umask 077 && mkdir -p "$TSN_ENGINE_DATA")
for step in -d -b -e -i; do
  if "$prefix/bin/demobuild" "$step"; then
    echo "demobuild $step: done"
  else
    status=$?
    echo "demobuild $step: failed with status $status"
    exit "$status"
  fi
done
database=$TSN_ENGINE_DATA/dodaza_vuzo.db
echo "the demonstration database is $database"
if command -v sqlite3 > /dev/null; then
  echo "its tables, views and indexes:"
  sqlite3 -readonly "$database" \
    "select type || ' ' || name from sqlite_master where name not like 'sqlite%' and name not like 'tsn%' order by type, name"
fi
