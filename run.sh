#!/usr/bin/env bash
# Installs what is missing, builds, makes sure the default database and the
# local Firebird database exist, and starts korval2.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${KORVAL_BUILD_DIR:-$here/build}"
bash "$here/scripts/prepare.sh"
# The default file database lives in the program folder; an existing one is kept.
[ -f "$build/bin/Korval.mdb" ] || "$build/bin/korvaldb" sqlite "$build/bin/Korval.mdb"
# The manual's pictures are the real screens, rendered offscreen on a small
# made-up draw; the program starts without them if that fails.
QT_QPA_PLATFORM=offscreen "$build/tests/tst_manualshots" >/dev/null 2>&1 \
  || echo "The manual's pictures could not be made; the manual shows none." >&2
exec "$build/bin/korval2" "$@"
