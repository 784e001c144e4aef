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
  script -qefc "$cmd >'$log' 2>&1" /dev/null </dev/null >/dev/null
  rc=$?
  cat "$log"
  rm -f "$log"
  exit $rc
fi
exec wine "$@"
