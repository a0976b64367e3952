#!/usr/bin/env bash
# sheetapp's DevTools protocol as a test client uses it: a page opened with
# --devtools=PORT, driven by puppeteer-core from npm (drive.js). Skipped (77) where node
# or the npm packages (scripts/install-deps, npm ci) are missing.
#   run_puppeteer.sh SHEETAPP PLUGINS_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sheetapp=$1
plugins=$2
command -v node >/dev/null || { echo "skipped: no node"; exit 77; }
[ -f "$here/node_modules/puppeteer-core/package.json" ] ||
  { echo "skipped: puppeteer-core is not installed (scripts/install-deps)"; exit 77; }
work=$(mktemp -d)
trap 'kill "${app:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
mkdir -p "$work/page" "$XDG_CONFIG_HOME"
cat >"$work/page/index.html" <<'HTML'
<!doctype html>
<html><head><title>Driven page</title></head>
<body>
<button id="go">Go</button>
<p id="out">not clicked</p>
<script>
document.getElementById('go').onclick = function () {
  OpenPlatform.GetSystemInfo(function (text) {
    document.getElementById('out').textContent = 'clicked, theme ' + JSON.parse(text).data.theme;
    console.log('clicked');
  });
};
</script>
</body></html>
HTML
printf 'expect-console "info: clicked" 60000\nwait 500\nquit\n' >"$work/steps.txt"
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
  console.log(s.address().port); s.close(); });')
display=(xvfb-run -a -s "-screen 0 1280x800x24")
[ -z "${DISPLAY:-}" ] || display=() # scripts/test runs the suite under Xvfb already
"${display[@]}" "$sheetapp" --plugins "$plugins" --console --devtools="$port" \
  --load-js "$work/page/index.html" --script "$work/steps.txt" >"$work/sheetapp.log" 2>&1 &
app=$!
for _ in $(seq 200); do
  grep -q 'DevTools protocol on' "$work/sheetapp.log" && break
  sleep 0.1
done
# A local page is listed at the address it is shown at: sheetapp-local://<id>/index.html.
if ! node "$here/drive.js" "$port" /index.html "$work/shot.png"; then
  cat "$work/sheetapp.log" >&2
  exit 1
fi
wait "$app" || { echo "sheetapp failed:" >&2; cat "$work/sheetapp.log" >&2; exit 1; }
echo "puppeteer-core $(node -p 'require("'"$here"'/node_modules/puppeteer-core/package.json").version') drove the page"
