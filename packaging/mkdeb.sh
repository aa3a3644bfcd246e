#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package of kestrava and kestshow from a build tree:
#   sh packaging/mkdeb.sh BUILD_DIR ARCH OUT_DIR
# BUILD_DIR is configured and built for ARCH (amd64 or arm64; make deb does
# both steps). The package holds what `cmake --install` lays out under /usr
# (programs stripped, man pages, README, docs and examples, the systemd
# units of the nightly sweep, which it enables nothing of), with the man pages
# and the changelog compressed, the copyright file, and Depends worked out
# by dpkg-shlibdeps from the programs.
set -eu

if [ $# -ne 3 ]; then
  echo "usage: sh packaging/mkdeb.sh BUILD_DIR ARCH OUT_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
arch=$2
mkdir -p "$3"
out=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

package=kestravion
version=$(sed -n 's/^kestravion (\([^)]*\)).*/\1/p' "$here/changelog" | head -1)
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$here/changelog" | head -1)
doc=usr/share/doc/$package

work=$(mktemp -d "${TMPDIR:-/tmp}/kestravion-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Staged where dpkg-shlibdeps expects a package's files.
root=$work/src/debian/$package
umask 022

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Debian 12 keeps the packages' systemd units in /lib/systemd/system.
mkdir -p "$root/lib"
mv "$root/usr/lib/systemd" "$root/lib/systemd"
rmdir "$root/usr/lib" 2>/dev/null || true
# cmake --install has stripped the programs; the compiler's notes go too.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
"${strip:-strip}" --remove-section=.comment --remove-section=.note \
  "$root"/usr/bin/*
for page in "$root"/usr/share/man/man1/*.1; do
  gzip -9n "$page"
done
gzip -9nc "$here/changelog" >"$root/$doc/changelog.gz"
# The licence's text is in the copyright file, as Debian keeps it.
rm "$root/$doc/LICENSE"
cp "$here/copyright" "$root/$doc/copyright"
# Files are read by all and written by root alone, programs run by all.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# dpkg-shlibdeps reads the package's name from a debian/control and knows
# the package's files by the DEBIAN directory; it finds the libraries of
# ARCH in Debian's multiarch directories.
mkdir -p "$root/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" \
  "$package" >"$work/src/debian/control"
depends=$(cd "$work/src" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O \
  debian/$package/usr/bin/* | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "mkdeb.sh: dpkg-shlibdeps found no libraries of the programs" >&2
  exit 1
fi

(cd "$root" && find lib usr -type f | LC_ALL=C sort | xargs md5sum) \
  >"$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: comm
Priority: optional
Description: paid memberships for a QuickBBS-era bulletin board
 Two programs that keep the paid membership periods of a QuickBBS-era
 bulletin board's callers, working directly on the board's own files.
 .
 kestrava, the maintenance program, grants a caller a paid level and sets
 or extends the expiration date, sweeps the user file for members whose
 date is near or past and sends them notices in the board's message base,
 and lists every caller's expiration state.
 .
 kestshow, the door, shows a caller on line a screen with the caller's own
 expiration date.
EOF
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/${package}_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
