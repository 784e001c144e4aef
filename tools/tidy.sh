#!/usr/bin/env bash
# clang-tidy over every source of a build's compilation database, with the
# checks of .clang-tidy and the project's own headers included; any finding
# fails.   tools/tidy.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ] || [ -z "$runner" ]; then
  echo "tidy: clang-tidy is not installed (Debian: apt-get install clang-tidy)" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
if "$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -header-filter="^$root/" \
     "^$root/" >"$log" 2>&1; then
  echo "tidy: no findings ($(( $(date +%s) - start ))s)"
else
  sed "s/\x1b\[[0-9;]*m//g" "$log" | grep -E "(error|warning):" | sort -u >&2 || cat "$log" >&2
  echo "tidy: findings above" >&2
  exit 1
fi
