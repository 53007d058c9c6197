#!/usr/bin/env bash
# Builds Glinmere and runs every test. On a fresh Debian 12 machine this is the
# only command needed: it installs the dependencies first.
#
# Build and test jobs follow the processors this process may use (nproc reads
# the CPU affinity, so `taskset -c 0,1 ./test.sh` builds and tests on two).
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# The tests' large image buffers on transparent huge pages: on a virtual
# machine a page fault costs tens of microseconds, and the normal test pass
# spends a fifth of its time faulting in 4 KiB pages. (The sanitizer build's
# allocator does not read this.)
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
# ccache (when present) may reuse results for precompiled headers.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

start=$SECONDS
step_start=$SECONDS
step() {  # step <name>: the time the previous step took, then the next one's name
  echo "test.sh: $1 (previous step $((SECONDS - step_start)) s, total $((SECONDS - start)) s)"
  step_start=$SECONDS
}
seed_costs() {  # seed_costs <build dir> <file>: on a first run, the longest tests' times
  # CTest starts the tests it expects to take longest first, from the times
  # of the build folder's last run. A fresh folder has none, and a long test
  # that happens to start last holds up the whole pass; the tests' own times
  # of an earlier run stand in for them then.
  local data="$1/Testing/Temporary/CTestCostData.txt"
  [ -f "$data" ] || { mkdir -p "$(dirname "$data")"; cp "$2" "$data"; }
}
slowest() {  # slowest <build dir>: the 20 tests of the last pass that took longest
  echo "test.sh: the slowest tests in $1 (seconds):"
  sort -k3 -g -r "$1/Testing/Temporary/CTestCostData.txt" 2>/dev/null | awk 'NF == 3 && ++n <= 20 { printf "  %7.1f  %s\n", $3, $1 }' || true
}

# Both builds compile the sources of each library and program in batches of
# eight (a unity build): most of a source's compile time is spent on the
# headers and templates every source of a program shares, so this costs a
# third (normal build) to a half (sanitizer build) of compiling them one by one.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

# 1. The normal build: library, application, tests and benchmarks, optimised
#    as a user's build is (-O2) but without debugging information, which
#    nothing here reads and which costs a third of the compile time.
step "configure"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${unity[@]}" \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
step "build"
cmake --build build -j "$jobs"
step "tests"
seed_costs build tests/test-costs.txt
ctest --test-dir build -j "$jobs" --timeout 600
slowest build

# 2. Every test again under AddressSanitizer and UBSan, the windows' tests
#    included, at -O1 with line tables only (enough for the sanitizers' stack
#    traces). Leaks inside the system's font, X and OpenGL libraries are
#    suppressed, ours are not.
step "configure (sanitizers)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON "${unity[@]}" \
      -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_APP=ON >/dev/null
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt:print_suppressions=0
step "build (sanitizers)"
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "tests (sanitizers)"
seed_costs build-asan tests/test-costs-sanitizers.txt
ctest --test-dir build-asan -j "$jobs" --timeout 900
slowest build-asan
step "done"
