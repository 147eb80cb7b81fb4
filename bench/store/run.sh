#!/usr/bin/env bash
# Encrypted project save and open against gzip -9 / gunzip (build/ must be built).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/store/bench_store "$@"
