#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Kesp need, where they are missing.
set -euo pipefail
packages=(g++ clang lld cmake ninja-build libgtest-dev libbenchmark-dev qt6-base-dev libxkbcommon-dev
          fonts-liberation2 xvfb xauth openbox imagemagick x11-apps x11-utils libclang-rt-14-dev
          libdbd-xbase-perl python3-dbf xdotool chromium poppler-utils
          qt6-l10n-tools desktop-file-utils strace
          libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installerer: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
