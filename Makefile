# Front door: `make demo` runs tarnel on the example library; `make test` builds and runs
# every test (native, ASan+UBSan, ThreadSanitizer, kov.dll under Wine, the Python package,
# and a short run of each fuzz target). Both install what is missing. `make fuzz` runs each
# fuzz target for FUZZ_SECONDS (300 unless given).

.PHONY: all demo test deps deps-windows native asan win32 tsan test-native test-asan test-win32 \
	test-tsan test-python python test-fuzz fuzz bench format clean stress stress-library \
	stress-archive

all: native

deps:
	@tools/install-deps

deps-windows:
	@tools/install-deps --windows

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan

win32: deps-windows
	cmake --preset win32 >/dev/null
	cmake --build --preset win32

tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan

demo: native
	@tools/demo build/native

test-native: native
	ctest --preset native

test-asan: asan
	ctest --preset asan

test-win32: win32
	ctest --preset win32

test-tsan: tsan
	ctest --preset tsan

# The Python package as a wheel with the native library in it, in build/python/dist.
python: native
	python/build-wheel build/native/src/libkov.so.1 build/python

# The package's tests run against the native library; their files go under a root whose
# length does not depend on where the repository is checked out.
PYTEST_TMP := /tmp/kovpy-$(shell printf '%s' '$(CURDIR)' | sha1sum | cut -c1-12)

test-python: python
	KOV_LIBRARY=$(CURDIR)/build/native/src/libkov.so.1 KOV_WHEEL_DIR=$(CURDIR)/build/python/dist \
		PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider \
		--basetemp=$(PYTEST_TMP) python/tests

# The fuzz targets need clang's libFuzzer; without clang their short runs are left out.
test-fuzz: deps
	@if command -v clang++-14 >/dev/null; then \
		cmake --preset fuzz >/dev/null && cmake --build --preset fuzz && ctest --preset fuzz; \
	else echo "test-fuzz: clang++-14 not found: the fuzz targets are not run"; fi

test: test-native test-asan test-tsan test-win32 test-python test-fuzz

FUZZ_SECONDS ?= 300
FUZZ_TARGETS = info ini locmap archive

# Each target for FUZZ_SECONDS; the corpus grows in build/fuzz, inputs that fail go to
# build/fuzz/fuzz/artifacts. One line of figures per target.
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@status=0; for t in $(FUZZ_TARGETS); do \
		fuzz/run-fuzz build/fuzz/fuzz/kov_fuzz_$$t fuzz/corpus/$$t $(FUZZ_SECONDS) || status=1; \
	done; exit $$status

# The long runs of the stress tools (their short runs are part of make test).
stress: stress-library stress-archive

stress-archive: native
	build/native/tests/stress/kov_archive_stress --full build/native/tools/tarnel/tarnel build/native/stress/archive

# make bench SIZES=10000,50000 PAIRS=3 for a quick run; the default covers every size of the
# table. The micro benchmarks (build/bench/bench/kov_bench_*) run by hand.
SIZES ?= 10000,50000,200000,1000000
PAIRS ?= 5
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	/usr/bin/python3 bench/scripts/run_bench.py --sizes $(SIZES) --pairs $(PAIRS) --build build/bench

stress-library: native
	build/native/tests/stress/kov_stress all --full

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf build
