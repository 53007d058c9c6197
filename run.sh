#!/usr/bin/env bash
# Builds the editor when needed and starts it on the given files:
#   ./run.sh [image files] [merge options such as /autorun_merge]
# One file opens; several are merged into an HDR image; none shows the
# start-up dialog. On a fresh Debian 12 machine it installs the dependencies
# first, as ./test.sh does, and builds into the same folder (build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

bash "$here/scripts/setup-deps.sh"

jobs=$(nproc)
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$here/build/build.ninja" ]; then
  # The same configuration as ./test.sh's normal build, sources compiled in
  # batches (a unity build), so the two share the folder without a rebuild.
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
fi
# Only the editor and what it links.
cmake --build "$here/build" -j "$jobs" --target glinmere
# The files keep the caller's folder: relative paths stay valid.
exec "$here/build/app/ui/glinmere" "$@"
