#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in the dev build, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (the preset sets
# their options and the leak suppressions of tests/lsan.supp; the tests hand them on to the
# program they start).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$PWD/build/.ccache}"

cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The cutting kernel's worker pool and the offset's workers under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target sim_tests work_tests
ctest --preset tsan -R "KernelThreads|OffsetThreads"
