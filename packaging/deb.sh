#!/usr/bin/env bash
# make package: the Debian package, built in its own tree with Debian's
# compiler and linker flags (all hardening on), in $PKG_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${PKG_BUILD:-build-package}"
JOBS="${JOBS:-$(nproc)}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The last commit's time: the changelog's date and the files' times.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=None -DDAYSTATS_TESTS=OFF -DDAYSTATS_BENCH=OFF \
  -DDAYSTATS_WERROR="${WERROR:-ON}" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
(cd "$BUILD" && cpack -G DEB >/dev/null)
deb="$(ls "$BUILD"/daystats_*.deb)"
echo "package: $deb"
