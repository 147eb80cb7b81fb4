#!/usr/bin/env bash
# The marking screen with 5,000 submissions of about 10 KB of feedback each (data
# made at run time in a temporary folder; build/ must be built).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/marking/bench_marking "$@"
