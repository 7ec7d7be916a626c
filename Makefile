# Thin wrapper over CMake. `make run` builds tvq and checks the bundled
# example project; `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build run test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-example.sh $(BUILD)/tvq

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@bash bench/run.sh

clean:
	@rm -rf $(BUILD)
