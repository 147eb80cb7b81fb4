#!/usr/bin/env bash
# The marking table's shape at 5,000 entries: one entry changed, host time to the
# edits sent and the edits of that round (no window).   bench/ui/run.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/ui/bench_ui_table "$@"
