#!/usr/bin/env bash
# The peer table in one command: every job the editor is measured on, ours
# and a peer program's on the same synthetic files, file in and file out,
# each side in its own process, alternating, N runs each. Prints one table:
# the wall time and peak RSS medians of both sides, the time ratio (and the
# memory ratio where the goal has one), the goal, whether it is met, and the
# machine's load (1-minute average) before and after each job and the whole run.
#
#   bench/peers/table.sh [build folder] [--runs N] [--large] [--only REGEX] [--keep]
#
#   --runs N    runs of each side per job (default 3; the table shows medians)
#   --large     6000 x 4000 inputs instead of 3000 x 2000
#   --only RE   only the jobs whose key matches the extended regex RE
#               (keys: map-fast map-quality icc icc-exact resize rotate
#               raw3 raw5 jpeg3 motion tiff)
#   --keep      keep the folder of inputs and outputs (its path is printed)
#
# Ours: build/bench/bench_peer_job (bench/peers/peer_job.cpp), the library's
# reading, transformation, merge and writing calls as the editor makes them.
# Peers run with OMP_WAIT_POLICY=passive (OpenMP threads that spin while
# they wait collapse on a loaded machine) and are installed on demand by
# bench/peers/setup.sh. The inputs are made by bench_peer_inputs (the library
# and the tests' writers), never fetched. Never part of the test run.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build
runs=3
large=0
only=
keep=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --large) large=1; shift ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "--runs wants a positive number" >&2; exit 2; }

job_bin="$build/bench/bench_peer_job"
inputs_bin="$build/bench/bench_peer_inputs"
for b in "$job_bin" "$inputs_bin"; do
  [[ -x "$b" ]] || { echo "build $b first (cmake --build $build --target bench_peer_job bench_peer_inputs)" >&2; exit 1; }
done
for p in luminance-hdr-cli tificc align_image_stack enfuse hdrmerge tiffcp; do
  command -v "$p" >/dev/null || { bench/peers/setup.sh; break; }
done
command -v tiffcp >/dev/null || { echo "tiffcp (libtiff-tools) is missing" >&2; exit 1; }
convert=convert-im6.q16hdri  # ImageMagick's float build, as the geometry goals were set against
command -v "$convert" >/dev/null || convert=convert
timer=/usr/bin/time
[[ -x "$timer" ]] || { echo "GNU time (/usr/bin/time) is needed for the peak memory" >&2; exit 1; }

if [[ $large -eq 1 ]]; then W=6000 H=4000; else W=3000 H=2000; fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/peer-table.XXXXXX")
if [[ $keep -eq 1 ]]; then echo "files in $dir"; else trap 'rm -rf "$dir"' EXIT INT TERM; fi
in="$dir/in" out="$dir/out"
mkdir -p "$in" "$out"

source "$(dirname "$0")/magick_policy.sh"
write_magick_policy "$dir"

load1() { cut -d' ' -f1 /proc/loadavg; }
load_start=$(load1)
echo "making the inputs ($W x $H) ..." >&2
"$inputs_bin" "$in" "$W" "$H"
adobe=/usr/share/color/icc/compatibleWithAdobeRGB1998.icc
[[ -f "$adobe" ]] || { echo "$adobe is missing (Debian package icc-profiles-free)" >&2; exit 1; }

# One timed run of a command line (a single string, run by bash so that a
# peer chain can be two programs joined with &&): prints "<seconds> <peak KiB>",
# or "fail <status>" when it failed. The peak is the largest of the programs.
run_once() {
  local side=$1 cmd=$2 start end status=0
  rm -f "$dir"/rss.*
  start=$EPOCHREALTIME
  if [[ $side == peer ]]; then
    OMP_WAIT_POLICY=passive QT_QPA_PLATFORM=offscreen MAGICK_CONFIGURE_PATH="$dir" \
      TIMER="$timer" RSS="$dir/rss" bash -c "$cmd" >"$dir/log" 2>&1 || status=$?
  else
    TIMER="$timer" RSS="$dir/rss" bash -c "$cmd" >"$dir/log" 2>&1 || status=$?
  fi
  end=$EPOCHREALTIME
  if [[ $status -ne 0 ]]; then
    echo "fail $status"
    tail -3 "$dir/log" | sed 's/^/    /' >&2
    return
  fi
  local kib
  kib=$(cat "$dir"/rss.* 2>/dev/null | sort -n | tail -1)
  echo "$(echo "$end - $start" | bc -l) ${kib:-0}"
}

# Each program of a command line is started through this, so that its own
# peak lands in its own file: t <program> <args...>
T='"$TIMER" -q -f %M -o "$RSS.$RANDOM$RANDOM"'

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rows=()
all_met=1
# job <key> <label> <peer label> <time goal> <memory goal or -> <ours> <peer>
job() {
  local key=$1 label=$2 peer_label=$3 goal_t=$4 goal_m=$5 ours=$6 peer=$7
  [[ -z "$only" || "$key" =~ $only ]] || return 0
  echo "$label ..." >&2
  local before after ot=() om=() pt=() pm=() r failed=
  before=$(load1)
  for ((i = 0; i < runs; i++)); do
    r=$(run_once ours "$ours")
    [[ $r == fail* ]] && { failed="ours failed"; break; }
    ot+=("${r% *}"); om+=("${r#* }")
    r=$(run_once peer "$peer")
    [[ $r == fail* ]] && { failed="peer failed"; break; }
    pt+=("${r% *}"); pm+=("${r#* }")
  done
  after=$(load1)
  if [[ -n "$failed" ]]; then
    rows+=("$(printf '| %-40s | %7s | %6s | %-34s | %7s | %6s | %6s | %5s | %-26s | %-4s | %-13s |' \
      "$label" - - "$peer_label" - - - - "$goal_t" "$failed" "$before->$after")")
    all_met=0
    return 0
  fi
  local o_s o_mb p_s p_mb ratio mratio met goal
  o_s=$(printf '%s\n' "${ot[@]}" | median)
  p_s=$(printf '%s\n' "${pt[@]}" | median)
  o_mb=$(printf '%s\n' "${om[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')
  p_mb=$(printf '%s\n' "${pm[@]}" | median | awk '{ printf "%.0f", $1 / 1024 }')
  ratio=$(awk -v a="$o_s" -v b="$p_s" 'BEGIN { printf "%.2f", a / b }')
  mratio=$(awk -v a="$o_mb" -v b="$p_mb" 'BEGIN { printf "%.2f", a / b }')
  goal="time <= ${goal_t}x"
  met=-
  if [[ "$goal_t" != - ]]; then
    met=yes
    awk -v r="$ratio" -v g="$goal_t" 'BEGIN { exit !(r <= g) }' || met=no
    if [[ "$goal_m" != - ]]; then
      goal+=", RSS <= ${goal_m}x"
      awk -v r="$mratio" -v g="$goal_m" 'BEGIN { exit !(r <= g) }' || met=no
    fi
    [[ $met == yes ]] || all_met=0
  else
    goal="(reference)"
  fi
  rows+=("$(printf '| %-40s | %7.2f | %6s | %-34s | %7.2f | %6s | %6s | %5s | %-26s | %-4s | %-13s |' \
    "$label" "$o_s" "$o_mb" "$peer_label" "$p_s" "$p_mb" "$ratio" "$mratio" "$goal" "$met" "$before->$after")")
}

J="$T $job_bin"
job map-fast "dynamic range mapping Fast, EXR->JPEG" "luminance-hdr-cli --tmo reinhard02" 0.25 - \
  "$J map fast $in/scene.exr $out/fast.jpg" \
  "$T luminance-hdr-cli -l $in/scene.exr --tmo reinhard02 -q 90 -o $out/reinhard02.jpg"
job map-quality "dynamic range mapping Quality, EXR->JPEG" "luminance-hdr-cli --tmo mantiuk06" 0.2 - \
  "$J map quality $in/scene.exr $out/quality.jpg" \
  "$T luminance-hdr-cli -l $in/scene.exr --tmo mantiuk06 -q 90 -o $out/mantiuk06.jpg"
job icc "16-bit TIFF sRGB->Adobe RGB" "tificc -w16 -e" 1 - \
  "$J icc $adobe $in/scene16.tif $out/adobe.tif" \
  "$T tificc -w16 -e -o$adobe $in/scene16.tif $out/adobe_tificc.tif"
job icc-exact "16-bit TIFF sRGB->Adobe RGB, exact" "tificc -w16 -e -c0" - - \
  "$J icc $adobe $in/scene16.tif $out/adobe.tif" \
  "$T tificc -w16 -e -c0 -o$adobe $in/scene16.tif $out/adobe_tificc_c0.tif"
job resize "resize to a third, 16-bit TIFF" "ImageMagick -resize" 0.5 - \
  "$J resize $in/scene16.tif $out/third.tif" \
  "$T $convert $in/scene16.tif -resize $((W / 3))x$((H / 3))! -depth 16 $out/third_im.tif"
job rotate "rotate 5 deg, 16-bit TIFF" "ImageMagick -rotate -5" 0.5 - \
  "$J rotate 5 $in/scene16.tif $out/rotated.tif" \
  "$T $convert $in/scene16.tif -rotate -5 -depth 16 $out/rotated_im.tif"
job raw3 "3 CFA DNG brackets, aligned merge" "hdrmerge (DNG out)" 1 1.5 \
  "$J merge $out/raw3.exr $in/raw3_0.dng $in/raw3_1.dng $in/raw3_2.dng" \
  "$T hdrmerge -o $out/raw3.dng $in/raw3_0.dng $in/raw3_1.dng $in/raw3_2.dng"
job raw5 "5 CFA DNG brackets, aligned merge" "hdrmerge (DNG out)" 1 1.5 \
  "$J merge $out/raw5.exr $(echo "$in"/raw5_{0..4}.dng)" \
  "$T hdrmerge -o $out/raw5.dng $(echo "$in"/raw5_{0..4}.dng)"
job jpeg3 "3 JPEG brackets, aligned merge->EXR" "align_image_stack -a + enfuse" 0.25 - \
  "$J merge $out/jpeg3.exr $in/bracket_0.jpg $in/bracket_1.jpg $in/bracket_2.jpg" \
  "rm -f $out/aligned*.tif && $T align_image_stack -a $out/aligned $in/bracket_0.jpg $in/bracket_1.jpg $in/bracket_2.jpg && $T enfuse -o $out/enfused.tif $out/aligned0000.tif $out/aligned0001.tif $out/aligned0002.tif"
job motion "motion estimation, JPEG pair" "align_image_stack -p" 0.25 - \
  "$J motion $out/motion.txt $in/pair_0.jpg $in/pair_1.jpg" \
  "$T align_image_stack -p $out/pair.pto $in/pair_0.jpg $in/pair_1.jpg"
# Opening, converting and saving against a plain copy: a reference only. The
# writer's own goal (at most 1.2x libtiff) is BM_tiff_container_write against
# BM_libtiff_write_scanline in bench_io.
job tiff "TIFF open + save, 16-bit" "tiffcp -c none (libtiff)" - - \
  "$J tiff $in/scene16.tif $out/saved.tif" \
  "$T tiffcp -c none $in/scene16.tif $out/saved_tiffcp.tif"

load_end=$(load1)
echo
echo "$W x $H, $runs runs each side (medians), $(nproc) cores; load (1 min) before $load_start, after $load_end"
printf '| %-40s | %7s | %6s | %-34s | %7s | %6s | %6s | %5s | %-26s | %-4s | %-13s |\n' \
  job "ours s" "MB" peer "peer s" "MB" ratio "RSS" goal met "load"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" --------- -------- \
  "$(printf -- '-%.0s' {1..36})" --------- -------- -------- ------- ---------------------------- ------ ---------------
printf '%s\n' "${rows[@]}"
[[ $all_met -eq 1 ]] && echo "every goal met" || echo "goals not met: see the rows marked no"
