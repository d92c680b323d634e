# Front door: `make demo` runs tarnel on the example library; `make test` builds and runs
# every test (native, ASan+UBSan, ThreadSanitizer, and kov.dll under Wine). Both install
# what is missing.

.PHONY: all demo test deps deps-windows native asan win32 tsan test-native test-asan test-win32 \
	test-tsan bench format clean stress stress-library stress-archive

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

test: test-native test-asan test-tsan test-win32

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
