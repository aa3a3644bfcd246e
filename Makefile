# Thin wrapper over CMake: `make` builds, `make check` runs every test,
# `make demo` shows the programs at work on a sample board, `make bench`
# measures them on full boards (not a test; BENCH_ARGS passes options).
# Each target first checks that the machine has what it needs
# (packaging/needs.sh): as root on Debian the missing packages are
# installed, otherwise the target stops naming them (INSTALL_NEEDED=no
# never installs).
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
NEEDS = sh packaging/needs.sh

.PHONY: all build build-asan check check-asan demo bench fuzz clean

all: build

build:
	@$(NEEDS) build
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test runs twice: on the normal build, then on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer that halts on any finding.
check:
	@$(NEEDS) check
	@$(MAKE) --no-print-directory build build-asan
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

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
	sh tools/demo.sh $(BUILD_DIR)

BENCH_ARGS ?=
bench: build
	python3 tools/bench.py --build $(BUILD_DIR) $(BENCH_ARGS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
