#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS (in parallel) on a copy of its seed
# corpus. Any crash, leak or broken invariant fails the run; the input that
# found it is left in build-fuzz/findings/<target>/.
#   tools/fuzz.sh BUILD_DIR [target...]
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_numbers fuzz_color_line fuzz_help_pages fuzz_startup fuzz_session fuzz_keys
  fuzz_import_csv fuzz_import_json)

. "$root/tools/fuzz-options.sh"

pids=()
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  findings="$build/findings/$t"
  rm -rf "$work"
  # libFuzzer ends without the exit handlers that remove a target's scratch
  # directory, so each target keeps its scratch space in its work directory.
  mkdir -p "$work/corpus" "$work/tmp" "$findings"
  cp "$root/tests/fuzz/corpus/$t/"* "$work/corpus/" 2>/dev/null
  (
    TMPDIR="$work/tmp" "$build/tests/fuzz/$t" "$work/corpus" -max_total_time="$seconds" $(options "$t") \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
      >"$work/log" 2>&1
    rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$')
    if [ $rc -eq 0 ]; then
      echo "$t: ok, ${runs:-?} runs in ${seconds}s"
    else
      echo "$t: FAILED (exit $rc), see $work/log and $findings/"
      grep -m5 -E 'ERROR|invariant broken|runtime error' "$work/log"
    fi
    exit $rc
  ) &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
