#!/usr/bin/env bash
# Executions per second of each fuzz target, one process at a time, on the
# same inputs for every build: first the first build given fuzzes each
# target for GROW seconds from the committed seed corpus (seed 1), and the
# corpus it ends with is kept, copied over as many times as it takes to give
# each run some seconds of work; then each build runs every input of that
# set once (-runs=0), RUNS times, the builds taking turns, so that their
# figures come from the same stretch of time. The rate is the inputs over the
# wall time, less that of the same process on one input (start-up and
# exit). Prints, per target and build, the median and the lowest and highest
# of the runs.
#   bench/fuzz_throughput.sh [-g GROW] [-r RUNS] BUILD_DIR...
set -uo pipefail
grow=30
runs=5
while getopts "g:r:" o; do
  case $o in
  g) grow=$OPTARG ;;
  r) runs=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-g GROW] [-r RUNS] BUILD_DIR..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(fuzz_numbers fuzz_color_line fuzz_help_pages fuzz_startup fuzz_session)
. "$root/tools/fuzz-options.sh"
# How many times over each grown corpus is run: the fast targets need more.
copies() {
  case "$1" in
  fuzz_numbers) echo 20 ;;
  fuzz_color_line) echo 100 ;;
  *) echo 5 ;;
  esac
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
stats() { sort -n | awk '{v[NR]=$1} END {printf "%d %d %d", v[int((NR+1)/2)], v[1], v[NR]}'; }
printf '%-16s %7s %-36s %8s %8s %8s\n' target inputs build median min max
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp "$root/tests/fuzz/corpus/$t/"* "$work/$t/"
  TMPDIR="$work/tmp" "$1/tests/fuzz/$t" "$work/$t" -seed=1 -max_total_time="$grow" $(options "$t") \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" >"$work/log" 2>&1
  mkdir -p "$work/$t.one" && cp "$(ls -d "$work/$t/"* | head -1)" "$work/$t.one/"
  for ((c = 2; c <= $(copies "$t"); c++)); do
    for f in "$work/$t/"*; do [ "${f%.copy*}" = "$f" ] && cp "$f" "$f.copy$c"; done
  done
  n=$(ls "$work/$t" | wc -l)
  # Nanoseconds of one process over the inputs in $1.
  timed() {
    local start end
    start=$(date +%s%N)
    TMPDIR="$work/tmp" "$b/tests/fuzz/$t" "$1" -runs=0 $(options "$t") -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" >"$work/log" 2>&1 || echo "$t: $b failed on $1" >&2
    end=$(date +%s%N)
    echo $((end - start))
  }
  declare -A got=()
  for ((i = 1; i <= runs; i++)); do
    for b in "$@"; do
      all=$(timed "$work/$t")
      one=$(timed "$work/$t.one")
      [ "$all" -gt "$one" ] || all=$((one + 1))
      got[$b]="${got[$b]:-} $(((n - 1) * 1000000000 / (all - one)))"
    done
  done
  for b in "$@"; do
    read -r med lo hi < <(tr ' ' '\n' <<<"${got[$b]}" | grep . | stats)
    printf '%-16s %7d %-36s %8d %8d %8d\n' "$t" "$n" "$b" "$med" "$lo" "$hi"
  done
  unset got
done
