# The two set-up commands: `make run` builds and starts the product,
# `make test` builds and runs every test. Both install what they need first.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench clean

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

clean:
	rm -rf $(BUILD)
