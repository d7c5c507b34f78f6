#!/usr/bin/env bash
# Installs what is missing, builds the release build and runs the program's job on the bundled
# samples.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"
cmake --preset release
cmake --build --preset release -j "$(nproc)"
cd samples
../build/release/tools/velmor-inspect settings velmor.ini
