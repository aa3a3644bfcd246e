#!/bin/sh
# SPDX-License-Identifier: MIT
# Puts "SPDX-License-Identifier: MIT" into the first lines of source files,
# as a comment of each file's kind, after a #! line; a file that names its
# licence already is left alone:
#   sh tools/add-spdx.sh [FILE...]
# Without FILEs: every file git tracks, but for data that is no source (the
# examples a sysop copies, fuzzing seeds, the licence and Debian's own
# files).
set -eu

tag="SPDX-License-Identifier: MIT"

comment_for() {  # FILE: the comment line, or nothing for a file of no kind
  case $1 in
    *.cc|*.h) echo "// $tag" ;;
    *.py|*.sh|*.cmake|*/CMakeLists.txt|CMakeLists.txt|Makefile|.ci/run|\
    *.service|*.service.in|*.timer|*.sh.in) echo "# $tag" ;;
    *.1) echo ".\\\" $tag" ;;
    *.md) echo "<!-- $tag -->" ;;
    *) if head -n 1 "$1" | grep -q '^#!'; then echo "# $tag"; fi ;;
  esac
}

if [ $# -eq 0 ]; then
  set -- $(git ls-files | grep -v -e '^examples/' -e '^tests/fuzz/corpus/' \
    -e '^LICENSE$' -e '^packaging/changelog$' -e '^packaging/copyright$')
fi

for file in "$@"; do
  [ -f "$file" ] || continue
  head -n 5 "$file" | grep -q "SPDX-License-Identifier" && continue
  line=$(comment_for "$file")
  [ -n "$line" ] || continue
  tmp=$(mktemp "$file.XXXXXX")
  if head -n 1 "$file" | grep -q '^#!'; then
    { head -n 1 "$file"; printf '%s\n' "$line"; tail -n +2 "$file"; } >"$tmp"
  else
    { printf '%s\n' "$line"; cat "$file"; } >"$tmp"
  fi
  # Keep the file's mode (scripts stay executable).
  chmod "$(stat -c %a "$file")" "$tmp"
  mv "$tmp" "$file"
done
