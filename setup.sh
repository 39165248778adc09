#!/usr/bin/env bash
# Sets everything up and runs the main job: installs the packages, builds, installs the tree into
# ./install (its built-in RIRAVAROVIR), then builds the demonstration database with demobuild on the
# installation's default server, the local stand-in engine (etc/zavevozu, etc/tessaran.rc), which keeps
# its databases in the tree's data folder ./install/data (scripts/demo_databases.sh: drop any old copy
# (-d), create it with its schema (-b), add the catalog table (-e), add the index and statistics (-i);
# and the UTF-8, logged database of the ODBC data source, made only when missing), and show what the engine holds. Failures go
# to standard error.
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
# The installed programs find the tree and the engine's data folder by themselves; settings of another
# tree in the caller's environment would lead them elsewhere.
unset RIRAVAROVIR TSN_ENGINE_DATA TESSARANZAVEVOZU TESSARANSERVER DB_LOCALE CLIENT_LOCALE
scripts/demo_databases.sh "$prefix"
database=$prefix/data/dodaza_vuzo.db
echo "the demonstration database is $database"
if command -v sqlite3 > /dev/null; then
  echo "its tables, views and indexes:"
  sqlite3 -readonly "$database" \
    "select type || ' ' || name from sqlite_master where name not like 'sqlite%' and name not like 'tsn%' order by type, name"
fi
