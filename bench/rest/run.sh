#!/usr/bin/env bash
# CPU at rest of the login, menu and marking screens (the e2e build against the
# stand-in) beside a bare web view showing the same falling lines with
# acceleration off, in one run. Target: each screen at most 1.2x the bare view.
#   bench/rest/run.sh [rounds]     (needs an X display; bench/run.sh provides Xvfb)
set -euo pipefail
cd "$(dirname "$0")/../.."
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY DBUS_SESSION_BUS_ADDRESS
exec build/bench/rest/bench_rest "$@"
