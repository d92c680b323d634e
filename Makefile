# Front door: `make demo` runs tarnel on the example library; `make test` builds and runs
# every test (native, ASan+UBSan, ThreadSanitizer, and kov.dll under Wine). Both install
# what is missing.

.PHONY: all demo test deps deps-windows native asan win32 tsan test-native test-asan test-win32 test-tsan bench stress format clean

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

bench: native
	@for b in build/native/bench/kov_bench_*; do [ -x "$$b" ] && "$$b"; done; true

# Every stress mode with its full settings (make test runs the quick ones).
stress: native
	build/native/tests/stress/kov_stress all --full

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h' '*.c')

clean:
	rm -rf build
