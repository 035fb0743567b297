#!/usr/bin/env bash
# The scaling table: the paths that grow with the draw (winnings run, totals
# rebuild, lay-off, number summary fetch, lay-off sheet export) at 100k,
# 300k and 1M lines (the export at as many sheet rows), on both engines,
# each with its time and the memory the process added at its peak. One run
# of the program's own path per cell, no floor; the machine's load is
# printed beside every figure, so that figures of a busy machine are told.
#
#   bench/scaling.sh [build-dir] [lines] [sqlite|firebird|both]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
lines="${2:-1000000}"
which="${3:-both}"
benches="$build/bench"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
export KORVAL_BENCH_SCALING=1 QT_QPA_PLATFORM=offscreen
for bench in bench_settlement bench_rebuild bench_layoff bench_numbersummary; do
  "$benches/$bench" "$lines" "$which" | tee -a "$out"
done
for engine in sqlite firebird; do
  [ "$which" = both ] || [ "$which" = "$engine" ] || continue
  arg=""
  [ "$engine" = firebird ] && arg=firebird
  "$benches/bench_spreadsheets" 0 "$lines" $arg | tee -a "$out"
done
echo
echo "uptime: $(uptime)"
printf '%-16s | %-8s | %8s | %10s | %11s | %s\n' path engine lines time "peak added" load
grep '^scaling |' "$out" | sed 's/^scaling | //' | sort -t'|' -k1,1 -k2,2 -k3,3n
