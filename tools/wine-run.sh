#!/bin/sh
# Runs a Windows executable under wine, for ctest. Without wine the test is
# reported as skipped (ctest SKIP_RETURN_CODE 77), never as passed.
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed: skipped"
  exit 77
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
