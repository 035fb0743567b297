#!/usr/bin/env bash
# Installs the Debian packages the program, its build and its tests need.
# Does nothing when they are all there already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-5compat-dev
  libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-odbc
  libsqlite3-dev sqlite3 libsodium-dev
  libopengl-dev libglx-dev zlib1g-dev libbz2-dev
  firebird3.0-server firebird3.0-utils firebird-dev
  unixodbc-dev tdsodbc
  libxlsxwriter-dev libfreexl-dev libquazip1-qt6-dev
  fonts-thai-tlwg xdg-utils poppler-utils qt6-translations-l10n
  e2fsprogs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
