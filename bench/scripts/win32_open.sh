#!/usr/bin/env bash
# Shows that a large library opens inside the 2 GB address space of a 32-bit process: builds
# kov_open_walk.exe against kov.dll of the win32 build and runs it under Wine, printing the
# number of primary units and the process's peak memory.
#
#     bench/scripts/win32_open.sh [UNITS]     (default 1000000)
#
# Needs the win32 build (make win32); makes the library with make_library.py when missing.
set -euo pipefail
units=${1:-1000000}
root=$(cd "$(dirname "$0")/../.." && pwd)
win=$root/build/win32
out=$root/build/win32-bench
lib=$root/build/bench/libs/lib_$units
[ -f "$win/src/kov.dll" ] || { echo "win32_open: build kov.dll first (make win32)" >&2; exit 2; }
[ -f "$lib/_info" ] || /usr/bin/python3 "$root/bench/scripts/make_library.py" "$units" "$lib"
mkdir -p "$out"
cp "$win/src/kov.dll" "$out/"
i686-w64-mingw32-gcc -O2 -I"$root/include" -I"$win/include" "$root/bench/drivers/open_walk.c" "$win/src/libkov.dll.a" \
    -lpsapi -static-libgcc -o "$out/kov_open_walk.exe"
echo "library: $lib ($(stat -c %s "$lib/_info") bytes)"
WINEDEBUG=-all ZUT_LOCATION_MAP=NO_MAP wine "$out/kov_open_walk.exe" -m "$(winepath -w "$lib")"
