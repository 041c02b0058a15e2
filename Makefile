# The two set-up commands: `make run` builds and starts the product,
# `make test` builds and runs every test. Both install what they need first.
# Checks: `make check-format` (and `make format` to apply it), `make lint`
# (clang-tidy), `make test-asan` (every suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of its own).
BUILD   ?= build
ASAN_BUILD ?= build-asan
# Debug: with the sanitizers, -O2 took about 2.2 times the compile CPU of -O0 on a
# sample of engine, test and wire sources, and the build is most of the
# sanitizer run's time on two cores.
ASAN_BUILD_TYPE ?= Debug
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean format check-format lint test-asan

all: build

deps:
	bash tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash tools/run.sh $(BUILD)

test: build
	bash tools/run-tests.sh $(BUILD)

bench: build
	bash tools/run-bench.sh $(BUILD)

format: deps
	bash tools/check-format.sh --fix

check-format: deps
	bash tools/check-format.sh

lint: build
	JOBS=$(JOBS) bash tools/lint.sh $(BUILD) $(LINT_FLAGS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(ASAN_BUILD_TYPE) -DSLATIX_SANITIZE=ON \
		-DSLATIX_BUILD_BENCH=OFF $(CMAKE_FLAGS)

# ASAN_TARGETS limits the run to the suites of those targets (the others are
# not built, and their placeholders are left out).
test-asan: deps $(ASAN_BUILD)/build.ninja
ifeq ($(strip $(ASAN_TARGETS)),)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash tools/run-tests.sh $(ASAN_BUILD)
else
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TARGETS)
	bash tools/run-tests.sh $(ASAN_BUILD) -E _NOT_BUILT
endif

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
