#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, ASan and UBSan, and runs one.
#   scripts/fuzz.sh <name> [seconds] [extra libFuzzer flags...]
# ZEL_FUZZ_JOBS sets the build's parallel jobs (all cores by default).
# Runs fuzz_<name> for the given time (default 60 s) on a scratch corpus
# seeded from fuzz/seeds/<name>/, and prints libFuzzer's closing statistics.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: scripts/fuzz.sh <name> [seconds] [flags...]}
secs=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZEL_BUILD_FUZZ=ON -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_APP=OFF -DZEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target "fuzz_${name}" -j "${ZEL_FUZZ_JOBS:-$(nproc)}"

corpus=build-fuzz/corpus/${name}
mkdir -p "$corpus"
seeds=()
[[ -d fuzz/seeds/${name} ]] && seeds+=("fuzz/seeds/${name}")
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"build-fuzz/fuzz/fuzz_${name}" "$corpus" "${seeds[@]}" -max_total_time="$secs" \
    -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 "$@"
