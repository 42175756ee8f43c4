#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, test and look at the program.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config mold
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev
  libudev-dev libbenchmark-dev
  umockdev libumockdev-dev
  fonts-liberation
  xvfb xauth xdotool poppler-utils python3 python3-pandas linux-perf
  help2man man-db groff-base dpkg-dev debhelper lintian desktop-file-utils appstream librsvg2-bin
  systemd-container debootstrap piuparts
  clang libclang-rt-14-dev
  libcups2-dev cups cups-bsd printer-driver-cups-pdf chromium
  libmosquitto-dev mosquitto mosquitto-clients openssl systemd iproute2 faketime
  qt6-httpserver-dev qt6-websockets-dev python3-websocket prometheus curl
  qt6-serialbus-dev python3-pymodbus python3-serial-asyncio mbpoll
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
