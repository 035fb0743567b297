#!/usr/bin/env bash
# korvaldb keeps what is already there and says so only when it is true:
# an existing database of the program is kept (exit 0), a log beside it
# untouched and no copy made; anything else at the path (a folder, a named
# pipe, a socket, a device, a text file, an empty file, another program's
# database, a database another process holds, a part file of the user's
# beside it) is an error that leaves it as it was. A name with a control
# character is refused for both engines, before anything is looked at, and
# is shown escaped, never raw.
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
# A tool that waits on what lies at the path fails here rather than hangs.
limit=30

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

# Every entry of the folder with its kind and mode, and what each file holds.
state() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

"$korvaldb" sqlite "$dir/ours.mdb" >/dev/null
page_size="$(sqlite3 "$dir/ours.mdb" "pragma page_size;")"
esc=$'\e'

# case | what lies at the path | exit (0 or "error") | what the output says | what it never says
cases=(
  "our database|ours|0|Kept the existing database|"
  "our database with a log left by a writer that was killed|logged|0|Kept the existing database|"
  "folder|folder|error|is a folder|"
  "named pipe|fifo|error|is a named pipe (FIFO)|"
  "socket|socket|error|is a socket|"
  "link to a device|device|error|is a character device|"
  "text file|text|error|is not a database of the program|damaged\|เสียหาย"
  "text file of 100 bytes or more|longtext|error|is not a database of the program|damaged\|เสียหาย"
  "empty file|empty|error|is not a database of the program|damaged\|เสียหาย"
  "another program's database|other|error|is not a database of the program|damaged\|เสียหาย"
  "our database held by a writer in an exclusive transaction|held|error|is held by another process|not a database"
  "our database held in exclusive locking mode with its log|heldwal|error|is held by another process|not a database"
  "a part file of the user's|part|error|was not made by this run|"
  "a name with ESC and nothing there|escnew|error|control character (U+001B|Kor${esc}"
  "our database under a name with ESC|escours|error|control character (U+001B|Kor${esc}"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name what want says never <<<"$c"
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
    fifo) mkfifo "$path" ;;
    socket) perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => $ARGV[0]) or die "$!\n"' "$path" ;;
    device) ln -s /dev/null "$path" ;;
    text) printf 'Korval settings\nline two\n' >"$path" ;;
    longtext) for i in $(seq 10); do printf 'Korval settings, line %s of the file\n' "$i"; done >"$path" ;;
    empty) : >"$path" ;;
    other) sqlite3 "$path" "create table notes (body text); insert into notes values ('mine');" ;;
    held)
      cp "$dir/ours.mdb" "$path"
      start_writer "$path" "begin exclusive;" "$line"
      ;;
    heldwal)
      cp "$dir/ours.mdb" "$path"
      sqlite3 "$path" "pragma journal_mode=wal;" >/dev/null
      start_writer "$path" "pragma locking_mode=exclusive;" "$line"
      ;;
    part) printf 'my own notes\n' >"$path.part" ;;
    escnew) path="$dir/$what/Kor${esc}[31mval.mdb" ;;
    escours) path="$dir/$what/Kor${esc}[31mval.mdb"; cp "$dir/ours.mdb" "$path" ;;
  esac
  before="$(state "$dir/$what")"
  rc=0
  out="$(timeout "$limit" "$korvaldb" sqlite "$path" 2>&1)" || rc=$?
  after="$(state "$dir/$what")"
  stop_writer
  if [ "$rc" = 124 ]; then
    fail "$name: still waiting after $limit s"
  elif [ "$want" = 0 ]; then
    [ "$rc" = 0 ] || fail "$name: exit $rc: $out"
  else
    [ "$rc" = 1 ] || fail "$name: exit $rc: $out"
  fi
  grep -qF -- "$says" <<<"$out" || fail "$name: said: $out"
  [ -z "$never" ] || ! grep -q -- "$never" <<<"$out" || fail "$name: said: $out"
  # No control character reaches the terminal, whatever the name holds.
  ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$out" || fail "$name: printed a control character: $(printf '%q' "$out")"
  [ "$want" = 0 ] || ! grep -q "Kept\|Created" <<<"$out" || fail "$name: told as success: $out"
  [ "$before" = "$after" ] || fail "$name: files changed: $before => $after"
done
grep -qF 'Kor\x1b[31mval.mdb' <<<"$out" || fail "a name with ESC is not shown escaped: $out"

# A Firebird name with a control character: refused at once, the server
# never asked (nothing made in its folder), and shown escaped.
for ctl in $'\n' $'\t' $'\x01' $'\e' $'\x7f'; do
  rc=0
  out="$(timeout "$limit" "$korvaldb" firebird "127.0.0.1:$FB_TESTS/$ctl_name${ctl}x.fdb" 2>&1)" || rc=$?
  shown="$(printf '\\x%02x' "'$ctl")"
  [ "$rc" = 1 ] || fail "firebird name with $shown: exit $rc: $out"
  grep -q "control character" <<<"$out" || fail "firebird name with $shown: said: $out"
  grep -qF "$ctl_name${shown}x.fdb" <<<"$out" || fail "firebird name with $shown: not shown escaped: $out"
  ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$out" ||
    fail "firebird name with $shown: printed a control character: $(printf '%q' "$out")"
  ! ls "$FB_TESTS/$ctl_name"* >/dev/null 2>&1 || fail "firebird name with $shown: a database was made"
done

[ "$status" = 0 ] && echo "korvaldb keeps only its own databases and tells every other case as an error"
exit "$status"
