#!/usr/bin/env bash
# Configures build/ and builds the targets given (all of them by default).
# Warnings are errors here, as in CI; BRISKLET_CMAKE_ARGS adds or overrides settings.
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DBRISKLET_WERROR=ON ${BRISKLET_CMAKE_ARGS:-}
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
