#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-san/ (or $KORVAL_SANITIZE_BUILD_DIR) and runs every test there
# (about twice as slow as the plain build). A finding stops its test
# program, so the step fails. Expects what ./test.sh prepares: the packages
# and the local Firebird server.
#
#   scripts/sanitize.sh [ctest arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVAL_SANITIZE_BUILD_DIR:-$here/build-san}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" -- -l"$(( $(nproc) + 2 ))"

# Halt on the first finding with a stack, whichever sanitizer makes it.
# Leaks are findings too, but for those of the Firebird client library.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@"
