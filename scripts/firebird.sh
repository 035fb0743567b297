#!/usr/bin/env bash
# Starts the Firebird 3 server on 127.0.0.1:3050 (when it is not running)
# and provisions what the program expects of the local server: the user
# korval and the database alias korval.
set -euo pipefail

FB_CONF=/etc/firebird/3.0
FB_DATA=/var/lib/firebird/3.0/data
DB_USER="${KORVAL_DB_USER:-korval}"
DB_PASSWORD="${KORVAL_DB_PASSWORD:-pelomirt}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# Listen on the loopback interface only.
if ! grep -q '^RemoteBindAddress *= *127.0.0.1' "$FB_CONF/firebird.conf"; then
  echo "RemoteBindAddress = 127.0.0.1" | $SUDO tee -a "$FB_CONF/firebird.conf" >/dev/null
fi
if ! grep -q '^korval *=' "$FB_CONF/databases.conf"; then
  echo "korval = $FB_DATA/korval.fdb" | $SUDO tee -a "$FB_CONF/databases.conf" >/dev/null
fi
$SUDO mkdir -p "$FB_DATA/tests"
$SUDO chown firebird:firebird "$FB_DATA" "$FB_DATA/tests"

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }

if ! port_open; then
  $SUDO mkdir -p /run/firebird3.0
  $SUDO chown firebird:firebird /run/firebird3.0
  if command -v systemctl >/dev/null && systemctl is-system-running >/dev/null 2>&1; then
    $SUDO systemctl restart firebird3.0 || true
  fi
  if ! port_open; then
    $SUDO start-stop-daemon --start --chuid firebird:firebird --exec /usr/sbin/fbguard -- \
      -pidfile /run/firebird3.0/default.pid -daemon -forever
  fi
  for _ in $(seq 1 50); do port_open && break; sleep 0.2; done
  port_open || { echo "Firebird did not start on 127.0.0.1:3050" >&2; exit 1; }
fi

# SYSDBA's password is kept by the Debian package in SYSDBA.password.
ISC_PASSWORD=""
# shellcheck disable=SC1091
. <($SUDO cat "$FB_CONF/SYSDBA.password")
export ISC_USER=SYSDBA ISC_PASSWORD

# Users are managed through a connection to a small database of ours:
# the security database itself takes no remote connections.
ADMIN_DB="$FB_DATA/korval-admin.fdb"
if [ ! -f "$ADMIN_DB" ]; then
  echo "create database '127.0.0.1:$ADMIN_DB';" | isql-fb -q -user SYSDBA -password "$ISC_PASSWORD"
fi
exists=$(echo "select count(*) from sec\$users where sec\$user_name = upper('$DB_USER');" |
  isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "127.0.0.1:$ADMIN_DB" | tr -dc '0-9')
if [ "${exists:-0}" = "0" ]; then
  echo "create user $DB_USER password '$DB_PASSWORD';" |
    isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "127.0.0.1:$ADMIN_DB"
fi
# The tests create a fresh database per test as this user.
echo "grant create database to user $DB_USER;" |
  isql-fb -q -user SYSDBA -password "$ISC_PASSWORD" "127.0.0.1:$ADMIN_DB"
