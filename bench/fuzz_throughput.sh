#!/usr/bin/env bash
# Executions per second of each fuzz target alone, one process at a time:
# libFuzzer's own count (stat::average_exec_per_sec) over SECONDS from a fresh
# copy of the committed seed corpus, RUNS times per target with seeds 1..RUNS.
# With several build directories the runs alternate between them, so that
# their figures come from the same stretch of time. Prints, per target and
# build, the median and the lowest and highest run.
#   bench/fuzz_throughput.sh [-t SECONDS] [-r RUNS] BUILD_DIR...
set -uo pipefail
seconds=10
runs=5
while getopts "t:r:" o; do
  case $o in
  t) seconds=$OPTARG ;;
  r) runs=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-t SECONDS] [-r RUNS] BUILD_DIR..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(fuzz_numbers fuzz_color_line fuzz_help_pages fuzz_startup fuzz_session)
# The input sizes of tools/fuzz.sh.
options() {
  case "$1" in
  fuzz_help_pages) echo -max_len=16384 ;;
  fuzz_startup) echo -max_len=2048 ;;
  fuzz_session) echo -max_len=1024 -len_control=20 ;;
  *) echo -max_len=4096 ;;
  esac
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{v[NR]=$1} END {printf "%d %d %d", v[int((NR+1)/2)], v[1], v[NR]}'; }
printf '%-16s %-40s %8s %8s %8s\n' target build median min max
for t in "${targets[@]}"; do
  declare -A got=()
  for ((i = 1; i <= runs; i++)); do
    for b in "$@"; do
      rm -rf "$work/corpus" "$work/tmp" && mkdir -p "$work/corpus" "$work/tmp"
      cp "$root/tests/fuzz/corpus/$t/"* "$work/corpus/"
      TMPDIR="$work/tmp" "$b/tests/fuzz/$t" "$work/corpus" -seed="$i" -max_total_time="$seconds" $(options "$t") \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" >"$work/log" 2>&1
      e=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/log" | grep -o '[0-9]*$')
      got[$b]="${got[$b]:-} ${e:-0}"
    done
  done
  for b in "$@"; do
    read -r med lo hi < <(tr ' ' '\n' <<<"${got[$b]}" | grep . | median)
    printf '%-16s %-40s %8d %8d %8d\n' "$t" "$b" "$med" "$lo" "$hi"
  done
  unset got
done
