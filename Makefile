# Thin wrapper over CMake: `make` builds, `make check` runs every test,
# `make demo` shows the programs at work on a sample board.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build check demo clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

check: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	sh tools/demo.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
