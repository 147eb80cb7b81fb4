#!/usr/bin/env bash
# Runs every benchmark (bench/*/run.sh) against the build in build/ and prints
# what each reports. Build first with scripts/build.sh.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for script in bench/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $script"
  "$script" || status=1
done
exit $status
