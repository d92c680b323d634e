#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "libinfo/libinfo.h"

// Reading and writing the _info file of a large library: entities with an architecture each,
// the shapes a compiler leaves behind (own source file and time stamp, shared options); a
// unit with very many property groups; and very long library and unit lists.

namespace {

// A library directory of one benchmark and size.
std::filesystem::path LibraryDir(const std::string &stem, int n) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / (stem + std::to_string(n));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string MakeLibrary(int units) {
    std::filesystem::path dir = LibraryDir("kov_bench_read_info_", units);
    std::ofstream out(dir / "_info", std::ios::binary | std::ios::trunc);
    out << "m255\nK3\ncVeltrano\nd/proj/rtl\n";
    char line[256];
    for (int i = 0; i < units; ++i) {
        snprintf(line, sizeof line,
                 "Eunit_%07d\nFsrc/unit_%07d.vhd\nw%d\nV%08x:%08x:%06d\n%s"
                 "Artl\nV%08x:%08x:%06d\n",
                 i, i, 1717000000 + i, i * 2654435761u, i * 40503u, i,
                 i == 0 ? "Z1 o-2008 -work work -explicit\n" : "R1\n", i * 97u, i * 131u, i);
        out << line;
    }
    return dir.generic_string();
}

// One unit with many sibling property groups.
std::string MakeGroupedLibrary(int groups) {
    std::filesystem::path dir = LibraryDir("kov_bench_read_groups_", groups);
    std::ofstream out(dir / "_info", std::ios::binary | std::ios::trunc);
    out << "m255\nK3\nEtop\n";
    for (int i = 0; i < groups; ++i) out << "!{ g" << i << "\n!s82 child" << i << "\n!}\n";
    return dir.generic_string();
}

// Long scope lists: a library with many properties and no source directory, a primary with
// many properties and many secondaries. What units inherit must not be searched for again
// for every unit.
std::string MakeWideLibrary(int n) {
    std::filesystem::path dir = LibraryDir("kov_bench_read_wide_", n);
    std::ofstream out(dir / "_info", std::ios::binary | std::ios::trunc);
    out << "m255\nK3\n";
    for (int i = 0; i < n; ++i) out << "Vlib" << i << "\n";
    out << "Etop\n";
    for (int i = 0; i < n; ++i) out << "Vtop" << i << "\n";
    for (int i = 0; i < n; ++i) out << "Aa" << i << "\n";
    for (int i = 0; i < n; ++i) out << "Eu" << i << "\n";
    return dir.generic_string();
}

// Reads the library made for the argument and writes it back, once per iteration.
void ReadAndWrite(benchmark::State &state, std::string (*make)(int)) {
    std::string dir = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LibInfo *lib = OpenLibraryInfo(dir.c_str());
        if (!lib || WriteLibraryInfo(lib) != 0) state.SkipWithError("read or write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeLibraryInfo(FindOpenLibrary(dir.c_str()));
}

void BM_ReadWide(benchmark::State &state) {
    ReadAndWrite(state, MakeWideLibrary);
}

void BM_ReadGroups(benchmark::State &state) {
    ReadAndWrite(state, MakeGroupedLibrary);
}

void BM_ReadInfo(benchmark::State &state) {
    std::string dir = MakeLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LibInfo *lib = OpenLibraryInfo(dir.c_str());
        if (!lib) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(lib);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeLibraryInfo(FindOpenLibrary(dir.c_str()));
}

void BM_WriteInfo(benchmark::State &state) {
    std::string dir = MakeLibrary(static_cast<int>(state.range(0)));
    LibInfo *lib = OpenLibraryInfo(dir.c_str());
    for (auto _ : state) {
        if (WriteLibraryInfo(lib) != 0) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FreeLibraryInfo(lib);
}

}  // namespace

BENCHMARK(BM_ReadInfo)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteInfo)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGroups)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWide)->Arg(100000)->Unit(benchmark::kMillisecond);
