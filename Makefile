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

bench:
	@echo "no benchmarks yet"

clean:
	rm -rf build
