# The few commands the README names. Each one installs what is missing and builds first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: all setup build run test test-dev test-asan fuzz-smoke fuzz bench package clean

all: build

setup:
	@bash scripts/setup

build: setup
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

# The live demo: the reference relay, the display and a scripted sale (docs/demo.md).
run: build
	bash scripts/demo

test: setup test-dev test-asan fuzz-smoke

test-dev:
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

# The core tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j $(JOBS)

# The Debian package of the release build, in build/release (README: Installing).
package: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target customer-display
	cd build/release && cpack -G DEB

# Every fuzz target briefly on its corpus, so none of them rots (docs/fuzzing.md).
fuzz-smoke:
	bash fuzz/run --seconds 30

# The long runs: FUZZ_SECONDS per target (default an hour), one target after another.
FUZZ_SECONDS ?= 3600
fuzz: setup
	bash fuzz/run --seconds $(FUZZ_SECONDS)

bench:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	bash bench/run

clean:
	rm -rf build
