#!/usr/bin/env bash
# Runs every benchmark (bench/*/run.sh) against the build in build/; window
# benchmarks get an Xvfb display when none is there.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $script"
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$script" || status=1
  else
    "$script" || status=1
  fi
done
exit $status
