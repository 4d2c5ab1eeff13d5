#!/usr/bin/env bash
# Installs what is missing (Debian 12), then configures and builds into build/.
#   scripts/setup.sh [TARGET ...]   only these targets (./run builds "demo"); none: everything
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh

# libxkbcommon-dev: Qt's Gui package looks for it at every configure and says so when it is missing.
PACKAGES=(build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev libssl-dev openssl
  googletest libgtest-dev libgmock-dev
  xvfb xauth openbox iproute2 util-linux python3 clang locales
  at-spi2-core dbus-daemon python3-pyatspi python3-xlib)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A comma-decimal locale, so that the tests of numbers under such a locale run everywhere.
locale_missing=0
locale -a 2>/dev/null | grep -qix 'es_ES.utf-\?8' || locale_missing=1

if [ "$(id -u)" -ne 0 ] && { [ ${#missing[@]} -gt 0 ] || [ "$locale_missing" = 1 ]; }; then
  # Only root installs; a fresh Debian may have no sudo. Say what to run, as root, and stop.
  todo=()
  [ ${#missing[@]} -gt 0 ] && todo+=("apt-get update && apt-get install -y ${missing[*]}")
  [ "$locale_missing" = 1 ] && todo+=("localedef -i es_ES -f UTF-8 es_ES.UTF-8")
  {
    [ ${#missing[@]} -gt 0 ] && echo "These packages are missing: ${missing[*]}"
    [ "$locale_missing" = 1 ] && echo "The locale es_ES.UTF-8 is missing."
    echo "Installing needs root. As root (su -, or sudo where it is set up), run:"
    printf '    %s\n' "${todo[@]}"
    echo "then run this again."
  } >&2
  exit 1
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
[ "$locale_missing" = 0 ] || localedef -i es_ES -f UTF-8 es_ES.UTF-8

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA_ARGS:-}
cmake --build build -j "$JOBS" ${1:+--target "$@"}
