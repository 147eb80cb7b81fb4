#!/usr/bin/env bash
# Sets up, builds everything (the program, the tests, the benchmarks, the e2e
# build) and runs every test. Window tests run on an Xvfb display of their own
# (scripts/with-display.sh). Only the package step of the set-up runs as root;
# under sudo the build and the tests are the user's (scripts/as-user.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${BRISKLET_SET_UP:-}" != 1 ]; then
  scripts/setup.sh
  BRISKLET_SET_UP=1 exec scripts/as-user.sh "$0" "$@"
fi
scripts/build.sh

# Loopback servers of the tests must not go through a proxy.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
# No session bus: the accessibility daemon would write into the console lines.
unset DBUS_SESSION_BUS_ADDRESS
export NO_AT_BRIDGE=1 GTK_A11Y=none

status=0
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh || status=1
fi
if [ -x scripts/tsan.sh ]; then
  scripts/tsan.sh || status=1
fi
scripts/with-display.sh \
  ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
exit $status
