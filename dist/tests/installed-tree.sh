#!/bin/sh
# installed-tree.sh BUILD_DIR WORKBOOK: installs the build into a scratch prefix and runs
# the installed sheetapp there on a template workbook, as a user of the installed tree
# would (no --plugins): its libraries and the plug-in are found from where they were
# installed, and the template tab is shown. Needs an X display (xvfb-run).
set -eu
build=$1
workbook=$2
scratch=$build/installed-tree
rm -rf "$scratch"
mkdir -p "$scratch/config"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cat >"$scratch/tab.script" <<EOS
dump $scratch/ribbon.json
trigger kreruroduvevidtab
quit
EOS
XDG_CONFIG_HOME=$scratch/config "$scratch/prefix/bin/sheetapp" --script "$scratch/tab.script" \
  "$workbook" >"$scratch/sheetapp.log" 2>&1 || {
  cat "$scratch/sheetapp.log"
  echo "FAIL: the installed sheetapp failed"
  exit 1
}
jq -e '[.[] | select(.id == "kreruroduvevidtab" and .visible == true)] | length == 1' \
  "$scratch/ribbon.json" >/dev/null || {
  cat "$scratch/ribbon.json"
  echo "FAIL: no visible template tab in the installed sheetapp"
  exit 1
}
echo "the installed sheetapp in $scratch/prefix shows the template tab"
