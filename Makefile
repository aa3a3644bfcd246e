# SPDX-License-Identifier: MIT
# Thin wrapper over CMake: `make` builds, `make check` runs every test,
# `make demo` shows the programs at work on a sample board, `make bench`
# measures them on full boards (not a test; BENCH_ARGS passes options).
# Each target first checks that the machine has what it needs
# (packaging/needs.sh): as root on Debian the missing packages are
# installed, otherwise the target stops naming them (INSTALL_NEEDED=no
# never installs).
BUILD_DIR ?= build
# What an account without root fetched for itself (packaging/needs.sh,
# local-needs.sh): the test tools' commands, libraries and groff's files.
export KESTRAVA_LOCAL_NEEDS ?= $(HOME)/.cache/kestravion/needs
MULTIARCH := $(shell gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
export PATH := $(KESTRAVA_LOCAL_NEEDS)/usr/bin:$(PATH)
export LD_LIBRARY_PATH := $(KESTRAVA_LOCAL_NEEDS)/usr/lib/$(MULTIARCH):$(KESTRAVA_LOCAL_NEEDS)/usr/lib/$(MULTIARCH)/faketime:$(KESTRAVA_LOCAL_NEEDS)/usr/lib/man-db$(if $(LD_LIBRARY_PATH),:$(LD_LIBRARY_PATH))
export GROFF_BIN_PATH := $(KESTRAVA_LOCAL_NEEDS)/usr/bin
export GROFF_FONT_PATH := $(KESTRAVA_LOCAL_NEEDS)/usr/share/groff/current/font
export GROFF_TMAC_PATH := $(KESTRAVA_LOCAL_NEEDS)/etc/groff:$(KESTRAVA_LOCAL_NEEDS)/usr/share/groff/site-tmac:$(KESTRAVA_LOCAL_NEEDS)/usr/share/groff/current/tmac
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
NEEDS = sh packaging/needs.sh

.PHONY: all build build-asan check check-asan demo bench fuzz clean deb \
        check-arm64 check-package format-check

all: build

build:
	@$(NEEDS) build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test runs twice: on the normal build, then on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer that halts on any finding;
# first the sources are checked against .clang-format (format-check).
check:
	@$(NEEDS) check
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory build build-asan
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)
	@python3 tests/blackbox/skipped.py $(BUILD_DIR)/blackbox-run \
	  $(ASAN_DIR)/blackbox-run

# Every C++ file of the tree as the project's .clang-format lays it out;
# names the files that differ and fails. Part of make check.
format-check:
	@$(NEEDS) check
	@files=$$(git ls-files '*.cc' '*.h' 2>/dev/null || \
	  find board platform maint door tests tools -name '*.cc' -o -name '*.h'); \
	  clang-format --dry-run --Werror $$files 2>/dev/null || { \
	    for f in $$files; do \
	      clang-format --dry-run --Werror "$$f" >/dev/null 2>&1 || echo "$$f"; \
	    done; echo "format-check: these files differ from .clang-format"; \
	    exit 1; }

ASAN_DIR ?= build-asan
build-asan:
	@$(NEEDS) check
	CXX=clang++ cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug \
	  -DKESTRAVA_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

# libFuzzer targets, each run for FUZZ_SECONDS.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@$(NEEDS) check
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKESTRAVA_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	sh tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

demo: build
	sh tools/demo.sh "$(BUILD_DIR)"

BENCH_ARGS ?=
bench: build
	python3 tools/bench.py --build $(BUILD_DIR) $(BENCH_ARGS)

# The Debian package of ARCH (amd64 or arm64, the latter cross-built with
# g++-aarch64-linux-gnu), built with Debian's build flags in a tree of its
# own, then checked by lintian: DEB_DIR/kestravion_VERSION_ARCH.deb.
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
ARCH ?= $(HOST_ARCH)
DEB_DIR ?= build-deb-$(ARCH)
# Another architecture than the machine's is a cross build (arm64 only).
ifneq ($(ARCH),$(HOST_ARCH))
DEB_NEEDS = $(ARCH)
DEB_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
endif
ifneq ($(HOST_ARCH),arm64)
ARM64_NEEDS = check-arm64
endif
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$(ARCH) \
  dpkg-buildflags --get
deb:
	@$(NEEDS) build deb $(DEB_NEEDS)
	cmake -S . -B $(DEB_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRAVA_UNIT_TESTS=OFF \
	  $(DEB_TOOLCHAIN) \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(DEB_DIR) -j $(JOBS) --target kestrava kestshow
	sh packaging/mkdeb.sh $(DEB_DIR) $(ARCH) $(DEB_DIR)
	@# lintian leaves a cache file (mldbm-elf-*) in its TMPDIR: a scratch
	@# directory of its own, removed afterwards.
	scratch=$$(mktemp -d "$${TMPDIR:-/tmp}/kestravion-lintian.XXXXXX") && \
	  TMPDIR=$$scratch lintian --fail-on error \
	    $(DEB_DIR)/kestravion_*_$(ARCH).deb; \
	  status=$$?; rm -rf "$$scratch"; exit $$status

# The black-box tests against the programs of the arm64 package, run by
# qemu-aarch64-static on another machine (the tests reach them through
# scripts in build-deb-arm64/emulated/).
check-arm64:
	@$(NEEDS) check $(ARM64_NEEDS)
	@$(MAKE) --no-print-directory deb ARCH=arm64
	ctest --test-dir build-deb-arm64 --output-on-failure -j $(JOBS)
	@python3 tests/blackbox/skipped.py build-deb-arm64/blackbox-run

# The machine's own package installed into a scratch root and run there.
check-package:
	@$(NEEDS) check-package
	@$(MAKE) --no-print-directory deb ARCH=$(HOST_ARCH)
	cd tests/package && DEB="$(CURDIR)/build-deb-$(HOST_ARCH)/$$(cd \
	  $(CURDIR)/build-deb-$(HOST_ARCH) && ls kestravion_*.deb)" \
	  MKBOARD=$(CURDIR)/tools/mkboard.py PYTHONDONTWRITEBYTECODE=1 \
	  python3 -m unittest -v test_installed

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) build-deb-amd64 build-deb-arm64
