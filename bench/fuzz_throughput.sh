#!/usr/bin/env bash
# Executions per second of each fuzz target, one process at a time, for every
# build given, the builds taking turns so that their figures come from the
# same stretch of time. Prints, per target and build, the median and the
# lowest and highest of the runs. Two ways:
#
# replay (the default): the same inputs for every build. First the first
# build given fuzzes each target for GROW seconds from the committed seed
# corpus (seed 1), and the corpus it ends with is kept, copied over as many
# times as it takes to give each run some seconds of work; then each build
# runs every input of that set once (-runs=0), RUNS times. The rate is the
# inputs over the wall time, less that of the same process on one input
# (start-up and exit). libFuzzer reads each input from its file here, which
# it does not do while fuzzing: a cost the same for every build, which bounds
# the ratio between a slow build and a fast one.
#
# live (-l): fuzzing itself. Each build fuzzes each target from the committed
# seed corpus for the same number of executions, once for each of the seeds
# 1..RUNS; the rate is the executions over the process's whole wall time
# (start-up and the seeds' first runs included). The inputs are what the
# fuzzer makes of its findings, so they differ from build to build; a fixed
# count rather than a fixed time keeps a faster build from being measured on
# the longer inputs it reaches sooner.
#   bench/fuzz_throughput.sh [-l] [-g GROW] [-r RUNS] [-t TARGET,...] BUILD_DIR...
set -uo pipefail
grow=30
runs=5
live=0
only=
while getopts "lg:r:t:" o; do
  case $o in
  l) live=1 ;;
  t) only=$OPTARG ;;
  g) grow=$OPTARG ;;
  r) runs=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-l] [-g GROW] [-r RUNS] [-t TARGET,...] BUILD_DIR..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(fuzz_numbers fuzz_color_line fuzz_help_pages fuzz_startup fuzz_session)
[ -n "$only" ] && IFS=, read -r -a targets <<<"$only"
. "$root/tools/fuzz-options.sh"
# How many times over each grown corpus is run: the fast targets need more.
copies() {
  case "$1" in
  fuzz_numbers) echo 20 ;;
  fuzz_color_line) echo 100 ;;
  *) echo 5 ;;
  esac
}
# Executions of each target in a live run: some seconds of e1ea047's time.
executions() {
  case "$1" in
  fuzz_numbers) echo 60000 ;;
  fuzz_color_line) echo 150000 ;;
  fuzz_help_pages) echo 5000 ;;
  fuzz_startup) echo 30000 ;;
  *) echo 10000 ;;
  esac
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
stats() { sort -n | awk '{v[NR]=$1} END {printf "%d %d %d", v[int((NR+1)/2)], v[1], v[NR]}'; }
# A target's row for each build, from the rates gathered in `got`.
report() {
  local t=$1 n=$2 b med lo hi
  shift 2
  for b in "$@"; do
    read -r med lo hi < <(tr ' ' '\n' <<<"${got[$b]}" | grep . | stats)
    printf '%-16s %7d %-36s %8d %8d %8d\n' "$t" "$n" "$b" "$med" "$lo" "$hi"
  done
  unset got
}
failed=0
if [ $live -eq 1 ]; then
  printf '%-16s %7s %-36s %8s %8s %8s\n' target execs build median min max
  for t in "${targets[@]}"; do
    n=$(executions "$t")
    declare -A got=()
    for ((i = 1; i <= runs; i++)); do
      for b in "$@"; do
        rm -rf "$work/$t" && mkdir -p "$work/$t" && cp "$root/tests/fuzz/corpus/$t/"* "$work/$t/"
        start=$(date +%s%N)
        TMPDIR="$work/tmp" "$b/tests/fuzz/$t" "$work/$t" -seed="$i" -runs="$n" $(options "$t") -timeout=10 \
          -rss_limit_mb=2048 -artifact_prefix="$work/" >"$work/log" 2>&1
        rc=$?
        end=$(date +%s%N)
        # A run that stopped on a finding did not do its executions: no figure.
        if [ $rc -ne 0 ]; then
          echo "$t: $b failed with seed $i:" >&2
          grep -m3 -E 'ERROR|invariant broken|runtime error' "$work/log" >&2
          failed=1
          continue
        fi
        got[$b]="${got[$b]:-} $((n * 1000000000 / (end - start)))"
      done
    done
    report "$t" "$n" "$@"
  done
  exit $failed
fi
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
      -artifact_prefix="$work/" >"$work/log" 2>&1 || { echo "$t: $b failed on $1" >&2; touch "$work/failed"; }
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
  report "$t" "$n" "$@"
done
[ ! -e "$work/failed" ]
