#!/usr/bin/env bash
# Runs the reference's "Test your page in CI" example as a page author would: its files
# are taken from docs/openplatform.md, with this build's sheetapp and servicesim on the
# PATH; it must pass. Then the same with the page broken: it must fail and say which
# console line did not come.
#   run_ci_example.sh DOC BIN_DIR
set -euo pipefail
doc=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fenced block right after "<!-- ci-file: NAME -->" is the file NAME.
awk -v dir="$work" '
  match($0, /^<!-- ci-file: [^ ]+ -->$/) { name = substr($0, 15, length($0) - 18); next }
  name != "" && !open && /^```/ { open = 1; file = dir "/" name
    if (sub(/\/[^\/]*$/, "", name)) system("mkdir -p \"" dir "/" name "\""); next }
  open && /^```$/ { open = 0; name = ""; close(file); next }
  open { print > file }
' "$doc"
for f in page/index.html page/check.js check.steps page-test.sh; do
  [ -s "$work/$f" ] || { echo "the reference's CI example has no $f" >&2; exit 1; }
done

export PATH="$bin:$PATH"
if ! bash "$work/page-test.sh" >"$work/pass.log" 2>&1; then
  echo "the CI example failed:" >&2
  cat "$work/pass.log" >&2
  exit 1
fi
echo "the CI example passes"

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
