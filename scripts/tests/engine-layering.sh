#!/usr/bin/env bash
# The engine check passes on the tree and fails, naming file and line, when
# an engine file shows a message box (the start-up and logon files
# included); the windows and the box functions' own definitions stay allowed.
#   engine-layering.sh <Qt Widgets include folder>
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/engine-layering.sh"
widgets="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$check" "$widgets" "$here" || fail "the tree itself breaks the engine's layering"

# file | the line added to it | refused
cases=(
  "reports/Probe.cpp|    AppMessageBox(QStringLiteral(\"x\"), QString(), MB_OK);|yes"
  "betting/Probe.cpp|        ShowDatabaseError(e, MB_ICONINFORMATION);|yes"
  "settlement/Probe.cpp|    QMessageBox::warning(nullptr, QString(), QString());|yes"
  "core/DrawDeletion.cpp|            AppMessageBox(text, e.ErrorMessage(), MB_OK);|yes"
  "core/Probe.h|inline int Tell(const DbError& e) { return ShowDatabaseError(e); }|yes"
  "core/AppStartup.cpp|        ShowDatabaseError(e, MB_OK);|yes"
  "core/Logon.cpp|        AppMessageBox(outcome.message, outcome.caption, outcome.type);|yes"
  "core/MessageBox.cpp|int AppMessageBox(const QString& text, const QString& caption, unsigned type)|no"
  "core/DataAccessError.cpp|int ShowDatabaseError(const DbError& error, unsigned type)|no"
  "core/DataAccess.h|int ShowDatabaseError(const DbError& error, unsigned type = 0 /* MB_OK */);|no"
  "reports/Probe.cpp|    // The window shows it with ShowDatabaseError.|no"
  "core/ui/Probe.cpp|    AppMessageBox(QStringLiteral(\"x\"), QString(), MB_OK);|no"
  "reports/ui/Probe.cpp|    QMessageBox::warning(nullptr, QString(), QString());|no"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line refused <<<"$c"
  rm -rf "$scratch/tree" && mkdir -p "$scratch/tree"/{core,betting,settlement,reports} "$scratch/tree/$(dirname "$file")"
  printf '#include <QString>\n' >"$scratch/tree/core/Plain.cpp"
  printf '#include <QString>\n%s\n' "$line" >"$scratch/tree/$file"
  if out="$(bash "$check" "$widgets" "$scratch/tree" 2>&1)"; then
    [ "$refused" = no ] || fail "$file with \"$line\" passed"
  else
    [ "$refused" = yes ] || fail "$file with \"$line\" refused: $out"
    grep -qF "$file:2:$line" <<<"$out" || fail "no line naming $file:2: $out"
    grep -qF "shows a message box" <<<"$out" || fail "no reason given for $file: $out"
  fi
done
echo "engine layering check: ${#cases[@]} cases"
