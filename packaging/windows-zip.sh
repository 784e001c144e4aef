#!/usr/bin/env bash
# make package-windows: daystats-windows-x86_64.zip in $WIN_PKG_BUILD, one
# directory holding the static executables, README.txt and LICENSE.txt with
# CR LF line ends, and the sample HELP.DAT (from the native build's mkdemo).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${WIN_PKG_BUILD:-build-windows-package}"
NATIVE="${NATIVE_BUILD:-build}"
JOBS="${JOBS:-$(nproc)}"
if [ "${DAYSTATS_WINDOWS:-1}" = 0 ]; then
  echo "DAYSTATS_WINDOWS=0: the Windows zip skipped"
  exit 0
fi
MINGW=x86_64-w64-mingw32

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DDAYSTATS_TESTS=OFF -DDAYSTATS_BENCH=OFF -DDAYSTATS_WERROR="${WERROR:-ON}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
cmake --build "$NATIVE" -j "$JOBS" --target sample_help

exes=(daystats.exe daystats-os2.exe daystats-data.exe)
stage="$BUILD/zip/daystats"
rm -rf "$BUILD/zip"
mkdir -p "$stage"
for e in "${exes[@]}"; do
  built="$(find "$BUILD" -name "$e" -type f -not -path "$BUILD/zip/*")"
  [ "$(echo "$built" | grep -c .)" = 1 ] || { echo "$e: not built once in $BUILD: ${built:-none}" >&2; exit 1; }
  "$MINGW-strip" -o "$stage/$e" "$built"
  # Static: nothing but Windows' own libraries, so no DLL needs to come along.
  bad="$("$MINGW-objdump" -p "$stage/$e" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|user32|advapi32|msvcrt|ws2_32|shell32|ole32)\.dll$' || true)"
  if [ -n "$bad" ]; then
    echo "$e needs DLLs that do not come with Windows: $bad" >&2
    exit 1
  fi
done
sed 's/\r*$/\r/' README.md >"$stage/README.txt"
sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE.txt"
cp "$NATIVE/sample/HELP.DAT" "$stage/HELP.DAT"

zip="$(realpath "$BUILD")/daystats-windows-x86_64.zip"
rm -f "$zip"
(cd "$BUILD/zip" && zip -qrX "$zip" daystats)
echo "package: $zip"
