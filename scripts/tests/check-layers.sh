#!/usr/bin/env bash
# The layer check passes on the tree and fails, naming file and include,
# when a folder includes one above it; same-folder and downward includes
# stay allowed.
#   check-layers.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/check-layers.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$check" "$here" || fail "the tree itself has an include going up"

# folder | the include added to a file of it | refused
cases=(
  "core/ui|app/MainFrm.h|yes"
  "betting/ui|reports/ui/Preview.h|yes"
  "settlement/ui|betting/ui/Trans.h|yes"
  "core|core/ui/WaitCursor.h|yes"
  "core|res/Strings.h|yes"
  "reports|settlement/SettlementRun.h|yes"
  "betting|settlement/DrawResult.h|yes"
  "reports/ui|core/ui/FrameServices.h|no"
  "reports/ui|settlement/ui/Selcus.h|no"
  "app|reports/ui/Review.h|no"
  "betting/ui|Trans.h|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r folder header refused <<<"$c"
  rm -rf "$scratch/tree" && mkdir -p "$scratch/tree/$folder"
  printf '#pragma once\n#include <QString>\n#include "%s"\n' "$header" >"$scratch/tree/$folder/Probe.h"
  if out="$(bash "$check" "$scratch/tree" 2>&1)"; then
    [ "$refused" = no ] || fail "$folder including $header passed"
  else
    [ "$refused" = yes ] || fail "$folder including $header refused: $out"
    grep -qF "$folder/Probe.h:3: $folder may not include $header" <<<"$out" || fail "no line naming $folder/Probe.h: $out"
  fi
done
echo "layer check: ${#cases[@]} cases"
