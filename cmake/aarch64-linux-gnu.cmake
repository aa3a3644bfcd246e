# SPDX-License-Identifier: MIT
# Cross build for arm64 (a Raspberry Pi running 64-bit Debian) with
# Debian's g++-aarch64-linux-gnu: make deb ARCH=arm64, make check-arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The black-box tests run the programs through this (tests/CMakeLists.txt).
find_program(KESTRAVA_EMULATOR qemu-aarch64-static)
