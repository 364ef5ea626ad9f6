# make build:   install what building needs, build with warnings as errors.
# make test:    also what running and testing need, then every test.
# make demo:    also what running needs, then the sample BBS run.
# make bench:   also what running and the benchmark need, then the benchmark
#               against the bare host tools.
# make install: the programs, stripped, with their stand-ins, man pages and
#               docs, below PREFIX (/usr/local), into DESTDIR when it is set.
# make deb:     the Debian package, in BUILD.
# The package lists are in scripts/install-deps: build, run, test and bench.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# The package lists a goal needs; prerequisites take them from their goal.
DEPS = build
test: DEPS = build run test
demo: DEPS = build run
bench: DEPS = build run bench
install: DEPS = build run

.PHONY: all deps configure build test test-soak demo bench install deb clean

all: build

deps:
	@./scripts/install-deps $(DEPS)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE soak

# The tests that take minutes (label "soak"): hundreds of killed runs, slow callers.
test-soak: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L soak

demo: build
	@if [ -x demo/run-demo ]; then demo/run-demo $(BUILD); else echo "demo not built yet"; exit 1; fi

# make bench: every workload side by side with the same host tools run bare
# (see README); the table and its picture land in $(BUILD)/bench-run.
bench: build
	bench/run-bench $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
