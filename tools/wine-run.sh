#!/usr/bin/env bash
# Runs a Windows executable under wine, for ctest. Without wine the test is
# reported as skipped (ctest SKIP_RETURN_CODE 77), never as passed.
# --pty: run it on a pseudo-terminal, where wine gives it a console; the
# program's own output is shown, not the terminal's.
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed: skipped"
  exit 77
fi
export WINEDEBUG="${WINEDEBUG:--all}"
if [ "$1" = --pty ]; then
  shift
  log="$(mktemp)"
  cmd="wine"
  for a in "$@"; do cmd="$cmd '$a'"; done
  # The program's own output goes to a file; the terminal shows only the console.
  # script's input ends only once the program has: at the end of its input
  # script sends the terminal an end-of-file, which wine's console would read
  # as a key the program never typed.
  # The program's status comes back through that file too.
  ended="$log.ended"
  script -qefc "$cmd >'$log' 2>&1; echo \$? >'$ended.part'; mv '$ended.part' '$ended'" /dev/null \
    < <(until [ -e "$ended" ] || ! kill -0 $$ 2>/dev/null; do sleep 0.05; done) >/dev/null
  rc=$(cat "$ended" 2>/dev/null || echo 1)
  rm -f "$ended"
  cat "$log"
  rm -f "$log"
  exit $rc
fi
exec wine "$@"
