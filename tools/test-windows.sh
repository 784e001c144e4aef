#!/usr/bin/env bash
# Cross-compiles daystats.exe, daystats-os2.exe and the unit tests with
# mingw-w64, then runs the tests under wine in a fresh wine prefix made in a
# temporary directory. Without wine every Windows test is reported skipped.
# WINDOWS_STEP=build stops once everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${WIN_BUILD:-build-windows}"
NATIVE="${NATIVE_BUILD:-build}"   # where the pty harness and the wine scenarios are built
JOBS="${JOBS:-$(nproc)}"

if [ "${DAYSTATS_WINDOWS:-1}" = 0 ]; then
  echo "DAYSTATS_WINDOWS=0: Windows build and tests skipped"
  exit 0
fi
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "mingw-w64 is not installed: Windows build and tests skipped"
  exit 0
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAYSTATS_BENCH=OFF -DDAYSTATS_WERROR="${WERROR:-ON}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# The end-to-end scenarios run natively, driving wine on a pseudo-terminal.
e2e=""
if [ -f "$NATIVE/build.ninja" ] && ninja -C "$NATIVE" -t targets all 2>/dev/null | grep '^wine_e2e_test:' >/dev/null; then
  cmake --build "$NATIVE" -j "$JOBS" --target wine_e2e_test daystats daystats-os2
  e2e="$(find "$NATIVE" -name wine_e2e_test -type f -perm -u+x | head -n 1)"
fi
[ "${WINDOWS_STEP:-}" = build ] && exit 0
run_e2e() {
  if [ -z "$e2e" ]; then
    echo "wine end-to-end scenarios: not built in $NATIVE (no pty harness): skipped"
    return 0
  fi
  DAYSTATS_WINDOWS_BUILD="$(realpath "$BUILD")" "$e2e"
}

if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed: the Windows tests are skipped"
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
  run_e2e
  exit 0
fi

tmp="$(mktemp -d)"
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
start=$(date +%s)
timeout 180 wineboot -i >/dev/null 2>&1
echo "wine prefix ready in $(( $(date +%s) - start ))s: $WINEPREFIX"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
run_e2e
echo "Windows tests took $(( $(date +%s) - start ))s, the prefix included"
