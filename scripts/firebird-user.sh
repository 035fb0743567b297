#!/usr/bin/env bash
# Gives the local Firebird server's user korval (or $KORVAL_DB_USER) this
# machine's own password and keeps it in a file that only root and the
# program's user can read: $KORVAL_DB_PASSWORD_FILE, else
# /etc/korvala/korval.password (mode 0600, owned by whoever ran the setup,
# through sudo or not). The first run on a machine makes a random password;
# later runs keep the file's; an exported KORVAL_DB_PASSWORD replaces it.
# The program, the database tool and the tests read the same file. The
# server must be running on 127.0.0.1:3050 (scripts/firebird.sh).
set -euo pipefail

FB_CONF=/etc/firebird/3.0
FB_DATA=/var/lib/firebird/3.0/data
DB_USER="${KORVAL_DB_USER:-korval}"
PW_FILE="${KORVAL_DB_PASSWORD_FILE:-/etc/korvala/korval.password}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

[[ "$DB_USER" =~ ^[A-Za-z][A-Za-z0-9_]*$ ]] || { echo "KORVAL_DB_USER must be a plain name" >&2; exit 2; }
[[ "$PW_FILE" = /* ]] || { echo "KORVAL_DB_PASSWORD_FILE must be an absolute path" >&2; exit 2; }

# The program's user: the one who runs the setup.
if [ "$(id -u)" -ne 0 ]; then
  owner="$(id -un)"
else
  owner="${SUDO_USER:-root}"
fi

# The first line of the file, or nothing. Secrets stay off command lines,
# which every process may read.
stored=""
if $SUDO test -f "$PW_FILE"; then
  IFS= read -r stored < <($SUDO cat "$PW_FILE") || true
  stored="${stored%$'\r'}"
fi

if [ -n "${KORVAL_DB_PASSWORD:-}" ]; then
  password="$KORVAL_DB_PASSWORD"
elif [ -n "$stored" ]; then
  password="$stored"
else
  # 128 random bits as 32 hex digits: no character that needs quoting in a
  # connection string, a shell or SQL.
  password="$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')"
fi
case "$password" in
  *$'\n'* | *$'\r'*) echo "KORVAL_DB_PASSWORD must be one line" >&2; exit 2 ;;
esac

# The file first: should the server refuse the change, the next run sets
# the password the file holds.
dir="$(dirname "$PW_FILE")"
if ! $SUDO test -d "$dir"; then
  $SUDO mkdir -p "$dir"
  $SUDO chmod 755 "$dir"
fi
if [ "$stored" != "$password" ]; then
  tmp="$($SUDO mktemp "$dir/.korval.password.XXXXXX")"  # made with mode 0600
  printf '%s\n' "$password" | $SUDO tee "$tmp" >/dev/null
  $SUDO mv -f "$tmp" "$PW_FILE"
fi
$SUDO chown "$owner" "$PW_FILE"
$SUDO chmod 600 "$PW_FILE"

# SYSDBA's password is kept by the Debian package in SYSDBA.password. It
# reaches isql through the environment.
ISC_PASSWORD=""
# shellcheck disable=SC1091
. <($SUDO cat "$FB_CONF/SYSDBA.password")
export ISC_USER=SYSDBA ISC_PASSWORD

# Users are managed through a connection to a small database of ours:
# the security database itself takes no remote connections.
ADMIN_DB="$FB_DATA/korval-admin.fdb"
if ! $SUDO test -f "$ADMIN_DB"; then
  echo "create database '127.0.0.1:$ADMIN_DB';" | isql-fb -q
fi
# UTF8: the password is hashed from the bytes the program will send.
echo "create or alter user $DB_USER password '${password//\'/\'\'}';" | isql-fb -q -b -ch UTF8 "127.0.0.1:$ADMIN_DB"
# The tests create a fresh database per test as this user.
echo "grant create database to user $DB_USER;" | isql-fb -q -b "127.0.0.1:$ADMIN_DB"
echo "The Firebird user $DB_USER has the password kept in $PW_FILE"
