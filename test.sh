#!/usr/bin/env bash
# Builds Glinmere and runs every test. On a fresh Debian 12 machine this is the
# only command needed: it installs the dependencies first.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

# 1. The normal build: library, application, tests and benchmarks.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 600

# 2. Every test again under AddressSanitizer and UBSan, the windows' tests
#    included (leaks inside the system's font, X and OpenGL libraries are
#    suppressed, ours are not).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON \
      -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_APP=ON >/dev/null
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt:print_suppressions=0
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$jobs" --timeout 900
