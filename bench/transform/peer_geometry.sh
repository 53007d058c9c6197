#!/bin/sh
# Times ImageMagick's float (HDRI) -resize and -rotate on a 6000 x 4000 image
# with the given thread count, next to our geometry benchmarks run with the
# same count, in one run. Usage: bench/transform/peer_geometry.sh <build> [threads]
# ImageMagick's time is that of the command minus that of reading the same
# image without the operation (best of three each).
set -eu
build=${1:-build}
threads=${2:-4}
convert=convert-im6.q16hdri
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

source "$(dirname "$0")/../peers/magick_policy.sh"
write_magick_policy "$dir"
export MAGICK_CONFIGURE_PATH="$dir"

"$convert" -size 6000x4000 gradient:red-blue -define quantum:format=floating-point -depth 32 \
    "$dir/scene.miff"

best() {  # best wall time in seconds of three runs of the arguments
    b=
    for i in 1 2 3; do
        s=$(date +%s.%N)
        "$@" > /dev/null
        e=$(date +%s.%N)
        t=$(echo "$e - $s" | bc -l)
        if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
    done
    echo "$b"
}

im() { "$convert" -limit thread "$threads" "$dir/scene.miff" "$@" null:; }
base=$(best im)
for op in "-resize 200%" "-resize 2000x1334!" "-rotate 5"; do
    # shellcheck disable=SC2086
    t=$(best im $op)
    echo "imagemagick $op: $(echo "($t - $base) * 1000" | bc -l | cut -d. -f1) ms"
done
NVS_NUM_THREADS=$threads "$build/bench/bench_transform" \
    --benchmark_filter='resize|rotate_5' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_(min|median)|Benchmark" || true
