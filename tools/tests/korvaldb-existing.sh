#!/usr/bin/env bash
# korvaldb keeps what is already there and says so only when it is true:
# an existing database of the program is kept (exit 0), a log beside it
# untouched and no copy made; anything else at
# the path (a folder, a text file, an empty file, another program's
# database) is an error that leaves it as it was, as is a part file of the
# user's beside it; a Firebird name with a control character is refused
# before the server is asked.
#   korvaldb-existing.sh <korvaldb>
set -euo pipefail
korvaldb="$1"
dir="$(mktemp -d)"
FB_TESTS=/var/lib/firebird/3.0/data/tests
ctl_name="korvaldb-ctl-$$"
writer=
cleanup() {
  [ -z "$writer" ] || kill -9 "$writer" 2>/dev/null || true
  rm -rf "$dir"
  # Only a tool that took such a name made these.
  rm -f "$FB_TESTS/$ctl_name"* 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; status=1; }
status=0

# A second process on the file, fed through a pipe that stays open until it
# is stopped: it runs the statements, stopping at the first error, and then
# says "ready". What it says goes to $dir/said.
start_writer() {
  local path="$1"; shift
  mkfifo "$dir/feed"
  sqlite3 -bail "$path" <"$dir/feed" >"$dir/said" 2>&1 &
  writer=$!
  exec 3>"$dir/feed"
  printf '%s\n' "$@" "select 'ready';" >&3
  for _ in $(seq 600); do
    grep -qx ready "$dir/said" 2>/dev/null && return 0
    kill -0 "$writer" 2>/dev/null || break
    sleep 0.05
  done
  fail "the second process on $path never got ready: $(cat "$dir/said")"
}
stop_writer() {
  [ -n "$writer" ] || return 0
  kill -9 "$writer"; wait "$writer" 2>/dev/null || true
  writer=
  exec 3>&-
  rm -f "$dir/feed" "$dir/said"
}
line="insert into trans(trandt,oprno,cusno,sqorder,digit,amnt1,amnt2,amnt3,flag,poyno) values ('2005-02-01','PC9',1,1,'123',10,0,0,0,1);"

"$korvaldb" sqlite "$dir/ours.mdb" >/dev/null
page_size="$(sqlite3 "$dir/ours.mdb" "pragma page_size;")"

# case | what lies at the path | exit (0 or "error") | what the output says
cases=(
  "our database|ours|0|Kept the existing database"
  "our database with a log left by a writer that was killed|logged|0|Kept the existing database"
  "folder|folder|error|is a folder"
  "text file|text|error|is not a database of the program"
  "empty file|empty|error|is not a database of the program"
  "another program's database|other|error|is not a database of the program"
  "a part file of the user's|part|error|was not made by this run"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name what want says <<<"$c"
  path="$dir/$what/Korval.mdb"
  mkdir -p "$dir/$what"
  case "$what" in
    ours) cp "$dir/ours.mdb" "$path" ;;
    logged)
      cp "$dir/ours.mdb" "$path"
      sqlite3 "$path" "pragma journal_mode=wal;" >/dev/null
      # The writer is killed once its commit is in the log, which stays
      # beside the file: its header and at least one whole frame.
      start_writer "$path" "pragma wal_autocheckpoint=0;" "$line"
      stop_writer
      [ "$(stat -c %s "$path-wal")" -ge $((32 + 24 + page_size)) ] ||
        fail "$name: the log holds no committed frame: $(stat -c %s "$path-wal") bytes"
      ;;
    folder) mkdir "$path"; echo "keep me" >"$path/note.txt" ;;
    text) printf 'Korval settings\nline two\n' >"$path" ;;
    empty) : >"$path" ;;
    other) sqlite3 "$path" "create table notes (body text); insert into notes values ('mine');" ;;
    part) printf 'my own notes\n' >"$path.part" ;;
  esac
  before="$(cd "$dir/$what" && find . -type f -exec sha256sum {} + | sort)"
  rc=0
  out="$("$korvaldb" sqlite "$path" 2>&1)" || rc=$?
  if [ "$want" = 0 ]; then
    [ "$rc" = 0 ] || fail "$name: exit $rc: $out"
  else
    [ "$rc" != 0 ] || fail "$name: exit 0: $out"
  fi
  grep -qF -- "$says" <<<"$out" || fail "$name: said: $out"
  [ "$want" = 0 ] || ! grep -q "Kept\|Created" <<<"$out" || fail "$name: told as success: $out"
  after="$(cd "$dir/$what" && find . -type f -exec sha256sum {} + | sort)"
  [ "$before" = "$after" ] || fail "$name: files changed: $before => $after"
done

# A Firebird name with a control character: refused at once, the server
# never asked (nothing made in its folder).
for ctl in $'\n' $'\t' $'\x01' $'\x7f'; do
  rc=0
  out="$("$korvaldb" firebird "127.0.0.1:$FB_TESTS/$ctl_name${ctl}x.fdb" 2>&1)" || rc=$?
  shown="$(printf '%q' "$ctl")"
  [ "$rc" != 0 ] || fail "firebird name with $shown: exit 0: $out"
  grep -q "control character" <<<"$out" || fail "firebird name with $shown: said: $out"
  ! ls "$FB_TESTS/$ctl_name"* >/dev/null 2>&1 || fail "firebird name with $shown: a database was made"
done

[ "$status" = 0 ] && echo "korvaldb keeps only its own databases and tells every other case as an error"
exit "$status"
