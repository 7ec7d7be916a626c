# Thin wrapper over CMake; both targets first install the Debian packages
# that are missing (scripts/install-deps.sh).
#   make run    builds tvq and tessivar into build/ and checks the bundled
#               example project
#   make test   builds everything (tests, micro-benchmarks) and runs every test
# With CI=true (continuous integration) compiler warnings are errors.
# Configure's output is kept in build/configure.log and shown when it fails.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR := $(if $(filter true,$(CI)),ON,OFF)

.PHONY: deps configure build programs run test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@mkdir -p $(BUILD)
	@cmake -S . -B $(BUILD) -G Ninja -DTVQ_WERROR=$(WERROR) $(CMAKE_FLAGS) >$(BUILD)/configure.log 2>&1 || \
	  { cat $(BUILD)/configure.log >&2; echo "configure failed (log: $(BUILD)/configure.log)" >&2; exit 1; }

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tvq tessivar

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: programs
	@bash scripts/run-example.sh $(BUILD)/tvq

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@bash bench/run.sh

clean:
	@rm -rf $(BUILD)
