#!/usr/bin/env bash
# The component layer's 5,000-row table benchmark (host time, no window).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/ui/bench_ui_table
