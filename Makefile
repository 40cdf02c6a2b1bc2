# Lumora: `make run` sets up and starts the app, `make test` sets up and runs every test.
BUILD ?= build/release
JOBS ?= $(shell nproc)
PEERS_DIR ?= $(CURDIR)/build/peers
export LUMORA_PEERS_DIR := $(PEERS_DIR)

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Lumora

# The loopback peers run for the whole test run and are stopped whatever its outcome.
test: build
	@scripts/peers start
	@cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS); rc=$$?; \
	  cd $(CURDIR) && scripts/peers stop; exit $$rc

bench: build
	@scripts/peers start
	@bench/run $(BUILD); rc=$$?; scripts/peers stop; exit $$rc

clean:
	rm -rf build
