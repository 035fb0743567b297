#!/usr/bin/env bash
# Fails, naming file and line, on an include that goes up a floor: each
# folder includes its own headers and those of the folders below it, as its
# library links them (CMakeLists.txt); the windows sit above the engine, the
# frame (app/) above all windows.
#   check-layers.sh [source-dir]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# folder | the folders it may include besides its own
declare -A allowed=(
  [res]=""
  [core]=""
  [betting]="core"
  [settlement]="betting core"
  [reports]="betting core res"
  [core/ui]="core res"
  [betting/ui]="core/ui betting core res"
  [settlement/ui]="core/ui settlement betting core res"
  [reports/ui]="settlement/ui betting/ui core/ui reports settlement betting core res"
  [app]="reports/ui settlement/ui betting/ui core/ui reports settlement betting core res"
  [tools/korvaldb]="core"
)

bad=0
for folder in "${!allowed[@]}"; do
  [ -d "$root/$folder" ] || continue
  for file in "$root/$folder"/*.h "$root/$folder"/*.cpp "$root/$folder"/*.c; do
    [ -f "$file" ] || continue
    while IFS=: read -r line header; do
      target="$(dirname "$header")"
      # A bare name is a header of the same folder.
      [ "$target" = . ] && continue
      [ "$target" = "$folder" ] && continue
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *)
          echo "${file#"$root"/}:$line: $folder may not include $header" >&2
          bad=1
          ;;
      esac
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
  done
done
exit "$bad"
