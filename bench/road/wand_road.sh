#!/usr/bin/env bash
# The dynamic range mapping road (file in, mode, JPEG of quality 90 out), each
# run a fresh process, ours (build/bench/wand_road) beside luminance-hdr-cli on
# the same OpenEXR (half/zip) and Radiance files of the test scene, at
# 3000 x 2000 and 6000 x 4000: Fast beside --tmo reinhard02 (goal <= 0.25x),
# Quality beside --tmo mantiuk06 (goal <= 0.2x). Ours and the peer's runs
# alternate; the table holds the medians of wall time and peak memory, our
# steps' wall and processor times (load, mode, save), the ratio and the
# machine's load before and after. The peer runs with OMP_WAIT_POLICY=passive
# (its OpenMP threads otherwise spin while they wait and collapse on a busy
# machine).
#   bench/road/wand_road.sh [build folder] [runs] [sizes...]   (sizes: 6 24)
# Installs luminance-hdr on demand (bench/peers/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
shift $(( $# >= 2 ? 2 : $# ))
sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(6 24)
road="$build/bench/wand_road"
[[ -x "$road" ]] || { echo "build $road first (target wand_road)" >&2; exit 1; }
command -v luminance-hdr-cli >/dev/null || bench/peers/setup.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export OMP_WAIT_POLICY=passive

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-4s %-8s %8s %7s %8s %7s %7s  %-29s %-23s %s\n' size file mode "ours s" "ours MB" "peer s" "peer MB" ratio \
  "ours wall: load/mode/save" "ours cpu: load/mode/save" goal
for size in "${sizes[@]}"; do
  case $size in
    6) w=3000 h=2000 ;;
    24) w=6000 h=4000 ;;
    *) echo "size $size: 6 or 24" >&2; exit 2 ;;
  esac
  "$road" --scene $w $h "$dir/s$size.exr" "$dir/s$size.hdr"
  for ext in exr hdr; do
    for mode in fast quality; do
      tmo=reinhard02 goal=0.25
      [[ $mode == quality ]] && tmo=mantiuk06 goal=0.2
      : >"$dir/ours" >"$dir/peer" >"$dir/steps"
      for ((i = 0; i < runs; i++)); do
        /usr/bin/time -f '%e %M' -o "$dir/t" "$road" "$dir/s$size.$ext" $mode "$dir/ours.jpg" >>"$dir/steps"
        cat "$dir/t" >>"$dir/ours"
        /usr/bin/time -f '%e %M' -o "$dir/t" luminance-hdr-cli -l "$dir/s$size.$ext" --tmo $tmo -q 90 \
          -o "$dir/peer.jpg" >/dev/null 2>&1 || echo "luminance-hdr-cli failed" >&2
        cat "$dir/t" >>"$dir/peer"
      done
      ot=$(cut -d' ' -f1 "$dir/ours" | median); om=$(cut -d' ' -f2 "$dir/ours" | median)
      pt=$(cut -d' ' -f1 "$dir/peer" | median); pm=$(cut -d' ' -f2 "$dir/peer" | median)
      steps_wall=$(for f in 2 4 6; do cut -d' ' -f$f "$dir/steps" | median; done | paste -sd/)
      steps_cpu=$(for f in 8 10 12; do cut -d' ' -f$f "$dir/steps" | median; done | paste -sd/)
      printf '%-5s %-4s %-8s %8.2f %7.0f %8.2f %7.0f %7.3f  %-29s %-23s <= %s\n' "${size}Mpx" $ext $mode "$ot" \
        "$(echo "$om / 1024" | bc -l)" "$pt" "$(echo "$pm / 1024" | bc -l)" "$(echo "$ot / $pt" | bc -l)" \
        "$steps_wall" "$steps_cpu" $goal
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
