#!/usr/bin/env bash
# Runs every benchmark (bench/*/run.sh) against the build in build/, each on an
# Xvfb display of its own (scripts/with-display.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $script"
  scripts/with-display.sh "$script" || status=1
done
exit $status
