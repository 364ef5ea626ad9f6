# make test: set up a fresh machine, build with warnings as errors, run every test.
# make demo: the same set-up, then the sample BBS run.
# make bench: the same set-up, then the benchmark against the bare host tools.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

PACKAGES = cmake g++ make libgtest-dev \
	unzip zip arj lhasa jlha-utils arc nomarch unar clamav clamav-daemon clamdscan gifsicle imagemagick \
	dosbox zlib1g-dev gnuplot-nox

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@./scripts/install-deps $(PACKAGES)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@if [ -x demo/run-demo ]; then demo/run-demo $(BUILD); else echo "demo not built yet"; exit 1; fi

# make bench: every workload side by side with the same host tools run bare
# (see README); the table and its picture land in $(BUILD)/bench-run.
bench: build
	bench/run-bench $(BUILD)

clean:
	rm -rf $(BUILD)
