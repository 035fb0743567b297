#!/usr/bin/env bash
# Configures and builds everything into build/ (or $KORVAL_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVAL_BUILD_DIR:-$here/build}"
# KORVAL_WERROR=ON (the test command) turns warnings into errors; unset, the
# build keeps what it was configured with.
werror=()
[ -n "${KORVAL_WERROR:-}" ] && werror=(-DKORVAL_WERROR="$KORVAL_WERROR")
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" >/dev/null
# -l keeps several builds on one machine from starving each other of memory.
cmake --build "$build" -j"$(nproc)" -- -l"$(( $(nproc) + 2 ))"
