# Front door: every target configures what it needs, so a fresh clone needs
# nothing but these commands.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug

.PHONY: all release debug demo test bench clean

all: release

release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

# Bounds-checked subscripts with AddressSanitizer and UndefinedBehaviorSanitizer.
debug:
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DGENESEL_SANITIZE=ON
	cmake --build $(DEBUG) -j $(JOBS)

demo: release
	cd examples/golub && ../../$(RELEASE)/genesel

test: release debug
	ctest --test-dir $(DEBUG) --output-on-failure -j $(JOBS)
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

# Timings against the literal path and a numpy peer; installs the peer's
# packages when apt can, runs without the peer otherwise.
bench: release
	@python3 -c "import numpy" 2>/dev/null || /usr/bin/python3 -c "import numpy" 2>/dev/null || \
	  (command -v apt-get >/dev/null && (apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	   apt-get install -y -qq python3-numpy libopenblas0-pthread) >/dev/null 2>&1) || \
	  echo "numpy could not be installed: the peer is skipped"
	/usr/bin/python3 bench/run_bench.py $(RELEASE) build/bench $(BENCH_FLAGS)

clean:
	rm -rf build
