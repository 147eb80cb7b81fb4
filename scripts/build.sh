#!/usr/bin/env bash
# Configures and builds the program and its tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja ${BRISKLET_CMAKE_ARGS:-}
cmake --build build --parallel "$(nproc)"
