#!/bin/sh
# SPDX-License-Identifier: MIT
# Shows the door at work for one caller of a sample board:
#   sh door/demo.sh BUILD_DIR BOARD_DIR [USER_INDEX]
# BOARD_DIR holds KESTRAVA.CTL, USERS.BBS (and KESTRAVA.DAT with EXTDATEDIR).
# A dorinfo1.def (COM1) and the display files EXPIRE.ASC and EXPIRE.ANS are
# written there when absent. The door runs twice in BOARD_DIR, where paths
# of the control file are found as the maintenance program finds them: once
# as a local logon (COM0 on line 4 of dorinfo1.def for that run), whose local
# screen is captured, and once with the caller's line captured to a file.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: sh door/demo.sh BUILD_DIR BOARD_DIR [USER_INDEX]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
board=$(cd "$2" && pwd)
door="$build/kestshow"
cd "$board"

# The first caller after the sysop, unless the board has only one record.
if [ $# -ge 3 ]; then
  index=$3
elif [ "$(wc -c <USERS.BBS)" -ge 316 ]; then
  index=1
else
  index=0
fi

if [ ! -f dorinfo1.def ]; then
  printf 'SAMPLE BOARD\r\nSYSOP\r\nNAME\r\nCOM1\r\n19200 BAUD,N,8,1\r\n' \
    >dorinfo1.def
fi
if [ ! -f EXPIRE.ASC ]; then
  printf '+--------------------------------------+\r\n' >EXPIRE.ASC
  printf '| Your membership runs until [expdat]\r\n' >>EXPIRE.ASC
  printf '+--------------------------------------+\r\n' >>EXPIRE.ASC
fi
if [ ! -f EXPIRE.ANS ]; then
  printf '\033[0;1;33mYour membership runs until \033[1;37m[expdat]\033[0m\r\n' \
    >EXPIRE.ANS
  printf '\033[0;36mThank you for your support!\033[0m\r\n' >>EXPIRE.ANS
fi

# The port digit of line 4 of dorinfo1.def: COM2 is the driver's FOSSIL_COM2.
port=$(sed -n '4p' dorinfo1.def | cut -c4)
case "$port" in
  [1-9]) ;;
  *) port=1 ;;
esac

# The status of the first run of the door that failed.
failed=0

# Runs the door with the given environment settings.
run_door() {
  status=0
  env "$@" "$door" "$index" "$board" "$board/EXPIRE" >door.stdout ||
    status=$?
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=$status
  fi
  echo "  standard output (the codes of the characters shown):"
  echo "    $(cat "$board/door.stdout")"
  echo "  exit status: $status"
  rm -f door.stdout
}

echo "== kestshow $index $board $board/EXPIRE, a local logon (COM0)"
cp dorinfo1.def dorinfo1.def.demo
printf 'SAMPLE BOARD\r\nSYSOP\r\nNAME\r\nCOM0\r\n0 BAUD,N,8,1\r\n' \
  >dorinfo1.def
: >local.screen
run_door "FOSSIL_LOCAL=$board/local.screen"
mv dorinfo1.def.demo dorinfo1.def
echo "  the caller's line: none (a local logon has no line; nothing is sent)"
echo "  the sysop's screen showed:"
sed 's/^/    /' local.screen

echo "== kestshow $index $board $board/EXPIRE, a caller on COM$port"
: >caller.line
run_door "FOSSIL_COM$port=$board/caller.line" FOSSIL_LOCAL=none
echo "  the caller's line received $(wc -c <caller.line) bytes:"
od -An -c caller.line | sed 's/^/   /'
echo "  which the caller's terminal shows as:"
sed 's/^/    /' caller.line
exit "$failed"
