# Front door: every target configures what it needs, so a fresh clone needs
# nothing but these commands.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug
TSAN := build/tsan
AVX2 := build/avx2

.PHONY: all test-deps release debug tsan avx2 avx2-test demo test bench bench-large bench-deps browser-test clean r r-deps r-package r-test r-test-if-possible python-deps python python-test install install-test

all: release

# The tests read the toolkit's reference values with nlohmann/json.
test-deps:
	@dpkg -s nlohmann-json3-dev >/dev/null 2>&1 || { apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nlohmann-json3-dev >/dev/null; }

release: test-deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

# Bounds-checked subscripts with AddressSanitizer and UndefinedBehaviorSanitizer.
debug: test-deps
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DGENESEL_SANITIZE=ON
	cmake --build $(DEBUG) -j $(JOBS)

# ThreadSanitizer, for the tests whose code runs threads (their CTest label
# is threads, tests/CMakeLists.txt).
tsan: test-deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DGENESEL_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS) --target numerics_tests selection_tests formats_tests app_tests validation_tests genesel

# The 256-bit vector kernels alone, which a processor with 512-bit vectors
# never picks in the release build; tested where the processor has them
# (the tests of the fast paths: CTest label vectors).
avx2: test-deps
	cmake -S . -B $(AVX2) -DCMAKE_BUILD_TYPE=Release -DGENESEL_ONLY_AVX2=ON
	cmake --build $(AVX2) -j $(JOBS) --target numerics_tests selection_tests app_tests genesel

avx2-test:
	@if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then \
	  $(MAKE) avx2 && ctest --test-dir $(AVX2) --output-on-failure -j $(JOBS) -L vectors; \
	else echo "avx2-test: skipped: this processor has no 256-bit vectors"; fi

demo: release
	cd examples/golub && ../../$(RELEASE)/genesel

test: release debug tsan
	ctest --test-dir $(DEBUG) --output-on-failure -j $(JOBS)
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) -L threads
	$(MAKE) avx2-test
	tests/fuzz/run.sh --smoke $(FUZZ_SMOKE_SECONDS)
	$(MAKE) python-test
	$(MAKE) r-test-if-possible
	$(MAKE) install-test

# make install PREFIX=DIR: genesel, genesel-tools, their manual pages and
# the bundled example (in DIR/share/genesel/examples).
PREFIX ?= /usr/local
install: release
	cmake -S . -B $(RELEASE) -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX)) >/dev/null
	cmake --build $(RELEASE) -j $(JOBS) --target genesel genesel-tools
	cmake --install $(RELEASE)

# make install into a temporary prefix, run from there.
install-test:
	tests/install/prefix.sh

# The Python package, for Debian's interpreter and its packages (the python3
# first on PATH may be another build that does not see them). Installs them
# with apt when missing; without them the package is not built and its tests
# are skipped with a message.
PYTHON := /usr/bin/python3
PYTHON_PACKAGES := pybind11-dev python3-dev python3-numpy python3-pandas python3-sklearn python3-pytest \
  python3-distributed python3-venv python3-pip python3-setuptools python3-wheel
PYTHON_ENV := build/python-env
python-deps:
	@missing=$$(for p in $(PYTHON_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  (command -v apt-get >/dev/null && apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	   apt-get -o DPkg::Lock::Timeout=600 install -y -qq $$missing >/dev/null) || \
	  echo "could not install $$missing: the Python package is not built or tested"; \
	fi

# The package installed with pip into a fresh virtual environment,
# $(PYTHON_ENV), that sees Debian's numpy, pandas, scikit-learn and Dask:
# $(PYTHON_ENV)/bin/python -c "import genesel".
python: python-deps
	rm -rf $(PYTHON_ENV)
	$(PYTHON) -m venv --system-site-packages $(PYTHON_ENV)
	$(PYTHON_ENV)/bin/pip install --quiet --no-build-isolation --no-index .

# The pytest suite against the installed package, run from outside the
# repository (exit status 5, no tests collected, is a failure here: the
# suite has tests); then pip install and a wheel into fresh environments.
python-test: python release
	@if ! $(PYTHON_ENV)/bin/python -c "import numpy, pandas, sklearn, pytest, genesel" 2>/dev/null; then \
	  echo "python-test: skipped: $(PYTHON) lacks numpy, pandas, scikit-learn or pytest, or the package did not install"; \
	else \
	  cd $(PYTHON_ENV) && GENESEL_BUILD_DIR=$(CURDIR)/$(RELEASE) bin/python -m pytest -q -p no:cacheprovider $(CURDIR)/python/tests && \
	  cd $(CURDIR) && PYTHON=$(PYTHON) tests/install/python.sh; \
	fi

# Timings against the literal path, a numpy peer and a scikit-learn RFE
# peer, with the floor model beside them; installs the peers' packages when
# apt can, runs without a peer otherwise. BENCH_FLAGS=--skip-largest leaves
# out the 20,000 x 1,000 table, --quick all but the two small ones.
bench: release bench-deps
	/usr/bin/python3 bench/run_bench.py $(RELEASE) build/bench $(BENCH_FLAGS)

# Cohorts of thousands (20,000 x 2,000, 20,000 x 5,000, 60,000 x 1,000):
# one run each, the passes and the judging apart, peers bounded at an hour.
bench-large: release bench-deps
	/usr/bin/python3 bench/run_bench.py $(RELEASE) build/bench --large $(BENCH_FLAGS)

bench-deps:
	@(/usr/bin/python3 -c "import numpy" 2>/dev/null && dpkg -s libopenblas0-pthread >/dev/null 2>&1) || \
	  (command -v apt-get >/dev/null && (apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	   apt-get -o DPkg::Lock::Timeout=600 install -y -qq python3-numpy libopenblas0-pthread) >/dev/null 2>&1) || \
	  echo "numpy or OpenBLAS could not be installed: the numpy peer is skipped or runs on the reference BLAS"
	@/usr/bin/python3 -c "import sklearn" 2>/dev/null || \
	  (command -v apt-get >/dev/null && (apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	   apt-get -o DPkg::Lock::Timeout=600 install -y -qq python3-sklearn) >/dev/null 2>&1) || \
	  echo "scikit-learn could not be installed: the RFE peer is skipped"

# The plot as a real browser renders it. Installs Chromium when it is
# missing (make test installs nothing and skips this check without it).
browser-test: release
	@command -v chromium >/dev/null 2>&1 || command -v chromium-browser >/dev/null 2>&1 || \
	  { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y chromium; }
	GENESEL_REQUIRE_BROWSER=1 ctest --test-dir $(RELEASE) --output-on-failure -R BrowserRender

# The loader's fuzzer (clang, libFuzzer); installs clang's fuzzer runtime
# when apt can. make test runs it briefly and skips it where it cannot build.
FUZZ_SECONDS ?= 300
FUZZ_SMOKE_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	tests/fuzz/run.sh $(FUZZ_SECONDS)

# The R package: r/genesel plus the repository's C++ assembled in build/r
# (the sources are copied there, never into r/), built and checked there.
R_BUILD := build/r
R_PACKAGES := r-base-dev r-cran-rcpp r-cran-testthat r-cran-matrix r-bioc-biobase r-bioc-summarizedexperiment r-cran-knitr \
  r-cran-rmarkdown pandoc devscripts qpdf
r-deps:
	@dpkg -s $(R_PACKAGES) >/dev/null 2>&1 || { apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(R_PACKAGES) >/dev/null; }

r: r-deps
	r/assemble.sh $(CURDIR) $(R_BUILD)/genesel
	cd $(R_BUILD) && Rscript -e 'Rcpp::compileAttributes("genesel")'

# The source tarball, vignette built: R CMD INSTALL genesel_VERSION.tar.gz
# on any machine with R, Rcpp and a C++20 compiler.
R_TARBALL := $(R_BUILD)/genesel_$(shell head -n 1 VERSION).tar.gz
r-package: r
	cd $(R_BUILD) && rm -f genesel_*.tar.gz && MAKEFLAGS=-j$(JOBS) R CMD build genesel
	@echo "wrote $(R_TARBALL)"

# R CMD check --as-cran runs the package's tests and the vignette;
# GENESEL_TOOLS_BINARY lets them compare the honest errors with
# genesel-tools cv. An ERROR, a WARNING or a NOTE other than the installed
# size and those an offline machine causes fails; then the tarball is
# installed into an empty library with nothing of the repository beside it.
r-test: r-package release
	cd $(R_BUILD) && GENESEL_TOOLS_BINARY=$(CURDIR)/$(RELEASE)/genesel-tools MAKEFLAGS=-j$(JOBS) \
	  _R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --as-cran --no-manual $(notdir $(R_TARBALL))
	@r/check_log.sh $(R_BUILD)/genesel.Rcheck/00check.log
	tests/install/r_tarball.sh $(R_TARBALL)

# make test runs the R package's check where R is or can be installed.
r-test-if-possible:
	@if command -v R >/dev/null 2>&1 || command -v apt-get >/dev/null 2>&1; then \
	  $(MAKE) r-test; \
	else echo "R is not installed and apt-get is missing: the R package check is skipped"; fi

clean:
	rm -rf build
