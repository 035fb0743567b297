#!/usr/bin/env bash
# Starts the Firebird 3 server on 127.0.0.1:3050 (when it is not running)
# and provisions what the program expects of the local server: the database
# alias korval and the user korval with a password of this machine's own
# (scripts/firebird-user.sh, which also takes KORVAL_DB_USER,
# KORVAL_DB_PASSWORD and KORVAL_DB_PASSWORD_FILE). A server that runs with an older
# firebird.conf than the one this script leaves is restarted once.
set -euo pipefail

FB_CONF=/etc/firebird/3.0
FB_DATA=/var/lib/firebird/3.0/data
FB_RUN=/run/firebird3.0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

conf="$FB_CONF/firebird.conf"
conf_changed=0
active() { grep -E "^[[:space:]]*$1[[:space:]]*=" "$conf" || true; }

# Listen on 127.0.0.1 only (Debian's "localhost" may mean ::1 alone). An
# address the administrator set for a master machine that serves other
# machines is left as it is.
chosen=""
loopback=0
while IFS= read -r line; do
  b="$(sed -E 's/^[^=]*=[[:space:]]*//; s/[[:space:]]*$//' <<<"$line")"
  case "$b" in
    127.0.0.1) loopback=1 ;;
    localhost | ::1) ;;
    *) chosen="${b:-every interface}" ;;
  esac
done < <(active RemoteBindAddress)
if [ -z "$chosen" ] && [ "$loopback" = 0 ]; then
  echo "RemoteBindAddress = 127.0.0.1" | $SUDO tee -a "$conf" >/dev/null
  conf_changed=1
fi

# Databases may be opened or created in the data folder only (the alias
# korval and the tests' databases lie there); a wider Restrict list that
# holds it is kept.
access="$(active DatabaseAccess | tail -n1)"
restricted="^[[:space:]]*DatabaseAccess[[:space:]]*=[[:space:]]*Restrict[[:space:]]+(.*;)?[[:space:]]*${FB_DATA}/?[[:space:]]*(;.*)?$"
if ! [[ "$access" =~ $restricted ]]; then
  [ -z "$access" ] || $SUDO sed -i -E 's/^([[:space:]]*DatabaseAccess[[:space:]]*=)/#\1/' "$conf"
  echo "DatabaseAccess = Restrict $FB_DATA" | $SUDO tee -a "$conf" >/dev/null
  conf_changed=1
fi

if ! grep -q '^korval *=' "$FB_CONF/databases.conf"; then
  echo "korval = $FB_DATA/korval.fdb" | $SUDO tee -a "$FB_CONF/databases.conf" >/dev/null
fi
$SUDO mkdir -p "$FB_DATA/tests"
$SUDO chown firebird:firebird "$FB_DATA" "$FB_DATA/tests"

port_open() { (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; }
use_systemd() { command -v systemctl >/dev/null && systemctl is-system-running >/dev/null 2>&1; }

# The process id of the running server, from the pid file of whoever started it.
server_pid() {
  local f pid
  for f in "$FB_RUN/default.pid" "$FB_RUN/firebird.pid"; do
    pid="$($SUDO cat "$f" 2>/dev/null || true)"
    if [[ "$pid" =~ ^[0-9]+$ ]] && [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = firebird ]; then
      echo "$pid"
      return
    fi
  done
}

# Seconds since the epoch at which the process started.
started_at() {
  local ticks btime
  ticks="$(awk '{print $22}' "/proc/$1/stat")"
  btime="$(awk '/^btime/{print $2}' /proc/stat)"
  echo $(( btime + ticks / $(getconf CLK_TCK) ))
}

start_server() {
  $SUDO mkdir -p "$FB_RUN"
  $SUDO chown firebird:firebird "$FB_RUN"
  if use_systemd; then
    $SUDO systemctl restart firebird3.0 || true
  fi
  if ! port_open; then
    $SUDO start-stop-daemon --start --chuid firebird:firebird --exec /usr/sbin/fbguard -- \
      -pidfile "$FB_RUN/default.pid" -daemon -forever
  fi
  for _ in $(seq 1 50); do port_open && break; sleep 0.2; done
  port_open || { echo "Firebird did not start on 127.0.0.1:3050" >&2; exit 1; }
}

# Stops the server (and the guard that would start it again) by its id.
stop_server() {
  local pid="$1" guard
  guard="$(ps -o ppid= -p "$pid" | tr -d ' ')"
  [ -n "$guard" ] && [ "$(ps -o comm= -p "$guard" 2>/dev/null)" = fbguard ] || guard=""
  $SUDO kill -TERM "${guard:-$pid}"
  # Both gone, or the guard would count as a server already running.
  for _ in $(seq 1 100); do
    [ -d "/proc/$pid" ] || [ -d "/proc/${guard:-$pid}" ] || return 0
    sleep 0.2
  done
  echo "Firebird (process $pid) did not stop" >&2
  exit 1
}

if port_open; then
  pid="$(server_pid)"
  # A change this run made, or one an earlier run made but could not apply
  # (the server started before the file last changed; a second's slack
  # for the clock's granularity).
  stale=0
  if [ -n "$pid" ] && [ "$(stat -c %Y "$conf")" -gt $(( $(started_at "$pid") + 1 )) ]; then
    stale=1
  fi
  if [ "$conf_changed" = 1 ] || [ "$stale" = 1 ]; then
    echo "Restarting Firebird to apply $conf"
    if use_systemd; then
      $SUDO systemctl restart firebird3.0
    elif [ -n "$pid" ]; then
      stop_server "$pid"
    else
      echo "Firebird runs without a pid file in $FB_RUN: restart it to apply $conf" >&2
    fi
  fi
fi
port_open || start_server

# The user korval with this machine's own password, kept in a file.
bash "$(dirname "$0")/firebird-user.sh"
