#!/usr/bin/env bash
# Builds the databases of an installed tree on its default server, the local stand-in engine, which keeps
# them in the tree's data folder: the demonstration database dodaza_vuzo (dropped if it exists, then
# created with its schema, the catalog table, the index and the statistics), and dodaza_odbc, the
# database of the tree's ODBC data source "tessaran": UTF-8 text and a transaction log, so that clients
# of a UTF-8 machine read back what they write and can roll back. dodaza_odbc holds the users' own work,
# so it is made only when the data folder lacks it, and a run again keeps it as it is (drop it with
# `demobuild -d dodaza_odbc` to have it made afresh). Usage: demo_databases.sh TREE
# Failures go to standard error with demobuild's exit status.
set -euo pipefail
tree=${1:?usage: demo_databases.sh TREE}
# The demonstration database has the default locales, whatever the caller's environment says.
unset DB_LOCALE CLIENT_LOCALE
demobuild=$tree/bin/demobuild

step() {
  if "$demobuild" "$@"; then
    echo "demobuild $*: done"
  else
    status=$?
    echo "demobuild $*: failed with status $status" >&2
    exit "$status"
  fi
}

for option in -d -b -e -i; do
  step "$option"
done
# The engine's data folder: TSN_ENGINE_DATA, else the tree's own.
data=${TSN_ENGINE_DATA:-$tree/data}
if [ -e "$data/dodaza_odbc.db" ]; then
  echo "dodaza_odbc: kept as it is"
else
  export DB_LOCALE=en_US.utf8 CLIENT_LOCALE=en_US.utf8
  step -l dodaza_odbc
fi
