#!/bin/sh
# SPDX-License-Identifier: MIT
# For an account that may not install packages: the Debian packages a make
# target needs and the machine lacks, fetched with `apt-get download` (which
# needs no root) together with the packages they depend on that are not
# installed, and unpacked into a directory of the account's own, never
# touching the system:
#   sh packaging/local-needs.sh DIR PACKAGE...
# DIR (make uses ~/.cache/kestravion/needs) then holds usr/bin and the
# libraries; the Makefile puts them on PATH and LD_LIBRARY_PATH and points
# groff at its files there. The faketime wrapper preloads its library from
# a path compiled into it, under /usr: that path is replaced by the
# library's bare name, which the dynamic loader finds on LD_LIBRARY_PATH.
set -eu

dir=$1
shift
mkdir -p "$dir/debs"
cd "$dir/debs"

# What apt would install, dependencies included: a simulation needs no
# root. Packages that only configure (debconf) are left out.
packages=$(apt-get -s -qq install --no-install-recommends "$@" 2>/dev/null |
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' | tr '\n' ' ')
packages=${packages% }
if [ -z "$packages" ]; then
  echo "local-needs.sh: apt-get finds no packages for: $*" >&2
  exit 1
fi
echo "Fetching for this account only, into $dir: $packages"
apt-get -qq download $packages >/dev/null
for deb in ./*.deb; do
  dpkg-deb -x "$deb" "$dir"
done
rm -f ./*.deb

wrapper=$dir/usr/bin/faketime
if [ -f "$wrapper" ]; then
  python3 - "$wrapper" <<'EOF'
import sys
path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
for name in (b"libfaketime.so.1", b"libfaketimeMT.so.1"):
    compiled = b"/usr/$LIB/faketime/" + name
    # The bare name, padded with NULs to the same length.
    data = data.replace(compiled + b"\0",
                        name + b"\0" * (len(compiled) - len(name) + 1))
with open(path, "wb") as f:
    f.write(data)
EOF
fi
