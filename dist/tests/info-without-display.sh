#!/bin/sh
# info-without-display.sh SHEETAPP VERSION: --version and --help answer, with status 0,
# where there is no display, and help wins over anything else on the command line
# (Qt's own -platform, a bad value).
set -u
program=$1
version=$2
export DISPLAY='' WAYLAND_DISPLAY='' QT_QPA_PLATFORM=xcb
failed=0
out=$("$program" --version 2>&1) || { echo "FAIL: --version exits with $?"; failed=1; }
[ "$out" = "sheetapp $version" ] || { echo "FAIL: --version says \"$out\""; failed=1; }
out=$("$program" -platform xcb --quit-after soon --help 2>&1) || { echo "FAIL: --help exits with $?"; failed=1; }
case "$out" in
  "Usage: sheetapp [options]"*) ;;
  *) echo "FAIL: --help says \"$out\""; failed=1 ;;
esac
[ "$failed" = 0 ] && echo "--version and --help answer without a display"
exit "$failed"
