# The two everyday commands: `make demo` runs the utility on the bundled demo instance,
# `make test` builds and runs every test twice (normal build and sanitizer build).
# ENGINE=postgresql runs the demo and the benchmark on two private PostgreSQL clusters.
# `make install PREFIX=/usr/local` installs the programs, manual pages, catalog and ddl scripts;
# `make package` builds the Debian package rzvmig_<version>_<arch>.deb in the build folder.
BUILD      ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=
JOBS       ?= $(shell nproc)
ENGINE     ?= sqlite
PREFIX     ?= /usr/local

.PHONY: all deps build asan test test-build test-asan demo fuzz bench install package clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRZV_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-build: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: test-build test-asan

demo: build
	demo/run-demo.sh $(BUILD) $(ENGINE)

bench: build
	ENGINE=$(ENGINE) bench/run-cycle.sh $(BUILD) $(BENCH_SIZES)

fuzz: deps
	tools/fuzz.sh $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/rzvmig_*.deb

clean:
	@if [ -L demo/pg ]; then pg=$$(readlink demo/pg); \
	  for c in data control; do tools/pg-cluster.sh stop "$$pg/$$c" || true; done; rm -rf "$$pg"; fi
	rm -rf $(BUILD) $(ASAN_BUILD) demo/instance demo/run demo/pg
