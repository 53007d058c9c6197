#!/usr/bin/env bash
# Installs the programs the merge benchmarks compare against (large, and
# never needed by the tests): hugin-tools (align_image_stack), enfuse,
# pfstools and luminance-hdr. Run by hand before the comparisons in bench/;
# ./test.sh never calls it. Idempotent, apt-get only when something is missing.
set -euo pipefail

packages=(hugin-tools enfuse pfstools luminance-hdr hdrmerge)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
