#!/bin/sh
# manual-lists-options.sh PROGRAM MANUAL: every option PROGRAM's --help lists appears in
# the manual MANUAL (roff). --help runs without a display, as a person may run it.
set -eu
program=$1
manual=$2
help=$(env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb "$program" --help) || {
  echo "FAIL: $program --help failed without a display"
  exit 1
}
# Options are the words starting with - or -- on the lines that start with one.
options=$(printf '%s\n' "$help" | grep -E '^[[:space:]]+-' |
  grep -oE '(^|[[:space:],])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u)
[ -n "$options" ] || { echo "FAIL: no option found in $program --help"; exit 1; }
# The manual as plain words: roff's escaped minus and font changes undone.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(em/ /g' "$manual")
missing=0
for option in $options; do
  if ! printf '%s\n' "$text" | grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)"; then
    echo "FAIL: $option of $program --help is not in $manual"
    missing=1
  fi
done
[ "$missing" = 0 ] && echo "all $(printf '%s\n' "$options" | wc -l) options of $program are in its manual"
exit "$missing"
