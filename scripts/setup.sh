#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need. Non-interactive and idempotent;
# run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-qpa-plugins
  nlohmann-json3-dev libsqlite3-dev sqlite3
  xvfb xauth procps coreutils openbox xdotool x11-utils imagemagick libx11-dev libxcb1-dev bsdutils
  clang-format-14 clang-tidy-14
  clang-14 libclang-rt-14-dev llvm-14
  knxd knxd-tools knxd-dev
  file dpkg-dev binutils desktop-file-utils libxml2-utils groff-base
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # The knxd package would start its system service, which by its default configuration joins
  # the KNX multicast group on the network. The tests start a knxd of their own on a local
  # socket only, so no service is started while the packages go in.
  guard=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod +x /usr/sbin/policy-rc.d
    guard=/usr/sbin/policy-rc.d
    trap 'rm -f "$guard"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"
