# Two entry points for a fresh Debian 12 machine:
#   make run    install missing build dependencies, configure, build, start tessaly (ARGS=... passes arguments)
#   make test   the same plus the test dependencies, then the format check and every test in a
#               normal build, a clang build, an ASan+UBSan build and (threaded suites only) a
#               TSan build
SHELL := /bin/bash
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_FLAGS ?=

BUILD_DIR := build
CLANG_DIR := build-clang
ASAN_DIR := build-asan
TSAN_DIR := build-tsan

# deps/*.txt: one Debian package per line; "#" starts a comment.
read_deps = $(sort $(shell sed -e 's/\#.*//' $(1) 2>/dev/null))
BUILD_DEPS := $(call read_deps,$(wildcard deps/build-*.txt))
TEST_DEPS := $(call read_deps,$(wildcard deps/test-*.txt))

# Installs what is missing: with apt-get when root, otherwise prints the one line to run.
define install_missing
	@missing=""; \
	for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        export DEBIAN_FRONTEND=noninteractive; \
	        apt-get install -y --no-install-recommends $$missing </dev/null || \
	            { apt-get update </dev/null && apt-get install -y --no-install-recommends $$missing </dev/null; }; \
	    else \
	        echo "Missing packages. Run:"; \
	        echo "sudo apt-get install -y$$missing"; \
	        exit 1; \
	    fi; \
	fi
endef

.PHONY: run test build deps test-deps test-normal test-clang test-asan test-tsan bench format-check clean

deps:
	$(call install_missing,$(BUILD_DEPS))

test-deps:
	$(call install_missing,$(BUILD_DEPS) $(TEST_DEPS))

# The same folder and compile flags as the normal test build, without what only the tests need
# (GoogleTest, clang for the fuzz targets), so switching between the two rebuilds nothing.
build: deps
	cmake -G Ninja -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_BUILD_TESTS=OFF -DTESSALY_FUZZ=OFF -DTESSALY_WERROR=ON $(CMAKE_FLAGS)
	ninja -C $(BUILD_DIR) -j $(JOBS) tessaly tessaly-instance

run: build
	./$(BUILD_DIR)/src/tessaly $(ARGS)

# Each stage stops make on failure, so the failing build's or ctest's output comes last.
test-normal: test-deps
	cmake -G Ninja -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_BUILD_TESTS=ON -DTESSALY_FUZZ=ON -DTESSALY_WERROR=ON $(CMAKE_FLAGS)
	ninja -C $(BUILD_DIR) -j $(JOBS)
	TESSALY_TEST_TIMEOUT_SCALE=2 ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The same suite built by the other compiler, whose warnings and fuzz targets (libFuzzer with
# coverage, where g++ gets cmake/FuzzDriver.cpp) differ.
test-clang: test-deps
	CC=clang-14 CXX=clang++-14 cmake -G Ninja -S . -B $(CLANG_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_BUILD_TESTS=ON -DTESSALY_FUZZ=ON -DTESSALY_WERROR=ON $(CMAKE_FLAGS)
	ninja -C $(CLANG_DIR) -j $(JOBS)
	TESSALY_TEST_TIMEOUT_SCALE=2 ctest --test-dir $(CLANG_DIR) --output-on-failure -j $(JOBS)

test-asan: test-deps
	cmake -G Ninja -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=address,undefined -DTESSALY_BUILD_TESTS=ON -DTESSALY_FUZZ=ON $(CMAKE_FLAGS)
	ninja -C $(ASAN_DIR) -j $(JOBS)
	TESSALY_TEST_TIMEOUT_SCALE=4 ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test-tsan: test-deps
	cmake -G Ninja -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=thread -DTESSALY_THREADED_ONLY=ON -DTESSALY_BUILD_TESTS=ON $(CMAKE_FLAGS)
	ninja -C $(TSAN_DIR) -j $(JOBS)
	TESSALY_TEST_TIMEOUT_SCALE=4 ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -L threaded

test:
	$(MAKE) --no-print-directory test-deps
	$(MAKE) --no-print-directory format-check
	$(MAKE) --no-print-directory test-normal
	$(MAKE) --no-print-directory test-clang
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan

bench: test-deps
	cmake -G Ninja -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_BENCH=ON -DTESSALY_BUILD_TESTS=OFF
	ninja -C build-bench -j $(JOBS)

# Lists the files clang-format would change (FILES=... narrows it); the first step of `make test`.
FILES ?= $(shell git ls-files '*.cpp' '*.hpp')
format-check:
	@status=0; for f in $(FILES); do clang-format "$$f" | cmp -s - "$$f" || { echo "$$f"; status=1; }; done; exit $$status

clean:
	rm -rf $(BUILD_DIR) $(CLANG_DIR) $(ASAN_DIR) $(TSAN_DIR) build-bench
