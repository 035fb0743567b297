#!/usr/bin/env bash
# What both the run and the test command need first: the packages, the
# build, and the local Firebird server with its database.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVAL_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
bash "$here/scripts/firebird.sh"
"$build/bin/korvaldb" firebird localhost:korval
