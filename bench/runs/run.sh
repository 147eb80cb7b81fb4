#!/usr/bin/env bash
# The marking run's host time per entry at 1,000 and 5,000 entries, and the upload
# run's throughput against curl with its footer renders per main-loop turn.
set -euo pipefail
cd "$(dirname "$0")/../.."
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
exec build/bench/runs/bench_runs
