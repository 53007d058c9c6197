#!/usr/bin/env bash
# Installs every build and test dependency of Glinmere with apt-get (Debian 12).
# Idempotent: quiet when everything is present, runs apt-get update only when
# something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6openglwidgets6 libgl-dev libglu1-mesa-dev
  qt6-tools-dev qt6-l10n-tools qt6-tools-dev-tools
  libtbb-dev libopenexr-dev libimath-dev libjpeg62-turbo-dev libraw-dev zlib1g-dev
  libboost-iostreams-dev libxcb1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # test oracles and fixture tools
  liblcms2-dev liblcms2-utils libtiff-tools libtiff-dev libimage-exiftool-perl imagemagick
  openexr libjpeg-turbo-progs libxml2-utils libraw-bin imagemagick-6.q16hdri
  icc-profiles-free colord-data libgs-common
  python3 python3-numpy python3-scipy
  xvfb xauth libgl1-mesa-dri fonts-dejavu-core openbox xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup-deps: installing ${missing[*]}"
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
