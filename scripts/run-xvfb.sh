#!/usr/bin/env bash
# Runs a command under a private Xvfb server (1600x1200, 24 bits) with Mesa's
# software OpenGL, and stops the server afterwards. The server picks a free
# display itself (-displayfd), so any number of these may run at once, and it
# admits only clients holding this run's cookie.
#
#   run-xvfb.sh [--wm] command [arguments]
#
# With --wm, Debian's openbox manages the server's windows before the command
# starts (frames, focus, the window manager's own move and resize), as on a
# user's desktop.
set -u
wm=0
if [ "${1:-}" = "--wm" ]; then
  wm=1
  shift
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/glinmere-xvfb-XXXXXX") || exit 2
export XAUTHORITY="$tmp/Xauthority"
cookie=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
# One wildcard entry, good for whichever display the server takes: any
# address (family 0xffff, empty) and an empty display number, which matches
# every display (an entry made for :0 would match only :0).
: > "$XAUTHORITY"
printf 'ffff 0000  0000  0012 %s 0010 %s\n' "$(printf 'MIT-MAGIC-COOKIE-1' | od -An -tx1 | tr -d ' \n')" \
       "$cookie" | xauth -q -f "$XAUTHORITY" nmerge -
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
wm_pid=""
if [ "$wm" = 1 ]; then
  # openbox runs its start-up command once it manages the screen.
  DISPLAY=":$display" openbox --sm-disable --startup "touch $tmp/wm-ready" >"$tmp/wm.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 300); do
    [ -e "$tmp/wm-ready" ] && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$tmp/wm-ready" ]; then
    echo "run-xvfb: openbox did not start" >&2
    cat "$tmp/wm.log" >&2
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
    exit 2
  fi
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 "$@"
rc=$?
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$tmp"
exit $rc
