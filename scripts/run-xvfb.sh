#!/usr/bin/env bash
# Runs a command under a private Xvfb server (1600x1200, 24 bits) with Mesa's
# software OpenGL, and stops the server afterwards. The server picks a free
# display itself (-displayfd), so any number of these may run at once, and it
# admits only clients holding this run's cookie.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glinmere-xvfb-XXXXXX") || exit 2
export XAUTHORITY="$tmp/Xauthority"
cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
# The server reads its cookie from here; the clients' entry for the display
# it takes is added once that is known.
: > "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
coproc XVFB { exec Xvfb -displayfd 1 -auth "$XAUTHORITY" -screen 0 1600x1200x24 \
                   -nolisten tcp -noreset 2>"$tmp/xvfb.log"; }
xvfb_pid=$XVFB_PID
display=""
read -r -t 30 -u "${XVFB[0]}" display
if [ -z "$display" ]; then
  echo "run-xvfb: Xvfb did not start" >&2
  cat "$tmp/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
  exit 2
fi
# Clients look the cookie up by display number.
xauth -q -f "$XAUTHORITY" add ":$display" . "$cookie"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$@"
rc=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$tmp"
exit $rc
