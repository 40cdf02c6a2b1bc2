# Lumora: `make run` sets up and starts the app, `make test` sets up and runs every test.
SHELL := /bin/bash
BUILD ?= build/release
# One job a core, but no more than one per 1.5 GiB of free memory: sanitized compiles and the
# test programs' links take that much each.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/MemAvailable/ {print int($$2 / 1572864)}' /proc/meminfo); \
          [ "$${m:-0}" -ge 1 ] || m=1; echo $$(( n < m ? n : m )))
PEERS_DIR ?= $(CURDIR)/build/peers
export LUMORA_PEERS_DIR := $(PEERS_DIR)
# Clones in other folders share one compiler cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all setup configure build run test test-sanitized fuzz bench clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -Wno-dev >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/install-desktop-entry $(BUILD)/bin/Lumora
	$(BUILD)/bin/Lumora

# First the includes are checked against the order of the modules and of the app's layers
# (scripts/check-layers); an include against it fails the run, the other stages still run.
# After the main suite, the player core's and its platform layers' test programs run again
# under AddressSanitizer and ThreadSanitizer (scripts/sanitized-tests), each in its own folder.
# The loopback peers run for the whole test run; peers this run started are stopped whatever
# its outcome, peers that were already up (another run's) are left alone. The failed tests are
# named last (scripts/failed-tests).
SANITIZED ?= address:build/asan thread:build/tsan
# The app's store, sync, downloads, scraper and home-screen programs (label sanitized-app) run
# under both sanitizers as well where the machine builds them in time: from 12 jobs up. Their
# builds add thousands of seconds of CPU per sanitizer, which would take a small machine past
# CI's 90 minutes, so there make test leaves them to make test-sanitized (SANITIZE_APP=--with-app
# adds them, SANITIZE_APP= leaves them out).
SANITIZE_APP ?= $(shell [ $(JOBS) -ge 12 ] && echo --with-app)
SANITIZED_RUNS = for s in $(SANITIZED); do \
	    scripts/sanitized-tests $${s%%:*} $${s\#*:} $(SANITIZE_APP) -j $(JOBS) || { e=$$?; rc=1; failed="$$failed $${s%%:*}($$e)"; }; \
	  done
# Every parser's fuzzer (scripts/fuzz, clang, build/fuzz) runs FUZZ_SMOKE_SECONDS in make test
# and FUZZ_SECONDS in make fuzz.
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_SECONDS ?= 60
test: build
	@if scripts/peers status >/dev/null; then own=0; else own=1; fi; \
	  stamp=$$(mktemp); \
	  scripts/peers start || exit 1; \
	  t=$$SECONDS; \
	  rc=0; failed=; \
	  scripts/check-layers || { rc=1; failed="$$failed layers"; }; \
	  (cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)) || { e=$$?; rc=1; failed="$$failed main-suite($$e)"; }; \
	  echo "main suite: tests $$((SECONDS - t)) s"; \
	  [ -n "$(SANITIZE_APP)" ] || echo "the app's sanitized programs are left to make test-sanitized ($(JOBS) jobs, fewer than 12)"; \
	  $(SANITIZED_RUNS); \
	  JOBS=$(JOBS) scripts/fuzz $(FUZZ_SMOKE_SECONDS) || { e=$$?; rc=1; failed="$$failed fuzz($$e)"; }; \
	  [ $$own = 0 ] || scripts/peers stop; \
	  scripts/failed-tests $$stamp $(BUILD) $(foreach s,$(SANITIZED),$(word 2,$(subst :, ,$(s)))); \
	  [ -z "$$failed" ] || echo "failed stages (exit code):$$failed"; \
	  df -h . | tail -1 | awk '{print "disk: " $$4 " free of " $$2}'; \
	  rm -f $$stamp; exit $$rc

# Every sanitized program, the app's included, under both sanitizers.
test-sanitized: SANITIZE_APP = --with-app
test-sanitized: setup
	@if scripts/peers status >/dev/null; then own=0; else own=1; fi; \
	  scripts/peers start || exit 1; \
	  rc=0; failed=; \
	  $(SANITIZED_RUNS); \
	  [ $$own = 0 ] || scripts/peers stop; \
	  [ -z "$$failed" ] || echo "failed stages (exit code):$$failed"; \
	  exit $$rc

fuzz: setup
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

# bench/run starts the peers it needs.
bench: build
	@bench/run $(BUILD)

clean:
	rm -rf build
