#!/usr/bin/env bash
# Encrypted project save and open against pigz -9 (and gzip -9) / gunzip of the
# same text, in the same run (build/ must be built; needs pigz).
#   bench/store/run.sh [entries] [feedback bytes] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v pigz >/dev/null || { echo "bench/store: pigz is missing (scripts/setup.sh installs it)" >&2; exit 1; }
exec build/bench/store/bench_store "$@"
