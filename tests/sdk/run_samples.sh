#!/usr/bin/env bash
# Opens every sample page in sheetapp (--load-js, beside the sample workbook) with
# --console: the capability samples must get their object and run to their end ("NAME
# sample ready"), and no page may log an error or throw.
#   run_samples.sh BIN_DIR SAMPLES_DIR WORKBOOK
set -euo pipefail
bin=$1
pages=$2
workbook=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

# The capability samples say when their script has run to its end.
ready="signin systeminfo taskpane theme"
failed=0
for page in "$pages"/*.html; do
  name=$(basename "$page" .html)
  {
    case " $ready " in
    *" $name "*) echo "expect-console \"$name sample ready\" 15000" ;;
    esac
    echo "wait 1500"
    echo "quit"
  } >"$work/$name.steps"
  if ! "$bin/sheetapp" --console --load-js "$page" --script "$work/$name.steps" "$workbook" \
    >"$work/$name.log" 2>&1; then
    echo "$name: sheetapp failed:" >&2
    cat "$work/$name.log" >&2
    failed=1
  elif grep -E '^sheetapp: page .*: error: ' "$work/$name.log" >&2; then
    echo "$name: the page logged errors (above)" >&2
    failed=1
  else
    echo "$name: ok"
  fi
done
exit $failed
