#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows the maintenance program at work on a fresh sample board:
#   sh tools/demo.sh BUILD_DIR
# The board is laid out in BUILD_DIR/demo/ (replaced each time), or, when
# that path holds a blank (which a control file's directory value cannot),
# in a new directory under /tmp that is kept for a look afterwards. Then the
# door's own demo runs on the same board, when the door has been built.
# Ends with the status of the first step that failed, 0 when none did.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: sh tools/demo.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$tools")
kestrava=$build/kestrava
board=$build/demo
case "$board" in
  *" "*) board=$(mktemp -d /tmp/kestrava-demo.XXXXXX) || exit 1 ;;
esac
# The status of the first step that failed.
failed=0

if [ ! -x "$kestrava" ]; then
  echo "demo: $kestrava has not been built (run make)" >&2
  exit 1
fi

banner() {
  printf '\n==== %s\n\n' "$*"
}

# Runs kestrava in the board with stdin from /dev/null and stdout on a pipe,
# so the screen has no colours and never waits for a key.
kestrava() {
  printf '$ kestrava'
  printf " '%s'" "$@"
  printf '\n'
  status=0
  output=$(cd "$board" && "$kestrava" "$@" </dev/null 2>&1) || status=$?
  printf '%s\n' "$output"
  echo "(exit status $status)"
  step_status $status
}

# Keeps the status of the first step that failed.
step_status() {
  if [ "$1" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=$1
  fi
}

rm -rf "$board"
banner "A sample board in $board"
python3 "$tools/mkboard.py" "$board" --external --bbsdir-line --list || exit 1

banner "The subscriber report"
kestrava STATS

banner "John Smith pays for 30 days at level 2"
kestrava '*2' JOHN SMITH +30

banner "The nightly sweep"
kestrava UPDATE

banner "The report again"
kestrava STATS

banner "The log, KESTRAVA.LOG"
if [ -f "$board/KESTRAVA.LOG" ]; then
  tr -d '\r' <"$board/KESTRAVA.LOG"
else
  echo "(no log was written)"
fi

banner "The message base"
python3 - "$board" <<'EOF' || step_status $?
import os, struct, sys
board = sys.argv[1]
def read(name):
    with open(os.path.join(board, name), "rb") as f:
        return f.read()
def text(field):
    return field[1:1 + min(field[0], len(field) - 1)].decode("cp437")
info = read("MSGINFO.BBS")
count = struct.unpack_from("<h", info, 4)[0] if len(info) >= 6 else 0
headers = read("MSGHDR.BBS")
print("%d message(s) in MSGINFO.BBS, %d header(s) in MSGHDR.BBS"
      % (count, len(headers) // 187))
for i in range(len(headers) // 187):
    h = headers[i * 187:(i + 1) * 187]
    number = struct.unpack_from("<h", h, 0)[0]
    first, blocks = struct.unpack_from("<Hh", h, 8)
    print("  #%-3d %s %s  to %-20s from %-12s %s  (%d block(s) from %d)"
          % (number, text(h[33:42]), text(h[27:33]), text(h[42:78]),
             text(h[78:114]), text(h[114:187]), blocks, first))
text_file = read("MSGTXT.BBS")
for i in range(len(headers) // 187):
    h = headers[i * 187:(i + 1) * 187]
    first, blocks = struct.unpack_from("<Hh", h, 8)
    body = "".join(text(text_file[b * 256:(b + 1) * 256])
                   for b in range(first, first + blocks))
    print("\n  -- #%d, %s, to %s" % (struct.unpack_from("<h", h, 0)[0],
                                   text(h[114:187]), text(h[42:78])))
    for line in body.split("\r\n"):
        print("  | " + line)
EOF

if [ -f "$repo/door/demo.sh" ] && [ -x "$build/kestshow" ]; then
  banner "The door"
  sh "$repo/door/demo.sh" "$build" "$board" || step_status $?
fi

if [ "$failed" -ne 0 ]; then
  echo "demo: a step failed with exit status $failed" >&2
fi
exit "$failed"
