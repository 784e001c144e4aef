#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need beyond a fresh
# machine. As root it runs apt-get; otherwise it prints the line to run.
set -euo pipefail
need=(cmake ninja-build g++ libncurses-dev libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev)
# The Debian package: dpkg-shlibdeps and dpkg-buildflags, file for CPack, lintian, man -w.
need+=(dpkg-dev file lintian man-db)
# The data tool's argument parser and JSON.
need+=(libcli11-dev nlohmann-json3-dev)
if [ "${DAYSTATS_WINDOWS:-1}" != 0 ]; then
  # wine64 holds the 64-bit loader; the wine, wineboot and wineserver commands are in wine.
  need+=(g++-mingw-w64-x86-64 wine wine64 googletest)
  need+=(zip unzip)  # the Windows zip
fi
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "missing packages; run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
