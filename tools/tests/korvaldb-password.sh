#!/usr/bin/env bash
# korvaldb takes the Firebird password from the environment or the password
# file only: a password on the command line is refused before anything is
# tried with it, since every local account can read a command line (ps).
# --user still names the user.
#   korvaldb-password.sh <korvaldb>
set -euo pipefail
korvaldb="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

for args in "--password secret" "--user korval --password secret" "--password=secret"; do
  # shellcheck disable=SC2086
  rc=0; "$korvaldb" firebird localhost:korval $args >"$out" 2>&1 || rc=$?
  [ "$rc" = 2 ] || fail "'$args' gave exit code $rc: $(cat "$out")"
  grep -q "^usage: korvaldb" "$out" || fail "'$args' printed no usage: $(cat "$out")"
  ! grep -q -- "--password" "$out" || fail "the usage still offers --password: $(cat "$out")"
done

# The user is still given on the command line; the password comes from the
# environment or the file the setup wrote.
"$korvaldb" firebird localhost:korval --user "${KORVAL_DB_USER:-korval}" >"$out" 2>&1 ||
  fail "--user: $(cat "$out")"
grep -q "the existing database localhost:korval" "$out" || fail "--user: $(cat "$out")"
echo "korvaldb takes no password on its command line"
