#!/usr/bin/env bash
# Times our Fast and Quality dynamic range mapping modes beside
# luminance-hdr-cli's reinhard02 and mantiuk06 operators on the same 24 Mpx
# scene (written as OpenEXR for the peer), in one run, and prints the time
# ratios (goals: Fast at most 0.25x reinhard02, Quality at most 0.2x
# mantiuk06) and the peak memory of each side. Each of our modes runs in its
# own process so that its peak memory is its own.
#   bench/peers/wand_peer.sh [build folder] [threads]
# Installs luminance-hdr on demand (bench/peers/setup.sh); never part of the
# test run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
threads=${2:-0}
bench="$build/bench/bench_transform"
[[ -x "$bench" ]] || { echo "build $bench first" >&2; exit 1; }
command -v luminance-hdr-cli >/dev/null || bench/peers/setup.sh

export NVS_NUM_THREADS=$threads
# The CSV header names the columns (counters in quotes); rows by name.
row() {  # real time in ms and peak MB of one benchmark, run alone
  "$bench" --benchmark_filter="^$1/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="^\"$1/" '
      NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
      $1 ~ name {
        t = $col["real_time"]; u = $col["time_unit"]
        if (u == "us") t /= 1000; else if (u == "ns") t /= 1e6; else if (u == "s") t *= 1000
        print t, $col["peak_MB"], $col["error_occurred"], $col["error_message"]
      }'
}

read -r fast_ms fast_mb _ <<<"$(row BM_wand_fast)"
read -r quality_ms quality_mb _ <<<"$(row BM_wand_quality)"
read -r r02_ms r02_mb r02_err r02_msg <<<"$(row BM_wand_peer_reinhard02)"
read -r m06_ms m06_mb m06_err m06_msg <<<"$(row BM_wand_peer_mantiuk06)"

printf '%-28s %10s %10s\n' "" "time ms" "peak MB"
printf '%-28s %10.0f %10.0f\n' "Fast (wand-contrast)" "$fast_ms" "$fast_mb"
printf '%-28s %10.0f %10.0f\n' "Quality (3wand-shl)" "$quality_ms" "$quality_mb"
if [[ "$r02_err" == "true" ]]; then echo "reinhard02: $r02_msg"; else
  printf '%-28s %10.0f %10.0f\n' "luminance-hdr reinhard02" "$r02_ms" "$r02_mb"
  printf 'Fast / reinhard02 = %.3f (goal <= 0.25)\n' "$(echo "$fast_ms / $r02_ms" | bc -l)"
fi
if [[ "$m06_err" == "true" ]]; then echo "mantiuk06: $m06_msg"; else
  printf '%-28s %10.0f %10.0f\n' "luminance-hdr mantiuk06" "$m06_ms" "$m06_mb"
  printf 'Quality / mantiuk06 = %.3f (goal <= 0.2)\n' "$(echo "$quality_ms / $m06_ms" | bc -l)"
fi
