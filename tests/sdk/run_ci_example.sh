#!/usr/bin/env bash
# Runs the reference's examples as a page author would, their files taken from
# docs/openplatform.md and this build's sheetapp and servicesim on the PATH: the first
# page must log its answer, and the "Test your page in CI" example must pass; then the
# same with the page broken: it must fail and say which console line did not come.
#   run_ci_example.sh DOC BIN_DIR
set -euo pipefail
doc=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fenced block right after "<!-- file: NAME -->" is the file NAME.
awk -v dir="$work" '
  match($0, /^<!-- file: [^ ]+ -->$/) { name = substr($0, 12, length($0) - 15); next }
  name != "" && !open && /^```/ { open = 1; file = dir "/" name
    if (sub(/\/[^\/]*$/, "", name)) system("mkdir -p \"" dir "/" name "\""); next }
  open && /^```$/ { open = 0; name = ""; close(file); next }
  open { print > file }
' "$doc"
for f in hello.html page/index.html page/check.js check.steps page-test.sh; do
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
