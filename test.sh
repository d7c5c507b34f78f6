#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in the dev build, then
# the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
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
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j "$jobs"

# The cutting kernel's worker pool and the offset's workers under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target sim_tests work_tests
ctest --preset tsan -R "KernelThreads|OffsetThreads"
