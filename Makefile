# Vela's front door.
#   make demo   the main job: build Vela and show the most complete thing it can do
#   make test   install what is missing, build native and Windows, run every test
#   make build  build native (debug with sanitizers, release) and Windows
#   make bench  compression benchmarks beside bzip2, gzip and lz4
SHELL := /bin/bash
JOBS ?= $(shell nproc)
WINDOWS_TEST_PRESET := win64

.PHONY: all deps stubs build build-native build-windows test test-native test-windows test-fuzz-replay demo bench fuzz clean

all: build

deps:
	@./scripts/install_deps.sh

build-native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)
	cmake --preset native-release >/dev/null
	cmake --build --preset native-release -j $(JOBS)

# win32 is the build that ships; win64 runs the Windows tests where Wine cannot
# start 32-bit programs (scripts/wine_env.sh explains).
build-windows: deps
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)
	cmake --preset $(WINDOWS_TEST_PRESET) >/dev/null
	cmake --build --preset $(WINDOWS_TEST_PRESET) -j $(JOBS)

# The installer stubs go beside every vela program, where "vela build" finds them.
stubs: build-native build-windows
	@./scripts/place_stubs.sh

build: stubs

test-native: build-native
	@echo "== native tests (AddressSanitizer + UndefinedBehaviorSanitizer) =="
	ctest --preset native -j $(JOBS)

# One Wine server for the whole run (-p: it stays when the last program ends).
# Otherwise it exits three seconds after the last client, and a test starting
# just then fails with "wine client error ... recvmsg" (seen once in CI). Its
# system processes (services.exe and the like) are started here, with their
# output going nowhere: started by a test, they would hold that test's output
# open for as long as the server lives, and ctest would wait for them.
test-windows: build-windows
	@./scripts/wine_prefix.sh
	@source scripts/wine_env.sh; server=$${WINESERVER:-wineserver}; "$$server" -p 2>/dev/null; \
	  "$$VELA_WINE" wineboot </dev/null >/dev/null 2>&1; \
	  status=0; \
	  if [ "$$VELA_WINE_CAN_RUN_32" = 1 ]; then \
	    echo "== Windows tests under Wine: 32-bit build =="; \
	    ctest --preset win32 -j $(JOBS) || status=1; \
	  fi; \
	  if [ $$status = 0 ]; then \
	    echo "== Windows tests under Wine: 64-bit build of the same sources =="; \
	    ctest --preset $(WINDOWS_TEST_PRESET) -j $(JOBS) || status=1; \
	  fi; \
	  "$$server" -k 2>/dev/null; exit $$status

test: test-native test-windows
	@echo "== fuzz corpus replays (part of the runs above) =="
	@ctest --preset native -L fuzz-replay -N | tail -n +2
	@echo "make test: all tests passed"

# Builds only what the demo needs (scripts/demo.sh).
demo: deps
	@./scripts/demo.sh

bench: stubs
	@./bench/run.sh build/native-release/bin/vela

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

clean:
	rm -rf build
