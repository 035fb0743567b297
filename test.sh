#!/usr/bin/env bash
# Installs what is missing, builds, starts Firebird on 127.0.0.1, checks
# that the setup list names every package the build used, and runs every
# test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${KORVAL_BUILD_DIR:-$here/build}"
# Warnings fail the build here (not in the run command).
KORVAL_WERROR=ON bash "$here/scripts/prepare.sh"
bash "$here/scripts/check-packages.sh" "$build"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
