#!/usr/bin/env bash
# Upload throughput against curl, and renders per main-loop turn during an upload.
set -euo pipefail
cd "$(dirname "$0")/../.."
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
exec build/bench/service/bench_upload
