#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need beyond a fresh
# machine. As root it runs apt-get; otherwise it prints the line to run.
# Without dpkg it says what the build needs and leaves the installing to you.
set -euo pipefail
need=(cmake ninja-build g++ libncurses-dev ncurses-term libgtest-dev libbenchmark-dev libvterm-dev clang clang-tidy
  libclang-rt-14-dev)
# The Debian package: dpkg-shlibdeps and dpkg-buildflags, file for CPack, lintian, man -w.
need+=(dpkg-dev file lintian man-db)
# The data tool's argument parser and JSON.
need+=(libcli11-dev nlohmann-json3-dev)
# SQLite for the data tool's database export and import; the shell for the end-to-end test.
need+=(libsqlite3-dev sqlite3)
# The browser and Python that the report's test runs.
need+=(chromium python3)
# The shells whose completion of daystats-data is tested; groff for the zip's manuals.
need+=(bash-completion zsh fish groff-base)
# The same, for a system without Debian's packages.
what="CMake 3.20 or later, Ninja, GCC and clang with C++20 and libFuzzer, clang-tidy, ncursesw, GoogleTest, "
what+="Google Benchmark, libvterm, CLI11, nlohmann-json, SQLite 3 (library and shell), Chromium, Python 3, bash-completion, zsh, fish, groff"
if [ "${DAYSTATS_WINDOWS:-1}" != 0 ]; then
  # wine64 holds the 64-bit loader; the wine, wineboot and wineserver commands are in wine.
  need+=(g++-mingw-w64-x86-64 wine wine64 googletest)
  need+=(zip unzip)  # the Windows zip
  what+=", and for the Windows build mingw-w64 (posix threads), wine, GoogleTest's sources and zip"
fi

if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not Debian: go on, and let CMake name what it cannot find.
  echo "ensure-deps: no dpkg-query here, so no package is checked or installed." >&2
  echo "  Install with this system's package tool: $what." >&2
  echo "  (Debian's names: ${need[*]})" >&2
  exit 0
fi

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "ensure-deps: missing packages, and no apt-get to install them with: ${missing[*]}" >&2
  echo "  Install them with this system's package tool (dpkg -i on the downloaded .deb files)." >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install (or a package test's dpkg -i) may hold dpkg's lock: wait for it.
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq
apt-get "${lock[@]}" install -y -qq "${missing[@]}" >/dev/null
