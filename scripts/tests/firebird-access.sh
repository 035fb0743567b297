#!/usr/bin/env bash
# The local Firebird server lets the program's database user open and create
# databases in its data folder only: the alias korval and the tests' folder
# work, a path anywhere else is refused and no file is made there.
set -euo pipefail
FB_DATA=/var/lib/firebird/3.0/data
# The password the setup gave this machine: the environment's, else its file's.
password_file="${KORVAL_DB_PASSWORD_FILE:-/etc/korvala/korval.password}"
if [ -z "${KORVAL_DB_PASSWORD:-}" ]; then
  [ -r "$password_file" ] || { echo "FAIL: cannot read $password_file (run scripts/firebird.sh)" >&2; exit 1; }
  IFS= read -r KORVAL_DB_PASSWORD <"$password_file" || true
  KORVAL_DB_PASSWORD="${KORVAL_DB_PASSWORD%$'\r'}"
fi
export ISC_USER="${KORVAL_DB_USER:-korval}" ISC_PASSWORD="$KORVAL_DB_PASSWORD"
outside="$(mktemp -d)"
chmod 777 "$outside"  # the server could write here, were it allowed to
trap 'rm -rf "$outside"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
name="access-$$-$RANDOM"

# path | allowed (yes/no)
cases=(
  "$FB_DATA/tests/$name.fdb|yes"
  "$outside/$name.fdb|no"
  "$FB_DATA/../$name.fdb|no"
  "$FB_DATA/tests/../../$name.fdb|no"
)
for c in "${cases[@]}"; do
  path="${c%|*}"; allowed="${c##*|}"
  if out="$(echo "create database '127.0.0.1:$path'; drop database;" | isql-fb -q 2>&1)" && [ -z "$out" ]; then
    [ "$allowed" = yes ] || fail "created $path"
  else
    [ "$allowed" = no ] || fail "could not create $path: $out"
    echo "$out" | grep -q "not allowed by server configuration" || fail "$path: $out"
  fi
  [ ! -e "$(realpath -m "$path")" ] || fail "$path left behind"
done

out="$(echo "select 'alias works' from rdb\$database;" | isql-fb -q 127.0.0.1:korval 2>&1)"
echo "$out" | grep -q "alias works" || fail "the alias korval: $out"
echo "Firebird keeps databases in $FB_DATA"
