#!/usr/bin/env bash
# Installs the Debian packages the build, the engine and the tests need, when any is missing.
set -euo pipefail
packages=(cmake g++ clang-14 libclang-rt-14-dev make libgtest-dev libgmock-dev libbenchmark-dev
          libsqlite3-dev sqlite3 unixodbc unixodbc-dev odbcinst libicu-dev libcrypt-dev locales
          python3 python3-pyodbc pkgconf odbc-postgresql ninja-build lld
          libdbd-odbc-perl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
