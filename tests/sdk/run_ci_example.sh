#!/usr/bin/env bash
# Runs the reference's examples as a page author would, their files taken from
# docs/openplatform.md and this build's sheetapp and servicesim on the PATH: the first
# page must log its answer, and the "Test your page in CI" example must pass, twice at
# the same time too; then the same with the page broken: it must fail and say which
# console line did not come. "Run your own package" must run the watchlist package
# through the chooser, and fail, naming the versions, for a version it does not have.
#   run_ci_example.sh DOC BIN_DIR PACKAGE WORKBOOK
set -euo pipefail
doc=$1
bin=$2
package=$3
workbook=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$(dirname "$0")/doc_files.sh" "$doc" "$work"
for f in hello.html page/index.html page/check.js check.steps page-test.sh package.steps; do
  [ -s "$work/$f" ] || { echo "the reference's examples have no $f" >&2; exit 1; }
done

export PATH="$bin:$PATH"
# The example opens the package's sample workbook; here the source tree's.
export WORKBOOK="$(cd "$(dirname "$doc")/.." && pwd)/samples/plain.xlsx"
# The first page: it shows its object's answer on the console, as the reference says.
export XDG_CONFIG_HOME="$work/hello-config"
mkdir -p "$XDG_CONFIG_HOME"
printf 'expect-console "hello.html:12: info: system information: {" 10000\nquit\n' \
  >"$work/hello.steps"
if ! sheetapp --console --load-js "$work/hello.html" --script "$work/hello.steps" \
  >"$work/hello.log" 2>&1; then
  echo "the first page failed:" >&2
  cat "$work/hello.log" >&2
  exit 1
fi
unset XDG_CONFIG_HOME
echo "the first page shows its answer"
if ! bash "$work/page-test.sh" >"$work/pass.log" 2>&1; then
  echo "the CI example failed:" >&2
  cat "$work/pass.log" >&2
  exit 1
fi
echo "the CI example passes"

# Two at once: nothing of one run (port, settings, browser storage) is the other's.
bash "$work/page-test.sh" >"$work/one.log" 2>&1 &
one=$!
bash "$work/page-test.sh" >"$work/two.log" 2>&1 &
two=$!
status=0
wait $one || status=1
wait $two || status=1
if ((status)) || grep -il 'database is locked' "$work/one.log" "$work/two.log"; then
  echo "two CI examples at once failed:" >&2
  cat "$work/one.log" "$work/two.log" >&2
  exit 1
fi
echo "two CI examples at once pass"

run_package() {
  bash "$work/page-test.sh" "$work/package.steps" "$workbook" -- \
    --app-package watchlist 1.0.0 "$package"
}
if ! run_package >"$work/package.log" 2>&1; then
  echo "the package example failed:" >&2
  cat "$work/package.log" >&2
  exit 1
fi
if grep -E '^sheetapp: page .*: error: ' "$work/package.log" >&2; then
  echo "the watchlist package logged errors (above)" >&2
  exit 1
fi
echo "the package example passes"
sed -i 's/^choose-package 1.0.0$/choose-package 9.9.9/' "$work/package.steps"
if run_package >"$work/package-fail.log" 2>&1 ||
  ! grep -q 'package.steps:3: choose-package: the chooser has no package of version "9.9.9" (it lists 1.0.0)' \
    "$work/package-fail.log"; then
  echo "choose-package of a missing version did not fail as it should:" >&2
  cat "$work/package-fail.log" >&2
  exit 1
fi
echo "and choose-package fails for a version the chooser does not have"

sed -i 's/found /lost /' "$work/page/check.js"
if bash "$work/page-test.sh" >"$work/fail.log" 2>&1; then
  echo "the CI example passed with a broken page:" >&2
  cat "$work/fail.log" >&2
  exit 1
fi
if ! grep -q 'check.steps:2: expect-console: no console line contained "found 600000.SH"' "$work/fail.log"; then
  echo "the broken page's run does not say which line did not come:" >&2
  cat "$work/fail.log" >&2
  exit 1
fi
echo "and fails on a broken page, naming the line"
