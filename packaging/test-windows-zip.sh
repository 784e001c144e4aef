#!/usr/bin/env bash
# The Windows zip, proved: built again in another directory to the same
# bytes, unpacked into a fresh directory, its files as listed, its text files
# plain and with CR LF line ends, and the wine end-to-end
# scenarios of the editors and of the data tool run against the unpacked
# executables in a fresh wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${WIN_PKG_BUILD:-build-windows-package}"
NATIVE="${NATIVE_BUILD:-build}"   # where the pty harness and the wine scenarios are built
JOBS="${JOBS:-$(nproc)}"
if [ "${DAYSTATS_WINDOWS:-1}" = 0 ]; then
  echo "DAYSTATS_WINDOWS=0: the Windows zip skipped"
  exit 0
fi
zip="$(realpath "$BUILD/daystats-windows-x86_64.zip")"
command -v wine >/dev/null || { echo "wine is not installed: run tools/ensure-deps.sh" >&2; exit 1; }

cmake --build "$NATIVE" -j "$JOBS" --target wine_e2e_test daystats daystats-os2
e2e="$(realpath "$NATIVE/tests/wine_e2e_test")"

tmp="$(mktemp -d)"
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Reproducible: the same source built again elsewhere gives the same bytes.
WIN_PKG_BUILD="$tmp/again" JOBS="$JOBS" NATIVE_BUILD="$NATIVE" packaging/windows-zip.sh >/dev/null
if ! cmp "$zip" "$tmp/again/daystats-windows-x86_64.zip"; then
  echo "the zip built twice differs:" >&2
  diff <(zipinfo -l "$zip") <(zipinfo -l "$tmp/again/daystats-windows-x86_64.zip") >&2 || true
  exit 1
fi
echo "zip: built twice, the same $(stat -c %s "$zip") bytes"
rm -rf "$tmp/again"

mkdir "$tmp/unpacked"
unzip -q "$zip" -d "$tmp/unpacked"
want="daystats/
daystats/HELP.DAT
daystats/LICENSE.txt
daystats/README.txt
daystats/daystats-data.exe
daystats/daystats-data.txt
daystats/daystats-os2.exe
daystats/daystats.exe
daystats/daystats.txt"
got="$(cd "$tmp/unpacked" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort)"
if [ "$got" != "$want" ]; then
  echo "the zip holds:" >&2; echo "$got" >&2; echo "and should hold:" >&2; echo "$want" >&2
  exit 1
fi
for f in README.txt LICENSE.txt daystats.txt daystats-data.txt; do
  # Plain text, every line ended by CR LF, the last one too.
  if LC_ALL=C grep -q $'[\b\e]' "$tmp/unpacked/daystats/$f"; then
    echo "$f: a backspace or escape: not plain text" >&2
    exit 1
  fi
  if LC_ALL=C grep -q $'[^\r]$\|^$' "$tmp/unpacked/daystats/$f" || [ "$(tail -c 2 "$tmp/unpacked/daystats/$f" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "$f: a line not ended by CR LF" >&2
    exit 1
  fi
done
echo "zip: $(echo "$want" | wc -l) entries as expected, its text files plain and in CR LF"

start=$(date +%s)
timeout 180 wineboot -i >/dev/null 2>&1
echo "wine prefix ready in $(( $(date +%s) - start ))s"
DAYSTATS_WINDOWS_BUILD="$tmp/unpacked/daystats" "$e2e"
# The data tool's export and import under wine; its "skipped" (77) is a failure here.
python3 tests/datatool/wine_test.py "$tmp/unpacked/daystats/daystats-data.exe"
