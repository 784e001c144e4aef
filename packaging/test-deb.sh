#!/usr/bin/env bash
# The Debian package, proved on this machine: lintian, then dpkg -i, the
# installed programs and manual pages checked from where they were installed,
# dpkg -r, and nothing of it left under /usr. Needs root (or sudo without a
# password) and a machine where daystats is not installed already.
set -euo pipefail
cd "$(dirname "$0")/.."
PKG_BUILD="${PKG_BUILD:-build-package}"
NATIVE="${NATIVE_BUILD:-build}"   # where the test's pty driver is built
JOBS="${JOBS:-$(nproc)}"

deb="$(ls "$PKG_BUILD"/daystats_*.deb 2>/dev/null || true)"
[ -n "$deb" ] || { echo "no package in $PKG_BUILD: run make package" >&2; exit 1; }
deb="$(realpath "$deb")"
echo "== lintian $deb"
# lintian leaves files in its temporary directory: give it one of its own.
lint_tmp="$(mktemp -d)"
rc=0
TMPDIR="$lint_tmp" lintian --pedantic --info --display-experimental --fail-on error,warning "$deb" || rc=$?
rm -rf "$lint_tmp"
[ $rc -eq 0 ] || exit $rc
echo "lintian: no error, no warning"

cmake --build "$NATIVE" -j "$JOBS" --target installed_test
driver="$(realpath "$NATIVE/tests/package/installed_test")"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then as_root=(sudo -n); else
    echo "the install test runs dpkg -i and dpkg -r: run it as root" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive

# dpkg takes no timeout for its lock; apt-get run by someone else holds it
# for a while.
dpkg_retry() {
  local err rc
  err="$(mktemp)"
  for _ in $(seq 60); do
    rc=0
    "${as_root[@]}" dpkg "$@" 2>"$err" || rc=$?
    if [ $rc -ne 0 ] && grep -q 'lock' "$err"; then sleep 5; continue; fi
    cat "$err" >&2
    rm -f "$err"
    return $rc
  done
  cat "$err" >&2
  rm -f "$err"
  return 1
}
state() { dpkg-query -W -f='${db:Status-Status}' daystats 2>/dev/null || true; }
present() { local s; s="$(state)"; [ -n "$s" ] && [ "$s" != not-installed ]; }

# One install test at a time on this machine.
exec 9>/tmp/daystats-install-test.lock
flock 9
if present; then
  echo "daystats is on this machine already ($(state)): the test would replace it (dpkg -r daystats first)" >&2
  exit 1
fi

tmp="$(mktemp -d)"
cleanup() {
  if present; then
    echo "removing the package left by the failed test"
    dpkg_retry --purge daystats || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== dpkg -i"
if ! dpkg_retry -i "$deb"; then
  echo "== apt-get for its dependencies"
  "${as_root[@]}" apt-get install -f -y -qq -o DPkg::Lock::Timeout=300 >/dev/null
fi
[ "$(state)" = installed ] || { echo "daystats is not installed after dpkg -i: $(state)" >&2; exit 1; }
dpkg-query -L daystats | sort >"$tmp/files"

echo "== the installed programs"
for p in daystats daystats-os2 daystats-data; do
  where="$(command -v "$p" || true)"
  [ "$where" = "/usr/bin/$p" ] || { echo "$p on PATH: '${where}', not /usr/bin/$p" >&2; exit 1; }
done
(cd "$tmp" && DAYSTATS_PREFIX=/usr "$driver")
version="$(dpkg-query -W -f='${Version}' daystats)"
[ "$(daystats-data --version)" = "daystats-data $version" ] ||
  { echo "daystats-data --version: '$(daystats-data --version)', the package is $version" >&2; exit 1; }
echo "daystats-data --version: the package's $version"

echo "== shell completion"
for f in /usr/share/bash-completion/completions/daystats-data /usr/share/zsh/vendor-completions/_daystats-data \
  /usr/share/fish/vendor_completions.d/daystats-data.fish; do
  grep -qx "$f" "$tmp/files" || { echo "the package has no $f" >&2; exit 1; }
done
echo "bash, zsh and fish completion where each shell looks"

echo "== man -w"
# daystats-os2's page is a link to daystats's.
for p in daystats daystats-os2 daystats-data; do
  page="$(man -w "$p")"
  echo "$p: $page"
  grep -qx "$page" "$tmp/files" || { echo "man -w $p: $page is not the package's" >&2; exit 1; }
done

echo "== dpkg -r"
dpkg_retry -r daystats
if present; then echo "daystats is still there after dpkg -r: $(state)" >&2; exit 1; fi
left=0
while read -r f; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  # A directory that other packages use too stays.
  if [ -d "$f" ] && [ ! -L "$f" ] && dpkg-query -S "$f" >/dev/null 2>&1; then continue; fi
  echo "left behind: $f" >&2
  left=1
done <"$tmp/files"
stray="$(find /usr -path '*daystats*' 2>/dev/null || true)"
if [ -n "$stray" ]; then echo "left behind under /usr:" >&2; echo "$stray" >&2; left=1; fi
[ $left -eq 0 ] || exit 1
echo "removed: none of its $(wc -l <"$tmp/files") paths left under /usr"
