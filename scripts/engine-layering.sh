#!/usr/bin/env bash
# The engine libraries stay free of windows and of the application's
# globals: no file of core/, betting/, settlement/ or reports/ outside their
# ui/ folders includes a header of a ui/ folder or of Qt Widgets, and only
# the application object (core/App*) and the logon, which opens the
# application's connection and keeps the last user in its settings file,
# read theApp or g_pConnection; the rest take them as parameters. Nor does
# engine code show a message box: it throws to the window, which shows it.
#   engine-layering.sh <Qt Widgets include folder> [<source tree>]
set -euo pipefail
widgets="$1"
root="${2:-$(cd "$(dirname "$0")/.." && pwd)}"
[ -d "$widgets" ] || { echo "FAIL: no Qt Widgets headers in $widgets" >&2; exit 1; }
cd "$root"

mapfile -t files < <(find core betting settlement reports -path '*/ui' -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sort)
[ "${#files[@]}" -gt 0 ] || { echo "FAIL: no engine sources found" >&2; exit 1; }
failed=0

# A header of a ui/ folder.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+/)*ui/' "${files[@]}"; then
  echo "FAIL: engine code includes a window header (above)" >&2
  failed=1
fi

# A Qt Widgets header, by the headers Qt Widgets installs.
mapfile -t names < <(ls "$widgets" | grep -E '^Q[A-Za-z0-9]+$' | sort -u)
pattern="#[[:space:]]*include[[:space:]]*<(QtWidgets/)?($(IFS='|'; echo "${names[*]}"))>"
if grep -nE "$pattern" "${files[@]}"; then
  echo "FAIL: engine code includes a Qt Widgets header (above)" >&2
  failed=1
fi

# The application's globals, outside the application object and the logon;
# the declaration and definition of the global connection and comments aside.
allowed='^core/(App[A-Za-z]*\.(h|cpp)|Logon\.cpp):'
if grep -nwE 'theApp|g_pConnection' "${files[@]}" | grep -vE "$allowed" |
  grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | grep -vE 'Connection[[:space:]]*\*[[:space:]]*g_pConnection\b'; then
  echo "FAIL: engine code reads theApp or g_pConnection where a parameter can carry it (above)" >&2
  failed=1
fi

# A message box anywhere in the engine, the start-up and logon included
# (they hand their notices up to the windows); the box functions' own
# definitions and declarations and comments aside.
definitions='^core/(MessageBox\.(h|cpp)|DataAccessError\.cpp):|^core/DataAccess\.h:[0-9]+:int ShowDatabaseError\('
if grep -HnwE 'AppMessageBox|ShowDatabaseError|QMessageBox' "${files[@]}" |
  grep -vE "$definitions" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'; then
  echo "FAIL: engine code shows a message box; throw the failure to the window, which shows it (above)" >&2
  failed=1
fi

[ "$failed" -eq 0 ] && echo "the engine libraries hold no window, show no message box and take their connection as a parameter"
exit "$failed"
