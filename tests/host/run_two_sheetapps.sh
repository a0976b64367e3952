#!/usr/bin/env bash
# Two sheetapps of one user at once: the first keeps its pages' storage in the persistent
# store, the second says it keeps its own in a private folder (never sharing the locked
# one) and removes that folder when it quits; a lock left by a process that is gone does
# not count. A page counts its runs in localStorage.
#   run_two_sheetapps.sh SHEETAPP
set -euo pipefail
sheetapp=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/count.html" <<'HTML'
<!doctype html>
<script>
var n = Number(localStorage.getItem('n') || 0) + 1;
localStorage.setItem('n', String(n));
console.log('run ' + localStorage.getItem('n'));
</script>
HTML
# STEPS-WAIT LOG [TMPDIR]: one sheetapp that shows the page, then waits.
run() {
  printf 'expect-console "run " 15000\nwait %s\nquit\n' "$1" >"$work/$2.steps"
  TMPDIR=${3:-$work} "$sheetapp" --console --load-js "$work/count.html" \
    --script "$work/$2.steps" >"$work/$2.log" 2>&1
}
expect() { # LOG TEXT
  grep -qF "$2" "$work/$1.log" || { echo "$1: no \"$2\":" >&2; cat "$work/$1.log" >&2; exit 1; }
}

run 0 alone
expect alone "info: run 1"
if grep -q 'private folder' "$work/alone.log"; then
  echo "a sheetapp on its own went without the persistent store" >&2
  exit 1
fi

mkdir "$work/tmp-second"
run 6000 first &
first=$!
for _ in $(seq 150); do grep -q 'info: run' "$work/first.log" 2>/dev/null && break; sleep 0.1; done
run 0 second "$work/tmp-second"
wait $first
expect first "info: run 2"
expect second "sheetapp: the browser storage in $XDG_DATA_HOME/sheetapp/sheetapp/QtWebEngine/Default is in use (by process "
expect second "info: run 1"
if grep -il 'database is locked\|LOCK: ' "$work/first.log" "$work/second.log"; then
  echo "a store was shared while locked" >&2
  exit 1
fi
if [ -n "$(ls -A "$work/tmp-second")" ]; then
  echo "the second sheetapp left its private folder: $(ls "$work/tmp-second")" >&2
  exit 1
fi

# A lock whose process is gone: the next sheetapp takes the store all the same.
printf '999999999\nsheetapp\n%s\n' "$(hostname)" \
  >"$XDG_DATA_HOME/sheetapp/sheetapp/QtWebEngine/Default/sheetapp.lock"
run 0 after
expect after "info: run 3"
echo "the first sheetapp keeps the store, the second one has its own, a stale lock is taken"
