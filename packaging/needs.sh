#!/bin/sh
# SPDX-License-Identifier: MIT
# What a make target needs from the machine, checked before it starts:
#   sh packaging/needs.sh build|check|deb|check-package|arm64|check-arm64 ...
# Everything missing is named by its Debian package. As root on Debian
# (apt-get present) the packages are installed; otherwise, or with
# INSTALL_NEEDED=no, the script stops at once with the packages to install.
set -u

missing=""
foreign=""   # architectures a missing package needs dpkg to know

need_command() {  # COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 || missing="$missing $2"
}

# A package of another architecture (libfaketime:arm64) can only be found
# once dpkg knows that architecture, before the package lists are read.
missing_package() {  # PACKAGE[:ARCH]
  missing="$missing $1"
  case $1 in *:*) foreign="$foreign ${1#*:}" ;; esac
}

need_file() {  # PATH PACKAGE[:ARCH]
  [ -e "$1" ] || missing_package "$2"
}

need_package() {  # PACKAGE[:ARCH]
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q "ok installed" ||
    missing_package "$1"
}

need_gtest() {
  for dir in /usr/include /usr/local/include; do
    [ -f "$dir/gtest/gtest.h" ] && return
  done
  missing="$missing libgtest-dev"
}

# clang's sanitizer runtimes come in their own package, one per clang
# version (libclang-rt-14-dev for clang 14, Debian 12's).
need_sanitizers() {
  if ! command -v clang++ >/dev/null 2>&1; then
    missing="$missing clang libclang-rt-dev"
    return
  fi
  for lib in asan ubsan_standalone; do
    case $(clang++ -print-file-name="libclang_rt.$lib-x86_64.a") in
      /*) ;;
      *)
        major=$(clang++ -dumpversion 2>/dev/null | cut -d. -f1)
        missing="$missing libclang-rt-${major:-14}-dev"
        return ;;
    esac
  done
}

needs_build() {
  need_command cmake cmake
  need_command make make
  need_command g++ g++
  need_command python3 python3
  need_gtest
}

for what in "$@"; do
  case $what in
    build)
      needs_build ;;
    check)
      needs_build
      need_command faketime faketime
      need_sanitizers
      # The fault tests mount a read-only file and a small full disk and
      # set the file size limit.
      need_command mount mount
      need_command prlimit util-linux
      # The kill-at-every-write tests inject their faults with strace; the
      # manual pages are read by man.
      need_command strace strace
      need_command man man-db
      # make format-check lays the sources out with the project's style.
      need_command clang-format clang-format
      # The HTML report is opened in a real browser. Root installs it; an
      # account without root runs the rest, and those tests skip naming
      # the package.
      if [ "$(id -u)" = 0 ]; then
        need_command chromium chromium
      fi ;;
    deb)
      need_command dpkg-deb dpkg
      need_command dpkg-shlibdeps dpkg-dev
      need_command gzip gzip
      need_command lintian lintian
      need_command man man-db ;;
    check-package)
      # The nightly job's units are checked by systemd-analyze and run by
      # hand through setpriv; the log rotation by logrotate.
      need_command systemd-analyze systemd
      need_command setpriv util-linux
      # The installed programs run under faketime, as in the black-box tests.
      need_command faketime faketime
      need_command logrotate logrotate ;;
    arm64)
      need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
      # dpkg-shlibdeps finds the arm64 C library's package through it.
      need_package libc6:arm64 ;;
    check-arm64)
      need_command qemu-aarch64-static qemu-user-static
      need_command faketime faketime
      need_file /usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1 \
        libfaketime:arm64 ;;
    *)
      echo "needs.sh: unknown target $what" >&2
      exit 2 ;;
  esac
done

# Each package once, in the order first named.
packages=$(printf '%s\n' $missing | awk 'NF && !seen[$0]++' | tr '\n' ' ')
packages=${packages% }
[ -z "$packages" ] && exit 0

if [ "${INSTALL_NEEDED:-auto}" != no ] && [ "$(id -u)" = 0 ] &&
   [ -f /etc/debian_version ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing the missing Debian packages: $packages"
  update=""
  for arch in $(printf '%s\n' $foreign | sort -u); do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      dpkg --add-architecture "$arch" || exit 1
    fi
    update=yes
  done
  export DEBIAN_FRONTEND=noninteractive
  apt="apt-get -o DPkg::Lock::Timeout=600 -qq"
  # The package lists may be missing or old on a fresh machine.
  if [ -n "$update" ] || ! $apt install -y --no-install-recommends \
       $packages >/dev/null 2>&1; then
    $apt update && $apt install -y --no-install-recommends $packages ||
      exit 1
  fi
  # Installed is not enough: what was missing must be there now.
  INSTALL_NEEDED=no exec "$0" "$@"
fi

# An account without root fetches the test tools for itself, into
# KESTRAVA_LOCAL_NEEDS (the Makefile puts that directory on PATH).
local_only=yes
for package in $packages; do
  case $package in
    faketime|strace|man-db|clang-format) ;;
    *) local_only=no ;;
  esac
done
if [ "${INSTALL_NEEDED:-auto}" != no ] && [ "$(id -u)" != 0 ] &&
   [ "$local_only" = yes ] && [ -n "${KESTRAVA_LOCAL_NEEDS:-}" ] &&
   command -v apt-get >/dev/null 2>&1; then
  sh "$(dirname "$0")/local-needs.sh" "$KESTRAVA_LOCAL_NEEDS" $packages ||
    exit 1
  INSTALL_NEEDED=no exec "$0" "$@"
fi

echo "Missing Debian packages: $packages" >&2
if [ "$(id -u)" = 0 ]; then
  echo "Install them with: apt-get install $packages" >&2
else
  echo "Install them as root with: apt-get install $packages" >&2
fi
exit 1
