#!/usr/bin/env bash
# Configures and builds everything into build/ (or $KORVAL_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVAL_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# -l keeps several builds on one machine from starving each other of memory.
cmake --build "$build" -j"$(nproc)" -- -l"$(( $(nproc) + 2 ))"
