#!/usr/bin/env bash
# The SDK's npm package as a page author uses it: the tarball installed into a fresh
# project with the network shut out, and the reference's classic-script page (three
# files sharing one global scope) compiled with its tsconfig.json by TypeScript from npm
# and by Debian's tsc; TypeScript from npm must refuse it with every file a module.
#   run_npm_package.sh DOC TARBALL VERSION NPM NPM_TSC DEBIAN_TSC
# Exits 77 (skipped) without TypeScript from npm (scripts/install-deps runs npm ci).
set -euo pipefail
doc=$1 version=$3 npm=$4 npm_tsc=$5 debian_tsc=$6
tarball=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
if [ ! -x "$npm_tsc" ]; then
  echo "no $npm_tsc: scripts/install-deps installs it (npm ci in tests/sdk/npm)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/doc_files.sh" "$doc" "$work/doc"
project=$work/doc/npm
for f in tsconfig.json page/theme.ts page/search.ts page/main.ts; do
  [ -s "$project/$f" ] || { echo "the reference's npm example has no $f" >&2; exit 1; }
done

# The tarball: the project's version, its types, the helper, the reference, the examples.
listing=$(tar -tzf "$tarball")
for f in package.json openplatform.d.ts openplatform-promise.js openplatform-promise.d.ts \
  openplatform.md examples/page.ts examples/watchlist/index.html \
  examples/watchlist/lib/chart.js; do
  grep -qx "package/$f" <<<"$listing" || { echo "the tarball lacks $f" >&2; exit 1; }
done
tar -xzOf "$tarball" package/package.json | grep -q "\"version\": \"$version\"" ||
  { echo "the tarball's version is not $version" >&2; exit 1; }

cd "$project"
printf '{"name":"fresh-page","private":true}\n' >package.json
export npm_config_cache="$work/npm-cache" # nothing of the user's npm cache
"$npm" install --offline --no-audit --no-fund --loglevel=error --save-dev "$tarball"
grep -q '"@sheetapp/openplatform"' package.json

for tsc in "$npm_tsc" "$debian_tsc"; do
  rm -rf js
  echo "$("$tsc" --version) -p ."
  "$tsc" -p .
  for f in theme search main; do
    [ -s "js/$f.js" ] || { echo "$tsc wrote no js/$f.js" >&2; exit 1; }
  done
done

# What tsc --init of TypeScript 7 writes makes every file a module: the page breaks.
sed 's/"moduleDetection": "legacy"/"moduleDetection": "force"/' tsconfig.json >force.json
if "$npm_tsc" -p force.json >force.log 2>&1 || ! grep -q "error TS2304: Cannot find name 'applyTheme'" force.log; then
  echo "TypeScript from npm did not refuse the page with every file a module:" >&2
  cat force.log >&2
  exit 1
fi
echo "installed and compiled with both; refused as modules"
