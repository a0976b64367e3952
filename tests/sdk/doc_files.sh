#!/usr/bin/env bash
# Writes the files a reference holds into DIR: a fenced block right after
# "<!-- file: NAME -->" is the file NAME.
#   doc_files.sh DOC DIR
set -euo pipefail
mkdir -p "$2"
awk -v dir="$2" '
  match($0, /^<!-- file: [^ ]+ -->$/) { name = substr($0, 12, length($0) - 15); next }
  name != "" && !open && /^```/ { open = 1; file = dir "/" name
    if (sub(/\/[^\/]*$/, "", name)) system("mkdir -p \"" dir "/" name "\""); next }
  open && /^```$/ { open = 0; name = ""; close(file); next }
  open { print > file }
' "$1"
