#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite in the dev build, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (the preset sets
# their options and the leak suppressions of tests/lsan.supp; the tests hand them on to the
# program they start), a subset under ThreadSanitizer, and last the clang fuzz configuration,
# compiled and linked only.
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

# The cutting kernel's worker pool, the offset's workers and the synchronisation tests' peers
# under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target sim_tests work_tests app_tests
ctest --preset tsan -R "KernelThreads|OffsetThreads|AppSync"

# The fuzz configuration of tests/fuzz/CMakeLists.txt: every library, program and test compiled
# by clang with the fuzzer's coverage and the sanitizers, so that the tree keeps building there.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_BUILD_BENCH=OFF
cmake --build build/fuzz -j "$jobs"
