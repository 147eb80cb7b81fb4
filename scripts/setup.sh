#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Idempotent and
# offline once done: packages already present are not fetched again (the package
# lists are updated only when one is missing), and node_modules is left alone
# while it was installed from this package-lock.json. Only the package step asks
# for root (sudo); node_modules belongs to the user who runs the script.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang libclang-rt-14-dev llvm-14
  libgtest-dev libgmock-dev googletest
  nlohmann-json3-dev libssl-dev zlib1g-dev libcurl4-openssl-dev libcpp-httplib-dev uuid-dev
  libicu-dev libsoup-3.0-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libegl-dev
  xvfb xauth x11-utils xdotool imagemagick openssl python3 curl shared-mime-info pigz
  libx11-dev libxtst-dev
  desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "setup: installing ${missing[*]} needs root (or sudo)" >&2; exit 1; }
    SUDO=(sudo)
  fi
  echo "setup: installing ${missing[*]}"
  "${SUDO[@]}" apt-get update
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Web libraries at their pinned versions (package-lock.json). A successful
# install leaves the lockfile's hash in node_modules.
stamp=node_modules/.brisklet-package-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  scripts/as-user.sh npm ci --no-audit --no-fund --ignore-scripts
  scripts/as-user.sh sh -c 'echo "$1" >"$2"' _ "$want" "$stamp"
fi
echo "setup: done"
