#!/bin/sh
# Runs a test program on an X display of its own, with openbox managing its windows:
# there a window lands where the window manager likes unless the program says where.
#   under_window_manager.sh OPENBOX PROGRAM [ARGUMENTS...]
exec xvfb-run -a -s "-screen 0 1600x1000x24" sh -c '
  wm=$1; shift
  "$wm" --sm-disable >/dev/null 2>&1 &
  pid=$!
  i=0
  while [ $i -lt 50 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    sleep 0.1; i=$((i + 1))
  done
  QT_QPA_PLATFORM=xcb "$@"
  rc=$?
  kill $pid
  exit $rc' sh "$@"
