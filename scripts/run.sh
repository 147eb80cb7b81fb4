#!/usr/bin/env bash
# Sets up, builds the program and its resources only, and runs it. Only the
# package step of the set-up runs as root; under sudo the build and the run are
# the user's (scripts/as-user.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${BRISKLET_SET_UP:-}" != 1 ]; then
  scripts/setup.sh
  BRISKLET_SET_UP=1 exec scripts/as-user.sh "$0" "$@"
fi
scripts/build.sh brisklet
exec build/src/brisklet "$@"
