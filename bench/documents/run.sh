#!/usr/bin/env bash
# Adding documents from a tree of 20,000 files against a plain walk of the same
# tree with a metadata read of every entry (build/ must be built).
set -euo pipefail
cd "$(dirname "$0")/../.."
exec build/bench/documents/bench_documents "$@"
