#!/usr/bin/env bash
# make package-windows: daystats-windows-x86_64.zip in $WIN_PKG_BUILD, one
# directory holding the static executables, a README.txt written for Windows,
# both manuals as plain text and LICENSE.txt, with CR LF line ends, and the
# sample HELP.DAT (from the native build's mkdemo). The same source gives the
# same bytes, wherever it is built: no time stamp in the executables, no build
# path in them, the last commit's time on every entry, the entries sorted.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${WIN_PKG_BUILD:-build-windows-package}"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH
NATIVE="${NATIVE_BUILD:-build}"
JOBS="${JOBS:-$(nproc)}"
if [ "${DAYSTATS_WINDOWS:-1}" = 0 ]; then
  echo "DAYSTATS_WINDOWS=0: the Windows zip skipped"
  exit 0
fi
MINGW=x86_64-w64-mingw32

mkdir -p "$BUILD"
prefix_maps="-ffile-prefix-map=$(pwd)=. -ffile-prefix-map=$(realpath "$BUILD")=build"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DDAYSTATS_TESTS=OFF -DDAYSTATS_BENCH=OFF -DDAYSTATS_WERROR="${WERROR:-ON}" \
  -DCMAKE_CXX_FLAGS="$prefix_maps" >/dev/null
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
crlf() { sed 's/\r*$/\r/'; }
crlf <packaging/windows-README.txt >"$stage/README.txt"
crlf <LICENSE >"$stage/LICENSE.txt"
# The manuals as plain text: no bold, underline or overstrike.
for page in daystats daystats-data; do
  LC_ALL=C.UTF-8 groff -man -Tascii -P-cbou "docs/$page.1" | crlf >"$stage/$page.txt"
done
cp "$NATIVE/sample/HELP.DAT" "$stage/HELP.DAT"

find "$BUILD/zip" -type d -exec chmod 755 {} +
find "$BUILD/zip" -type f -exec chmod 644 {} +
chmod 755 "$stage"/*.exe
find "$BUILD/zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip="$(realpath "$BUILD")/daystats-windows-x86_64.zip"
rm -f "$zip"
# zip writes local time: UTC, so that the zone of the machine does not count.
(cd "$BUILD/zip" && find daystats | LC_ALL=C sort | TZ=UTC zip -qX -@ "$zip")
echo "package: $zip"
